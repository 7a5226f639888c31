// TIdHTTP over TLS against Debian's nginx, through tinyproxy's CONNECT tunnels and microsocks, with
// certificates made by the openssl command for the test.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "app/Unit1.h"
#include "connection/IdSSLIOHandlerSocket.h"
#include "connection/IdSocks.h"
#include "http/IdCookieManager.h"
#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/ExternalServers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raising.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestCertificates.h"

namespace {

bool HaveServers() {
  return ProgramAvailable("nginx") && ProgramAvailable("openssl");
}

std::string RandomBytes(std::size_t ACount) {
  std::mt19937 generator(11);
  std::string bytes(ACount, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// The certificates, made once for all the tests of this program.
const TTestCertificates& Certificates() {
  static const TTestCertificates certificates;
  return certificates;
}

// A location whose body nginx sends without a length: chunked to HTTP/1.1, until the close to
// HTTP/1.0 (the filter may change the length).
const std::string UnframedLocation = "    location = /unframed.html { sub_filter 'x' 'y'; sub_filter_once off; }\n";

// A TLS handler trusting the test CA.
struct TTrustingHandler : TIdSSLIOHandlerSocket {
  TTrustingHandler() { SSLOptions.RootCertFile = Certificates().CaFile; }
};

// The handshake failure of one fetch; empty when it succeeded.
std::string HandshakeFailure(TIdHTTP& AHttp, const std::string& AUrl) {
  try {
    AHttp.FetchDocument(AUrl);
  } catch (const EIdSSLProtocolReplyError& e) {
    return e.Message;
  }
  return {};
}

// Relays one connection to the server on APort, passing at most AServerBytes of the server's bytes
// to the client before it cuts both sides, as a broken network would. The server's bytes go on in
// pieces of at most APiece bytes, with APause after each, as a slow link carries them.
TLoopbackServer::THandler Relay(std::int32_t APort, std::size_t AServerBytes, std::size_t APiece = 16384,
                                std::chrono::milliseconds APause = {}) {
  return [=](TTestPeer& AClient, int) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(APort);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return ::close(upstream), void();
    std::size_t passed = 0;
    char buffer[16384];
    pollfd fds[2] = {{AClient.Fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
    while (passed<AServerBytes&& ::poll(fds, 2, 5000)> 0) {
      if (fds[0].revents != 0) {
        const ssize_t n = ::recv(AClient.Fd(), buffer, sizeof buffer, 0);
        if (n <= 0 || ::send(upstream, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      }
      if (fds[1].revents != 0) {
        const std::size_t room = std::min({sizeof buffer, APiece, AServerBytes - passed});
        const ssize_t n = ::recv(upstream, buffer, room, 0);
        if (n <= 0) break;
        AClient.Write(std::string_view(buffer, static_cast<std::size_t>(n)));
        passed += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(APause);
      }
    }
    ::close(upstream);
    AClient.Close();
  };
}

}  // namespace

TEST(HTTPS, AVerifiedFetchKeepsItsConnectionAndReadsEveryBodyForm) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  site.WriteFile("page.html", std::string(2048, 'p'));
  site.WriteFile("unframed.html", std::string(100000, 'x'));
  const std::string big = RandomBytes(8 * 1024 * 1024 + 3);
  site.WriteFile("big.bin", big);
  TTlsNginxServer nginx(site.Path(), Certificates().Server, UnframedLocation);
  TTrustingHandler tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  int connects = 0;
  http.OnConnected = [&](TComponent&) { ++connects; };
  for (int i = 0; i < 20; ++i) ASSERT_EQ(http.FetchDocument(nginx.Url("/page.html")), std::string(2048, 'p')) << i;
  EXPECT_TRUE(http.FetchDocument(nginx.Url("/unframed.html")) == std::string(100000, 'y'));
  EXPECT_EQ(http.LastResponse().HeaderLines.LookupValue("Transfer-Encoding"), "chunked");
  EXPECT_TRUE(http.FetchDocument(nginx.Url("/big.bin", "localhost")) == big);  // the same host and port by name
  EXPECT_EQ(connects, 2);  // localhost is another host than 127.0.0.1
  ASSERT_NE(tls.Session(), nullptr);
  EXPECT_EQ(tls.Session()->Cipher().Version, "TLSv1.3");
  EXPECT_EQ(http.Request().ConnectionKind, ckTls);
}

TEST(HTTPS, RefusedCertificatesAndProtocolsNameTheirReason) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  const TTestCertificates& certificates = Certificates();
  struct Case {
    const char* name;
    TCertificateFiles server;
    std::string host;
    bool trustTestCa;
    std::string extraConfig;
    std::string want;
  };
  const Case cases[] = {
      {"self-signed", certificates.SelfSigned, "127.0.0.1", true, "", "self-signed certificate"},
      {"unknown CA", certificates.Server, "127.0.0.1", false, "", "unable to get local issuer certificate"},
      {"expired", certificates.Expired, "127.0.0.1", true, "", "certificate has expired"},
      {"wrong name", certificates.OtherName, "localhost", true, "", "hostname mismatch"},
      {"wrong address", certificates.OtherName, "127.0.0.1", true, "", "IP address mismatch"},
      {"TLS 1.0 only", certificates.Server, "127.0.0.1", true,
       "    ssl_protocols TLSv1;\n    ssl_ciphers DEFAULT@SECLEVEL=0;\n", "tlsv1 alert protocol version"},
  };
  TTempDir site;
  site.WriteFile("index.html", "<a href='http://x.test/'>x</a>");
  for (const Case& c : cases) {
    TTlsNginxServer nginx(site.Path(), c.server, c.extraConfig);
    TIdSSLIOHandlerSocket tls;
    if (c.trustTestCa) tls.SSLOptions.RootCertFile = certificates.CaFile;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    EXPECT_EQ(HandshakeFailure(http, nginx.Url("/", c.host)), "TLS handshake failed: " + c.want) << c.name;
    EXPECT_FALSE(http.IsConnected()) << c.name;
    // Without verification the same server is fetched, except the one whose protocol is too old.
    tls.SSLOptions.VerifyPeer = false;
    EXPECT_EQ(HandshakeFailure(http, nginx.Url("/", c.host)).empty(), c.extraConfig.empty()) << c.name;
  }
}

TEST(HTTPS, AClientCertificateIsSentWhenTheServerAsksForOne) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  const TTestCertificates& certificates = Certificates();
  TTempDir site;
  site.WriteFile("index.html", "members");
  TTlsNginxServer nginx(site.Path(), certificates.Server,
                        "    ssl_verify_client on;\n    ssl_client_certificate " + certificates.CaFile + ";\n");
  {
    TTrustingHandler tls;
    tls.SSLOptions.CertFile = certificates.Client.Cert;
    tls.SSLOptions.KeyFile = certificates.Client.Key;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    EXPECT_EQ(http.FetchDocument(nginx.Url()), "members");
  }
  {
    TTrustingHandler tls;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(nginx.Url()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ReplyCode, 400);
    EXPECT_NE(e->BodyText.find("No required SSL certificate was sent"), std::string::npos) << e->BodyText;
  }
  {
    // A key under a passphrase fails to load; nothing prompts for the passphrase.
    TTrustingHandler tls;
    tls.SSLOptions.CertFile = certificates.Client.Cert;
    tls.SSLOptions.KeyFile = certificates.EncryptedClientKey;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    EXPECT_EQ(MessageOf<EIdOSSLLoadingKeyError>([&] { http.FetchDocument(nginx.Url()); }),
              "Could not load key, check password.");
  }
}

// The client makes its own TLS handler, which trusts the system's store; SSL_CERT_FILE points
// that store at the test CA, as the library honours it.
TEST(HTTPS, TheClientsOwnHandlerFollowsRedirectsBetweenHttpAndHttps) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  site.WriteFile("page.html", "over tls");
  site.WriteFile("plain.html", "in the clear");
  TNginxServer plain(site.Path());
  TTlsNginxServer secure(site.Path(), Certificates().Server,
                         "    location = /back { return 302 " + plain.Url("/plain.html") + "; }\n");
  TNginxServer redirecting(site.Path(), "    location = /up { return 301 " + secure.Url("/page.html") + "; }\n");
  ::setenv("SSL_CERT_FILE", Certificates().CaFile.c_str(), 1);
  TIdHTTP http;
  http.HandleRedirects = true;
  EXPECT_EQ(http.FetchDocument(redirecting.Url("/up")), "over tls");
  EXPECT_NE(dynamic_cast<TIdSSLIOHandlerSocket*>(http.IOHandler()), nullptr);
  EXPECT_EQ(http.FetchDocument(secure.Url("/back")), "in the clear");
  EXPECT_EQ(http.Request().ConnectionKind, ckDirect);
  ::unsetenv("SSL_CERT_FILE");
}

// The window assigns no I/O handler: its client makes its own TLS handler for an https start page,
// verified against the system's store (here SSL_CERT_FILE).
TEST(HTTPS, TheWindowHarvestsAnHttpsStartPage) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  site.WriteFile("index.html", "<a href=\"https://linked.test/\">x</a>");
  TTlsNginxServer nginx(site.Path(), Certificates().Server);
  ::setenv("SSL_CERT_FILE", Certificates().CaFile.c_str(), 1);
  TForm1 form(nginx.Url("/", "localhost"));
  form.Button1.OnClick(form);
  ::unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(form.ListBox1.Items(), std::vector<std::string>{"\"https://linked.test/\""});
}

