// TIdHTTP against the real peers a user would meet: Debian's nginx as the server and tinyproxy as
// an HTTP proxy, both started on loopback by the tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "connection/IdSSLIOHandlerSocket.h"
#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "tests/support/ExternalServers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedHTTPServer.h"

namespace {

std::string RandomBytes(std::size_t ACount) {
  std::mt19937 generator(7);
  std::string bytes(ACount, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

}  // namespace

TEST(HTTPRealServers, NginxServesManyCallsOnOneConnection) {
  if (!ProgramAvailable("nginx")) GTEST_SKIP() << "nginx missing";
  TTempDir site;
  site.WriteFile("page.html", std::string(2048, 'p'));
  TNginxServer nginx(site.Path());
  TIdHTTP http;
  int connects = 0;
  http.OnConnected = [&](TComponent&) { ++connects; };
  for (int i = 0; i < 300; ++i) ASSERT_EQ(http.FetchDocument(nginx.Url("/page.html")).size(), 2048u) << i;
  EXPECT_EQ(connects, 1);
  EXPECT_TRUE(http.IsConnected());
}

TEST(HTTPRealServers, NginxLargeBodyWithProgress) {
  if (!ProgramAvailable("nginx")) GTEST_SKIP() << "nginx missing";
  TTempDir site;
  const std::string content = RandomBytes(24 * 1024 * 1024 + 5);
  site.WriteFile("big.bin", content);
  TNginxServer nginx(site.Path());
  TIdHTTP http;
  std::int32_t announced = -1;
  std::int32_t last = 0;
  http.OnWorkBegin = [&](TComponent&, TWorkMode AMode, std::int32_t AMax) {
    if (AMode == wmRead) announced = AMax;
  };
  http.OnWork = [&](TComponent&, TWorkMode AMode, std::int32_t ACount) {
    if (AMode == wmRead) last = ACount;
  };
  EXPECT_TRUE(http.FetchDocument(nginx.Url("/big.bin")) == content);
  EXPECT_EQ(announced, static_cast<std::int32_t>(content.size()));
  EXPECT_EQ(last, static_cast<std::int32_t>(content.size()));
}

// nginx answers these without a body on a kept-alive connection: reading one would wait.
TEST(HTTPRealServers, NginxStatusesWithoutBodyAndErrors) {
  if (!ProgramAvailable("nginx")) GTEST_SKIP() << "nginx missing";
  TTempDir site;
  site.WriteFile("page.html", "hello");
  TNginxServer nginx(site.Path(), "if_modified_since before;\nlocation = /old { return 301 /page.html; }\n");
  TIdHTTP http;
  int connects = 0;
  http.OnConnected = [&](TComponent&) { ++connects; };

  http.Request().LastModified = 80000;  // a date far after the file's: "304 Not Modified"
  const auto notModified = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(nginx.Url("/page.html")); });
  EXPECT_EQ(notModified ? notModified->ReplyCode : 0, 304);
  http.Request().LastModified = 0;

  const auto missing = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(nginx.Url("/missing.html")); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->ReplyCode, 404);
  EXPECT_NE(missing->BodyText.find("404"), std::string::npos);

  TStringStream body;
  http.RunRequest(hmHead, nginx.Url("/page.html"), &body, nullptr);
  EXPECT_EQ(body.DataString(), "");
  EXPECT_EQ(http.LastResponse().ContentLength(), 5);

  http.HandleRedirects = true;
  EXPECT_EQ(http.FetchDocument(nginx.Url("/old")), "hello");
  EXPECT_EQ(connects, 1);
}

TEST(HTTPRealServers, TinyproxyForwardsAbsoluteURLs) {
  if (!ProgramAvailable("nginx") || !ProgramAvailable("tinyproxy")) GTEST_SKIP() << "nginx or tinyproxy missing";
  TTempDir site;
  site.WriteFile("dir/page.html", "through the proxy");
  TNginxServer nginx(site.Path());
  TTinyproxyServer proxy;
  TIdHTTP http;
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  EXPECT_EQ(http.FetchDocument(nginx.Url("/dir/page.html")), "through the proxy");
  EXPECT_EQ(http.Request().ConnectionKind, ckProxy);
  EXPECT_EQ(http.Port(), proxy.Port());
  EXPECT_EQ(http.CurrentURI.PortText, std::to_string(nginx.Port()));
  const auto missing = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(nginx.Url("/dir/none.html")); });
  EXPECT_EQ(missing ? missing->ReplyCode : 0, 404);
}

// The tunnel is made in the clear; once tinyproxy grants it, the handler runs TLS inside it. The
// origin here answers in the clear, so the handshake fails and nothing of the request reaches it.
TEST(HTTPRealServers, TinyproxyTunnelReachesTheOrigin) {
  if (!ProgramAvailable("tinyproxy")) GTEST_SKIP() << "tinyproxy missing";
  std::atomic<int> originConnections{0};
  std::string firstByte;
  TLoopbackServer origin([&](TTestPeer& APeer, int) {
    ++originConnections;
    firstByte = APeer.ReadExactly(1);
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    APeer.WaitForClose(std::chrono::seconds(5));
  });
  TTinyproxyServer proxy;
  TIdSSLIOHandlerSocket tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  EXPECT_THROW(http.FetchDocument("https://127.0.0.1:" + std::to_string(origin.Port()) + "/secret"),
               EIdSSLProtocolReplyError);
  EXPECT_EQ(http.Request().ConnectionKind, ckTlsProxy);
  EXPECT_FALSE(tls.TlsBypass);
  // tinyproxy connected through to the origin before it granted the tunnel.
  EXPECT_FALSE(http.IsConnected());
  origin.Stop();
  EXPECT_EQ(originConnections.load(), 1);
  EXPECT_EQ(firstByte, "\x16");  // a TLS handshake record, never the request in the clear
}
