// The test servers themselves, spoken to with plain sockets, so that a failing end-to-end test
// points at the client and not at a server that never came up.
#include "tests/support/ExternalServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/LoopbackServer.h"

namespace {

std::string Exchange(std::int32_t APort, const std::string& ARequest) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(APort);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  ::send(fd, ARequest.data(), ARequest.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

}  // namespace

TEST(ExternalServers, NginxServesAndTinyproxyForwards) {
  if (!ProgramAvailable("nginx") || !ProgramAvailable("tinyproxy")) GTEST_SKIP() << "nginx or tinyproxy missing";
  TTempDir site;
  site.WriteFile("index.html", "<a href='http://x.test/'>x</a>");
  TNginxServer nginx(site.Path());
  const std::string direct = Exchange(nginx.Port(), "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(direct.rfind("HTTP/1.1 200 OK", 0), 0u) << direct;
  EXPECT_NE(direct.find("<a href='http://x.test/'>x</a>"), std::string::npos);

  TTinyproxyServer proxy;
  const std::string proxied =
      Exchange(proxy.Port(), "GET " + nginx.Url("/index.html") + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_NE(proxied.find("<a href='http://x.test/'>x</a>"), std::string::npos) << proxied;
}

TEST(ExternalServers, MicrosocksAnswersTheMethodOffer) {
  if (!ProgramAvailable("microsocks")) GTEST_SKIP() << "microsocks missing";
  TMicrosocksServer socks;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(socks.Port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const unsigned char offer[] = {5, 1, 0};
  ::send(fd, offer, sizeof offer, MSG_NOSIGNAL);
  unsigned char reply[2] = {};
  EXPECT_EQ(::recv(fd, reply, 2, MSG_WAITALL), 2);
  EXPECT_EQ(reply[0], 5);
  EXPECT_EQ(reply[1], 0);
  ::close(fd);
}

TEST(LoopbackServer, RecordsARequestAndAnswers) {
  std::string seen;
  TLoopbackServer server([&](TTestPeer& APeer, int) {
    seen = APeer.ReadRequest();
    APeer.Write("HTTP/1.0 200 OK\r\n\r\nhello");
  });
  const std::string reply = Exchange(server.Port(), "POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc");
  server.Stop();
  EXPECT_EQ(seen, "POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_EQ(reply, "HTTP/1.0 200 OK\r\n\r\nhello");
}