// nginx answers plain HTTP on its TLS port too (its code 497), so http and https share one host
// and port here: a switch between them opens a new connection each time, and the credentials made
// for https do not follow a redirect to http.
TEST(HTTPS, HttpAndHttpsOnOneHostAndPortAreTwoEndpoints) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  TTlsNginxServer nginx(
      site.Path(), Certificates().Server,
      "    error_page 497 =200 /seen;\n"
      "    location = /seen { default_type text/plain; return 200 \"[$scheme $http_authorization]\"; }\n"
      "    location = /down { return 302 http://127.0.0.1:$server_port/seen; }\n");
  const std::string plain = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/seen";
  TTrustingHandler tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.HandleRedirects = true;
  int connects = 0;
  http.OnConnected = [&](TComponent&) { ++connects; };
  EXPECT_EQ(http.FetchDocument(plain), "[http ]");
  EXPECT_EQ(http.FetchDocument(nginx.Url("/seen")), "[https ]");
  EXPECT_EQ(connects, 2);
  http.Request().BasicAuthentication = true;
  http.Request().Username = "bob";
  http.Request().Password = "pw";
  EXPECT_EQ(http.FetchDocument(nginx.Url("/seen")), "[https Basic Ym9iOnB3]");
  EXPECT_EQ(http.FetchDocument(nginx.Url("/down")), "[http ]");
  EXPECT_EQ(connects, 3);
}

