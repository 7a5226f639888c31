/*
 * Builds a set of PEM files by running the openssl command step by step, and sets up an HTTPS
 * nginx from one certificate pair. The constructor makes the CA first, because Issue signs with
 * the CA's key file. The encrypted client key comes after the client certificate, since it is a
 * copy of the key made there. The files go to the object's temporary folder, and its serial
 * counter is raised with each issue.
 */
#include "tests/support/TestCertificates.h"

#include <stdexcept>

#include "tests/support/RunProgram.h"

namespace {

// A nonzero exit status becomes an exception carrying the command's error output, so no later step
// works on files that were not made.
void Run(const std::vector<std::string>& AArguments) {
  const TProgramResult result = RunProgram(FindProgram("openssl"), AArguments, 30);
  if (result.ExitStatus != 0) throw std::runtime_error("openssl failed: " + result.Err);
}

// With -nodes the new private key is written unencrypted, so the signing commands and nginx can
// read it without a passphrase.
const std::vector<std::string> P256 = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// AFirst is taken by value and becomes the result, so P256 itself stays unchanged when it is
// passed here.
std::vector<std::string> Joined(std::vector<std::string> AFirst, const std::vector<std::string>& AMore) {
  AFirst.insert(AFirst.end(), AMore.begin(), AMore.end());
  return AFirst;
}

}  // namespace

TTestCertificates::TTestCertificates() {
  const std::string& dir = dir_.Path();
  CaFile = dir + "/ca.pem";
  Run(Joined({"req", "-x509"}, Joined(P256, {"-keyout", dir + "/ca.key", "-out", CaFile, "-days", "30", "-subj",
                                             "/CN=linkharvest test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                             "-addext", "keyUsage=critical,keyCertSign,cRLSign"})));
  // Each line is one entry of an openssl extension file. Clients compare an address in the URL
  // with the IP entries and a name with the DNS entries, so both are listed.
  const std::string bothNames = "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n";
  Server = Issue("server", bothNames);
  Expired = Issue("expired", bothNames, true);
  OtherName = Issue("other", "subjectAltName=DNS:other.test\nextendedKeyUsage=serverAuth\n");
  AddressOnly = Issue("address", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  Client = Issue("client", "extendedKeyUsage=clientAuth\n");
  SelfSigned = {dir + "/self.pem", dir + "/self.key"};
  Run(Joined({"req", "-x509"},
             Joined(P256, {"-keyout", SelfSigned.Key, "-out", SelfSigned.Cert, "-days", "30", "-subj", "/CN=127.0.0.1",
                           "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"})));
  EncryptedClientKey = dir + "/client-secret.key";
  Run({"pkey", "-in", Client.Key, "-aes256", "-passout", "pass:secret", "-out", EncryptedClientKey});
}

// Makes a key and a request, then signs the request with the CA. AName is both the common name and
// the stem of the file names, so a second call with the same name would overwrite the first one's
// files.
TCertificateFiles TTestCertificates::Issue(const std::string& AName, const std::string& AExtensions, bool AExpired) {
  const std::string& dir = dir_.Path();
  const TCertificateFiles files{dir + "/" + AName + ".pem", dir + "/" + AName + ".key"};
  const std::string request = dir + "/" + AName + ".csr";
  // The request carries no extensions, so they are given at signing, through this file.
  const std::string extensions = dir_.WriteFile(AName + ".ext", "basicConstraints=CA:FALSE\n" + AExtensions);
  Run(Joined({"req", "-new"}, Joined(P256, {"-keyout", files.Key, "-out", request, "-subj", "/CN=" + AName})));
  // serial_ starts at 1 and is raised first, so the first certificate gets 2.
  const std::string serial = std::to_string(++serial_);
  if (!AExpired) {
    Run({"x509", "-req", "-in", request, "-CA", CaFile, "-CAkey", dir + "/ca.key", "-set_serial", serial, "-days", "30",
         "-extfile", extensions, "-out", files.Cert});
    return files;
  }
  // Only the ca command sets both dates of a certificate.
  dir_.WriteFile("index.txt", "");
  // The ca command reads this file as hexadecimal digits, in pairs. The expired certificate is the
  // second one issued, so serial is 3 and the file holds 30, which is 48 in decimal and differs
  // from the others' 2, 4, 5 and 6.
  dir_.WriteFile("serial", serial + "0\n");
  // The section named any is the policy: it asks only for a common name, the one subject field the
  // requests have.
  const std::string config =
      dir_.WriteFile("ca.cnf", "[ca]\ndefault_ca = test\n[test]\ndir = " + dir + "\ndatabase = " + dir +
                                   "/index.txt\nnew_certs_dir = " + dir + "\nserial = " + dir +
                                   "/serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                                   "[any]\ncommonName = supplied\n");
  // With -batch the command signs without asking for confirmation, which a test run could not
  // answer.
  Run({"ca", "-batch", "-config", config, "-cert", CaFile, "-keyfile", dir + "/ca.key", "-in", request, "-out",
       files.Cert, "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-extfile", extensions, "-notext"});
  return files;
}

// The default protocols are added only when the extra configuration does not contain the text
// ssl_protocols, so a caller's own choice stands alone. This is a plain text search: the word in a
// configuration comment also turns the default off.
TTlsNginxServer::TTlsNginxServer(const std::string& ADocumentRoot, const TCertificateFiles& AServer,
                                 const std::string& AExtraServerConfig)
    : nginx_(ADocumentRoot,
             "    ssl_certificate " + AServer.Cert + ";\n    ssl_certificate_key " + AServer.Key + ";\n" +
                 (AExtraServerConfig.find("ssl_protocols") == std::string::npos ? "    ssl_protocols TLSv1.2 TLSv1.3;\n"
                                                                                : "") +
                 AExtraServerConfig,
             "ssl") {}

std::string TTlsNginxServer::Url(const std::string& APath, const std::string& AHost) const {
  return "https://" + AHost + ":" + std::to_string(Port()) + APath;
}
