// The command line's TLS options end to end: the program against Debian's nginx over TLS, with
// certificates made by the openssl command for the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ExternalServers.h"
#include "tests/support/HarvesterRun.h"
#include "tests/support/TestCertificates.h"

namespace {

// Each test makes its own certificates, puts a one-link page in a temporary site, starts nginx on
// it and runs the program with different options, checking exit status, standard output and
// standard error. The page's link is also the expected output, so a fetched page shows as one line
// per URL given. Certificates and site are declared before the server that uses them, so they are
// destroyed after it.
const std::string Page = "<a href=https://linked.test/>x</a>";

bool HaveServers() {
  return ProgramAvailable("nginx") && ProgramAvailable("openssl");
}

struct TSite {
  TSite() { dir.WriteFile("index.html", Page); }
  TTempDir dir;
};

}  // namespace

TEST(HarvesterHttps, FetchesVerifiedAndTellsTheSessionWithVerbose) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  const TTestCertificates certificates;
  TSite site;
  TTlsNginxServer nginx(site.dir.Path(), certificates.Server);
  const TProgramResult result = Harvest({"-v", "--cacert", certificates.CaFile, nginx.Url()});
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out, "https://linked.test/\n");
  // The leading newline ties the match to the start of a line. TLS 1.3 suite names begin with
  // TLS_, so the 1.2 check further down stops before the name.
  EXPECT_NE(result.Err.find("\n* TLSv1.3 connection using TLS_"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("\n* Server certificate: subject: /CN=server; issuer: /CN=linkharvest test CA\n"),
            std::string::npos)
      << result.Err;

  // A folder of hashed certificates serves as well.
  TTempDir folder;
  std::filesystem::copy_file(certificates.CaFile, folder.Path() + "/ca.pem");
  // OpenSSL finds a CA in a folder by a file name made from the subject's hash; without rehash,
  // ca.pem alone would not be found.
  ASSERT_EQ(RunProgram(FindProgram("openssl"), {"rehash", folder.Path()}).ExitStatus, 0);
  const TProgramResult hashed = Harvest({"--capath", folder.Path(), nginx.Url()});
  EXPECT_EQ(hashed.ExitStatus, 0) << hashed.Err;
  EXPECT_EQ(hashed.Out, "https://linked.test/\n");

  const TProgramResult older = Harvest({"-v", "--tls-max", "1.2", "--cacert", certificates.CaFile, nginx.Url()});
  EXPECT_EQ(older.ExitStatus, 0) << older.Err;
  EXPECT_NE(older.Err.find("\n* TLSv1.2 connection using "), std::string::npos) << older.Err;
}

TEST(HarvesterHttps, RefusalsAndInsecure) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  const TTestCertificates certificates;
  TSite site;
  TTlsNginxServer nginx(site.dir.Path(), certificates.SelfSigned);
  const std::string url = nginx.Url();
  // The test CA is trusted here, but it did not issue this certificate, so verification still
  // fails.
  const TProgramResult refused = Harvest({"--cacert", certificates.CaFile, url});
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_EQ(refused.Err, "linkharvest: " + url + ": TLS handshake failed: self-signed certificate\n");

  // Two URLs give two lines of output but a single warning: it comes once per run, not once per
  // fetch.
  const TProgramResult insecure = Harvest({"-k", url, url});
  EXPECT_EQ(insecure.ExitStatus, 0) << insecure.Err;
  EXPECT_EQ(insecure.Out, "https://linked.test/\nhttps://linked.test/\n");
  EXPECT_EQ(insecure.Err, "linkharvest: warning: --insecure: certificates are not verified\n");

  const TProgramResult badVersion = Harvest({"--tls-max", "1.1", url});
  // Status 2 tells a rejected option value from a failed fetch, which gives 1.
  EXPECT_EQ(badVersion.ExitStatus, 2);
}

TEST(HarvesterHttps, ClientCertificateFromCertAndKey) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  const TTestCertificates certificates;
  TSite site;
  TTlsNginxServer nginx(site.dir.Path(), certificates.Server,
                        "    ssl_verify_client on;\n    ssl_client_certificate " + certificates.CaFile + ";\n");
  const TProgramResult with = Harvest({"--cacert", certificates.CaFile, "--cert", certificates.Client.Cert, "--key",
                                       certificates.Client.Key, nginx.Url()});
  EXPECT_EQ(with.ExitStatus, 0) << with.Err;
  EXPECT_EQ(with.Out, "https://linked.test/\n");
  const TProgramResult without = Harvest({"--cacert", certificates.CaFile, nginx.Url()});
  EXPECT_EQ(without.ExitStatus, 1);
  // nginx completes the handshake without a client certificate and then answers 400, so the error
  // is an HTTP status line, not a TLS failure.
  EXPECT_EQ(without.Err, "linkharvest: " + nginx.Url() + ": HTTP/1.1 400 Bad Request\n");
}