TEST(HTTPS, SecureCookiesGoOnlyOverTls) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  const std::string echo = "    location = /cookies { default_type text/plain; return 200 \"[$http_cookie]\"; }\n";
  TTlsNginxServer secure(site.Path(), Certificates().Server,
                         echo +
                             "    location = /set { add_header Set-Cookie \"s=1; Path=/; Secure\"; "
                             "add_header Set-Cookie \"p=2; Path=/\"; return 204; }\n");
  TNginxServer plain(site.Path(), echo);
  TTrustingHandler tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.FetchDocument(secure.Url("/set"));
  EXPECT_EQ(http.FetchDocument(secure.Url("/cookies")), "[p=2; s=1]");
  EXPECT_EQ(http.FetchDocument(plain.Url("/cookies")), "[p=2]");
}

// The proxy is not the origin: a cookie in its answer to CONNECT would otherwise be sent to the site
// behind it.
TEST(HTTPS, CookiesOfAProxysConnectAnswerAreNotTaken) {
  TLoopbackServer proxy([](TTestPeer& APeer, int) {
    APeer.ReadUntil("\r\n\r\n");
    APeer.Write("HTTP/1.1 200 Connection established\r\nSet-Cookie: planted=1; path=/\r\n\r\n");
    APeer.ReadExactly(5);  // the handshake inside the tunnel, answered in the clear
    APeer.Write("HTTP/1.1 400 Bad Request\r\n\r\n");
    APeer.WaitForClose(std::chrono::seconds(5));
  });
  TIdHTTP http;
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  EXPECT_THROW(http.FetchDocument("https://origin.test/"), EIdSSLProtocolReplyError);
  EXPECT_EQ(http.Request().ConnectionKind, ckTlsProxy);
  if (TIdCookieManager* cookies = http.CookieManager()) {
    EXPECT_EQ(cookies->BuildCookieHeader(TIdURI("https://origin.test/"), true), "");
  }
}

