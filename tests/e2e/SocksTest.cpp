// SOCKS negotiations against real proxies on loopback: Debian's microsocks for SOCKS 5, and small
// scripted proxies of the test's own that check the exact request bytes and answer each reply code.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "connection/IdIOHandlerSocket.h"
#include "connection/IdSocks.h"
#include "connection/IdTCPClient.h"
#include "stack/IdException.h"
#include "tests/support/Bytes.h"
#include "tests/support/ExternalServers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raising.h"

namespace {

using namespace std::chrono_literals;

// The origin behind the proxy: answers one line with "echo " and the line.
void Echo(TTestPeer& APeer) {
  const std::string line = APeer.ReadUntil("\n");
  APeer.Write("echo " + line);
  APeer.WaitForClose(5s);
}

// A client whose own I/O handler reaches AHost:APort through the proxy at 127.0.0.1:AProxyPort.
struct TProxiedClient {
  TIdIOHandlerSocket handler;
  TIdTCPClient client;
  std::vector<std::string> statuses;

  TProxiedClient(TSocksVersion AVersion, std::int32_t AProxyPort, const std::string& AHost, std::int32_t APort) {
    handler.SocksInfo().Version = AVersion;
    handler.SocksInfo().Host = "127.0.0.1";
    handler.SocksInfo().Port = AProxyPort;
    handler.OnStatus = [this](TComponent&, TIdStatus, const std::string& AText) { statuses.push_back(AText); };
    client.SetIOHandler(&handler);
    client.AssignHost(AHost);
    client.AssignPort(APort);
  }

  // "echo hello" after a granted negotiation, else the class and message of the failure.
  std::string Exchange() {
    std::string line;
    const std::string outcome = OutcomeOf([&] {
      client.EstablishConnection();
      client.SendLine("hello");
      line = client.ReceiveLine();
    });
    if (outcome == "done") return line;
    EXPECT_FALSE(client.IsConnected()) << "a failed negotiation closes the connection";
    return outcome;
  }
};

}  // namespace

TEST(Socks, Socks5ThroughMicrosocksWithAndWithoutALogin) {
  if (!ProgramAvailable("microsocks")) GTEST_SKIP() << "microsocks missing";
  struct Case {
    const char* what;
    std::string serverUser;
    TSocksAuthentication authentication;
    std::string password;
    std::string want;
  };
  const Case cases[] = {
      {"no login", "", saNoAuthentication, "", "echo hello"},
      {"login", "user", saUsernamePassword, "secret", "echo hello"},
      {"wrong password", "user", saUsernamePassword, "wrong",
       Raised<EIdSocksAuthError>("Authentication error to socks server.")},
      {"login required, none offered", "user", saNoAuthentication, "",
       Raised<EIdSocksAuthMethodError>("Invalid socks authentication method.")},
  };
  TLoopbackServer origin([](TTestPeer& APeer, int) { Echo(APeer); });
  for (const Case& c : cases) {
    TMicrosocksServer proxy(c.serverUser, c.serverUser.empty() ? "" : "secret");
    TProxiedClient proxied(svSocks5, proxy.Port(), "127.0.0.1", origin.Port());
    proxied.handler.SocksInfo().Authentication = c.authentication;
    proxied.handler.SocksInfo().Username = "user";
    proxied.handler.SocksInfo().Password = c.password;
    EXPECT_EQ(proxied.Exchange(), c.want) << c.what;
    // The socket goes to the proxy, by its address: no name is resolved here.
    EXPECT_EQ(proxied.statuses, std::vector<std::string>{"Connecting to 127.0.0.1."}) << c.what;
  }
}

TEST(Socks, Socks4And4AProxiesGetTheExactRequestAndEachReplyCodeItsClass) {
  struct Case {
    TSocksVersion version;
    std::string host;
    int code;
    std::string wantRequest;
    std::string want;
  };
  const std::string socks4 = Bytes({4, 1, 0, 80, 10, 1, 2, 3, 0});
  const std::string socks4A = Bytes({4, 1, 0, 80, 0, 0, 0, 1, 0}) + "example" + Bytes({0});
  const Case cases[] = {
      {svSocks4, "10.1.2.3", 90, socks4, "echo hello"},
      {svSocks4A, "example", 90, socks4A, "echo hello"},
      {svSocks4, "10.1.2.3", 91, socks4, Raised<EIdSocksRequestFailed>("Request rejected or failed.")},
      {svSocks4A, "example", 92, socks4A,
       Raised<EIdSocksRequestServerFailed>("Request rejected because SOCKS server cannot connect.")},
      {svSocks4, "10.1.2.3", 93, socks4,
       Raised<EIdSocksRequestIdentFailed>(
           "Request rejected because the client program and identd report different user-ids.")},
      {svSocks4A, "example", 7, socks4A, Raised<EIdSocksUnknownError>("Unknown socks error.")},
  };
  for (const Case& c : cases) {
    std::string request;  // written by the proxy's thread, read after Stop has joined it
    TLoopbackServer proxy([&](TTestPeer& APeer, int) {
      request = APeer.ReadExactly(8);
      request += APeer.ReadUntil(std::string_view("\0", 1));
      if (c.version == svSocks4A) request += APeer.ReadUntil(std::string_view("\0", 1));
      APeer.Write(Bytes({0, c.code, 0, 0, 0, 0, 0, 0}));
      if (c.code == 90) Echo(APeer);
    });
    TProxiedClient proxied(c.version, proxy.Port(), c.host, 80);
    EXPECT_EQ(proxied.Exchange(), c.want) << c.host << ", code " << c.code;
    proxied.client.CloseConnection();
    proxy.Stop();
    EXPECT_EQ(request, c.wantRequest) << c.host << ", code " << c.code;
  }
}

TEST(Socks, Socks5RepliesAreReadWholeOrRefused) {
  struct Case {
    const char* what;
    std::string reply;
    std::string want;
  };
  const Case cases[] = {
      {"bound by name", Bytes({5, 0, 0, 3, 9}) + "proxy.lan" + Bytes({0, 80}), "echo hello"},
      {"refused", Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}),
       Raised<EIdSocksServerConnectionRefusedError>("Connection refused.")},
      {"cut short", Bytes({5, 0, 0}), Raised<EIdSocksServerRespondError>("Socks server did not respond.")},
  };
  for (const Case& c : cases) {
    std::string request;
    TLoopbackServer proxy([&](TTestPeer& APeer, int) {
      request = APeer.ReadExactly(3);
      APeer.Write(Bytes({5, 0}));
      const std::string head = APeer.ReadExactly(5);
      request += head;
      request += APeer.ReadExactly(static_cast<unsigned char>(head[4]) + std::size_t{2});
      APeer.Write(c.reply);
      if (c.reply[1] != 0 || c.reply.size() < 5) return;  // the proxy hangs up
      Echo(APeer);
    });
    TProxiedClient proxied(svSocks5, proxy.Port(), "origin.test", 8080);
    EXPECT_EQ(proxied.Exchange(), c.want) << c.what;
    proxied.client.CloseConnection();
    proxy.Stop();
    EXPECT_EQ(request, Bytes({5, 1, 0, 5, 1, 0, 3, 11}) + "origin.test" + Bytes({0x1F, 0x90})) << c.what;
  }
}