TEST(HTTPS, TunnelsThroughTheProxyReachEachTheirOwnOrigin) {
  if (!HaveServers() || !ProgramAvailable("tinyproxy")) GTEST_SKIP() << "nginx, openssl or tinyproxy missing";
  TTempDir siteA;
  siteA.WriteFile("index.html", "origin A");
  TTempDir siteB;
  siteB.WriteFile("index.html", "origin B");
  TTlsNginxServer originA(siteA.Path(), Certificates().Server);
  TTlsNginxServer originB(siteB.Path(), Certificates().Server);
  TNginxServer plain(siteB.Path());
  for (const bool withCredentials : {false, true}) {
    const TTinyproxyServer proxy = withCredentials ? TTinyproxyServer("keeper", "gate") : TTinyproxyServer();
    TTrustingHandler tls;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    http.ProxyParams.SetProxyServer("127.0.0.1");
    http.ProxyParams.SetProxyPort(proxy.Port());
    if (withCredentials) {
      http.ProxyParams.BasicAuthentication = true;
      http.ProxyParams.ProxyUsername = "keeper";
      http.ProxyParams.ProxyPassword = "gate";
    }
    int connects = 0;
    http.OnConnected = [&](TComponent&) { ++connects; };
    EXPECT_EQ(http.FetchDocument(originA.Url()), "origin A") << withCredentials;
    EXPECT_EQ(http.FetchDocument(originA.Url()), "origin A") << withCredentials;
    EXPECT_EQ(connects, 1) << "the kept tunnel serves the same origin";
    EXPECT_EQ(http.FetchDocument(originB.Url()), "origin B") << withCredentials;
    EXPECT_EQ(http.FetchDocument(plain.Url()), "origin B") << withCredentials;
    EXPECT_EQ(http.Request().ConnectionKind, ckProxy);
    EXPECT_EQ(connects, 3) << withCredentials;
  }
}

TEST(HTTPS, ATunnelIsVerifiedForTheOriginNotTheProxy) {
  if (!HaveServers() || !ProgramAvailable("tinyproxy")) GTEST_SKIP() << "nginx, openssl or tinyproxy missing";
  TTempDir site;
  TTlsNginxServer origin(site.Path(), Certificates().AddressOnly);  // valid for the proxy's address only
  TTinyproxyServer proxy;
  TTrustingHandler tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  EXPECT_EQ(HandshakeFailure(http, origin.Url("/", "localhost")), "TLS handshake failed: hostname mismatch");
  EXPECT_FALSE(http.IsConnected());
}

TEST(HTTPS, SocksCarriesTheTlsConnection) {
  if (!HaveServers() || !ProgramAvailable("microsocks")) GTEST_SKIP() << "nginx, openssl or microsocks missing";
  TTempDir site;
  site.WriteFile("index.html", "through socks");
  TTlsNginxServer origin(site.Path(), Certificates().Server);
  TMicrosocksServer socks("sock", "pass");
  TTrustingHandler tls;
  tls.SocksInfo().Version = svSocks5;
  tls.SocksInfo().Host = "127.0.0.1";
  tls.SocksInfo().Port = socks.Port();
  tls.SocksInfo().Authentication = saUsernamePassword;
  tls.SocksInfo().Username = "sock";
  tls.SocksInfo().Password = "pass";
  TIdHTTP http;
  http.SetIOHandler(&tls);
  EXPECT_EQ(http.FetchDocument(origin.Url("/", "localhost")), "through socks");
}

// A relay cuts the stream in the middle of the body, as a broken network (or someone on the path)
// would: without the peer's close_notify the body is never taken for whole, also when it runs
// until the close (an HTTP/1.0 answer without a length).
TEST(HTTPS, AStreamCutWithoutCloseNotifyIsATruncatedBody) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  site.WriteFile("big.bin", RandomBytes(1 << 20));
  site.WriteFile("unframed.html", std::string(1 << 20, 'x'));
  TTlsNginxServer nginx(site.Path(), Certificates().Server, UnframedLocation);
  struct Case {
    const char* path;
    TIdHTTPProtocolVersion version;
    std::string wantStart;
    std::string wantEnd;
  };
  const Case cases[] = {
      {"/big.bin", pv1_1, "Connection closed after ", " of 1048576 bytes of the body"},
      {"/unframed.html", pv1_0, "Connection closed without TLS close_notify after ", " bytes of the body"},
  };
  for (const Case& c : cases) {
    TLoopbackServer relay(Relay(nginx.Port(), 300000));
    TTrustingHandler tls;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    http.ReadTimeout = 5000;
    http.ProtocolVersion = c.version;
    const std::string message = MessageOf<EIdTruncatedBody>(
        [&] { http.FetchDocument("https://127.0.0.1:" + std::to_string(relay.Port()) + c.path); });
    EXPECT_TRUE(message.starts_with(c.wantStart) && message.ends_with(c.wantEnd)) << message;
    EXPECT_TRUE(tls.ClosedWithoutNotify()) << c.path;
    EXPECT_FALSE(http.IsConnected()) << c.path;
    // The same body straight from nginx ends with its close_notify: whole.
    EXPECT_EQ(http.FetchDocument(nginx.Url(c.path)).size(), 1u << 20) << c.path;
    EXPECT_FALSE(tls.ClosedWithoutNotify()) << c.path;
  }
}

// The read time-out is a wait for bytes, as on a plain socket: a record that comes slowly but
// steadily (here 16 KiB in pieces of 256 bytes, 25 ms apart: longer than the time-out in all, each
// pause far shorter) is read, not taken for a stalled peer.
TEST(HTTPS, ARecordThatTricklesInIsReadWhileBytesKeepComing) {
  if (!HaveServers()) GTEST_SKIP() << "nginx or openssl missing";
  TTempDir site;
  const std::string page = RandomBytes(16000);
  site.WriteFile("page.bin", page);
  TTlsNginxServer nginx(site.Path(), Certificates().Server);
  TLoopbackServer relay(Relay(nginx.Port(), std::size_t(-1), 256, std::chrono::milliseconds(25)));
  TTrustingHandler tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.ReadTimeout = 800;
  EXPECT_EQ(http.FetchDocument("https://127.0.0.1:" + std::to_string(relay.Port()) + "/page.bin"), page);
}

TEST(HTTPS, TheProgramLinksNoTlsLibrary) {
  const TProgramResult result =
      RunProgram(FindProgram("readelf"), {"-d", std::string(LH_BINARY_DIR) + "/bin/linkharvest"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Err;
  EXPECT_EQ(result.Out.find("libssl"), std::string::npos) << result.Out;
  EXPECT_EQ(result.Out.find("libcrypto"), std::string::npos) << result.Out;
}
