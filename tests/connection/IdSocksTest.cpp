/*
 * Runs whole proxy negotiations against a scripted I/O handler that plays canned replies and
 * records what is sent, so both directions can be compared byte for byte without a network. SOCKS
 * 4 and 4A are one request and one reply; SOCKS 5 offers a method, logs in if set to, and then
 * requests the connection. Bytes left unplayed show whether a reply was read to its end and no
 * further, which matters because the connection's own data follows on the same stream. The last
 * test copies settings between objects and negotiates nothing.
 */
#include "connection/IdSocks.h"

#include <gtest/gtest.h>

#include <string>

#include "connection/IdTCPConnection.h"
#include "stack/IdException.h"
#include "tests/support/Bytes.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedIOHandler.h"
#include "util/IdSysUtils.h"

namespace {

const std::string Socks4Granted = Bytes({0, 90, 0, 0, 0, 0, 0, 0});
const std::string Socks5Accepted = Bytes({5, 0});
const std::string Socks5Connected = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80});

// Settings on a scripted proxy that answers with AReplies.
struct TScriptedProxy {
  // Declaration order matters: the stack scope is set up before the handler and the settings and
  // outlives both. socks is destroyed first, while the handler it points to still exists.
  TScriptedStackScope scope;
  TScriptedIOHandler handler;
  TIdSocksInfo socks;
  explicit TScriptedProxy(TSocksVersion AVersion, const std::string& AReplies = {}) : handler(AReplies) {
    socks.Version = AVersion;
    socks.SetProxyIOHandler(&handler);
  }
};

// What a negotiation raised: the class's name and the message, or "done".
std::string Outcome(TScriptedProxy& AProxy, std::string_view AHost = "example.com", std::int32_t APort = 443) {
  return OutcomeOf([&] { AProxy.socks.NegotiateProxy(AHost, APort); });
}

}  // namespace

TEST(IdSocksInfo, SendsTheRequestsByteForByteAndReadsTheWholeReply) {
  struct Case {
    const char* what;
    TSocksVersion version;
    TSocksAuthentication authentication;
    std::string username;
    std::string host;
    std::int32_t port;
    std::string replies;
    std::string wantSent;
  };
  const Case cases[] = {
      {"SOCKS 4", svSocks4, saNoAuthentication, "", "10.1.2.3", 80, Socks4Granted,
       Bytes({4, 1, 0, 80, 10, 1, 2, 3, 0})},
      {"SOCKS 4 with a user id", svSocks4, saNoAuthentication, "bob", "localhost", 8080, Socks4Granted,
       Bytes({4, 1, 0x1F, 0x90, 127, 0, 0, 1}) + "bob" + Bytes({0})},
      {"SOCKS 4A", svSocks4A, saNoAuthentication, "", "example", 80, Socks4Granted,
       Bytes({4, 1, 0, 80, 0, 0, 0, 1, 0}) + "example" + Bytes({0})},
      {"SOCKS 5", svSocks5, saNoAuthentication, "ignored", "example.com", 443, Socks5Accepted + Socks5Connected,
       Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 11}) + "example.com" + Bytes({1, 187})},
      {"SOCKS 5 with a login", svSocks5, saUsernamePassword, "u", "1.2.3.4", 443,
       Bytes({5, 2}) + Bytes({1, 0}) + Socks5Connected,
       Bytes({5, 1, 2}) + Bytes({1, 1}) + "u" + Bytes({2}) + "pw" + Bytes({5, 1, 0, 3, 7}) + "1.2.3.4" +
           Bytes({1, 187})},
  };
  for (const Case& c : cases) {
    // Small chunks hand the replies over in pieces, so a negotiation that took one receive for a
    // whole message would fail. With chunk 3, an 8-byte SOCKS 4 reply needs at least three
    // receives.
    for (std::int32_t chunk : {0, 1, 3}) {
      TScriptedProxy proxy(c.version, c.replies + "after");
      proxy.handler.MaxChunk = chunk;
      proxy.socks.Authentication = c.authentication;
      proxy.socks.Username = c.username;
      proxy.socks.Password = "pw";
      EXPECT_EQ(Outcome(proxy, c.host, c.port), "done") << c.what << ", chunk " << chunk;
      EXPECT_EQ(proxy.handler.Sent, c.wantSent) << c.what;
      EXPECT_EQ(proxy.handler.UnplayedBytes(), "after") << c.what << ": the reply is read whole, and no more";
    }
  }
  // Without a SOCKS version the negotiation touches nothing: the x on offer stays unread.
  TScriptedProxy none(svNoSocks, "x");
  EXPECT_EQ(Outcome(none), "done");
  EXPECT_EQ(none.handler.Sent, "");
  EXPECT_EQ(none.handler.ReceiveCalls, 0);
}

TEST(IdSocksInfo, RefusalsReachTheCallerWithTheirClass) {
  struct Case {
    TSocksVersion version;
    TSocksAuthentication authentication;
    std::string replies;
    std::string want;
  };
  // The SOCKS 5 rows refuse at three different stages: 255 rejects the offered method, 5, 2 picks
  // the login and 1, 1 then turns it down, and in the last row the method is accepted but the
  // connect reply carries code 5.
  const Case cases[] = {
      {svSocks4A, saNoAuthentication, Bytes({0, 92, 0, 0, 0, 0, 0, 0}),
       Raised<EIdSocksRequestServerFailed>("Request rejected because SOCKS server cannot connect.")},
      {svSocks5, saNoAuthentication, Bytes({5, 255}),
       Raised<EIdSocksAuthMethodError>("Invalid socks authentication method.")},
      {svSocks5, saUsernamePassword, Bytes({5, 2, 1, 1}),
       Raised<EIdSocksAuthError>("Authentication error to socks server.")},
      {svSocks5, saNoAuthentication, Socks5Accepted + Bytes({5, 5, 0, 1, 0}),
       Raised<EIdSocksServerConnectionRefusedError>("Connection refused.")},
  };
  for (const Case& c : cases) {
    TScriptedProxy proxy(c.version, c.replies);
    proxy.socks.Authentication = c.authentication;
    EXPECT_EQ(Outcome(proxy), c.want) << testing::PrintToString(c.replies);
  }
}

TEST(IdSocksInfo, TheBoundAddressIsReadToItsEnd) {
  struct Case {
    std::string reply;
  };
  // The address type decides how much follows the five-byte head: 9 + 2 bytes for the name, 15 + 2
  // for IPv6 and 3 + 2 for IPv4, whose first address byte is in the head. Stopping short would
  // leave address bytes in front of the HTTP line; reading on would swallow part of it.
  const Case cases[] = {
      {Bytes({5, 0, 0, 3, 9}) + "proxy.lan" + Bytes({0, 80})},
      {Bytes({5, 0, 0, 4}) + std::string(16, '\1') + Bytes({0, 80})},
      {Socks5Connected},
  };
  for (const Case& c : cases) {
    TScriptedProxy proxy(svSocks5, Socks5Accepted + c.reply + "HTTP/1.1 200 OK\r\n");
    proxy.handler.MaxChunk = 2;
    EXPECT_EQ(Outcome(proxy), "done");
    EXPECT_EQ(proxy.handler.UnplayedBytes(), "HTTP/1.1 200 OK\r\n") << testing::PrintToString(c.reply);
  }
}

TEST(IdSocksInfo, AShortOrFailedReplyIsNeverTakenForAnAnswer) {
  const std::string noResponse = Raised<EIdSocksServerRespondError>("Socks server did not respond.");
  struct Case {
    TSocksVersion version;
    std::string replies;
    std::int32_t failCall;
    std::string want;
  };
  // The scripts run dry at different points; "prox", for one, is 4 of the 11 bytes due after the
  // head. SOCKS 5 turns both a closed connection and a socket error into its own did-not-respond
  // error, while SOCKS 4 lets the original error through.
  const Case cases[] = {
      {svSocks5, Bytes({5}), 0, noResponse},
      {svSocks5, Socks5Accepted + Bytes({5, 0, 0}), 0, noResponse},
      {svSocks5, Socks5Accepted + Bytes({5, 0, 0, 3, 9}) + "prox", 0, noResponse},
      {svSocks5, "", 1, noResponse},
      {svSocks4, Bytes({0, 90, 0, 0}), 0, Raised<EIdConnClosedGracefully>("Connection Closed Gracefully.")},
      {svSocks4, "", 1, Raised<EIdSocketError>("Socket Error # 10054\r\nConnection reset by peer.")},
  };
  for (const Case& c : cases) {
    TScriptedProxy proxy(c.version, c.replies);
    proxy.handler.FailReceiveCall = c.failCall;
    EXPECT_EQ(Outcome(proxy, "127.0.0.1", 80), c.want) << testing::PrintToString(c.replies);
  }
}

TEST(IdSocksInfo, EachReceiveWaitsAtMostTheTimeOut) {
  struct Case {
    TSocksVersion version;
    std::string replies;
    std::string want;
  };
  const Case cases[] = {
      {svSocks4, "", Raised<EIdReadTimeout>("Read Timeout")},
      {svSocks5, "", Raised<EIdSocksServerRespondError>("Socks server did not respond.")},
      {svSocks5, Socks5Accepted + Bytes({5, 0, 0, 1}),
       Raised<EIdSocksServerRespondError>("Socks server did not respond.")},
  };
  for (const Case& c : cases) {
    TScriptedProxy proxy(c.version, c.replies);
    proxy.handler.CloseWhenDrained = false;  // then the proxy stays quiet: each wait times out
    EXPECT_EQ(OutcomeOf([&] { proxy.socks.NegotiateProxy("127.0.0.1", 80, 300); }), c.want)
        << testing::PrintToString(c.replies);
    ASSERT_FALSE(proxy.handler.WaitTimeouts.empty());
    // The last wait is the one that ran out. In the third row it comes in the middle of the
    // connect reply, so the time-out also covers a message that has arrived in part.
    EXPECT_EQ(proxy.handler.WaitTimeouts.back(), 300);
    EXPECT_EQ(proxy.handler.UnplayedBytes(), "") << "nothing is read before it has arrived";
  }
}

TEST(IdSocksInfo, ValuesTooLongForTheirFieldsAreRefusedBeforeAnythingIsSent) {
  const std::string auth = Raised<EIdSocksAuthError>("Authentication error to socks server.");
  const std::string address = Raised<EIdSocksServerAddressError>("Address type not supported.");
  struct Case {
    const char* what;
    TSocksVersion version;
    TSocksAuthentication authentication;
    std::size_t username;
    std::size_t password;
    std::size_t host;
    std::string want;
  };
  // The row without a login passes because its 300-character name and password are not sent, and
  // its host of 255 just fits a length byte. For SOCKS 4A, 100 + 154 characters plus two zeros
  // make exactly 256.
  const Case cases[] = {
      {"SOCKS 5 host of 256", svSocks5, saNoAuthentication, 0, 0, 256, address},
      {"SOCKS 5 user of 256", svSocks5, saUsernamePassword, 256, 1, 5, auth},
      {"SOCKS 5 password of 256", svSocks5, saUsernamePassword, 1, 256, 5, auth},
      {"SOCKS 5 long user, no login", svSocks5, saNoAuthentication, 300, 300, 255, "done"},
      {"SOCKS 4 user of 256", svSocks4, saNoAuthentication, 256, 0, 9, auth},
      {"SOCKS 4A user and host over 256", svSocks4A, saNoAuthentication, 100, 0, 155, address},
      {"SOCKS 4A user and host of 256", svSocks4A, saNoAuthentication, 100, 0, 154, "done"},
  };
  for (const Case& c : cases) {
    // The script grants whatever the settings ask for, so a value that slipped past the length
    // check would end as "done" and fail the comparison instead of being masked by a missing
    // reply.
    const bool five = c.version == svSocks5;
    const std::string login = c.authentication == saUsernamePassword ? Bytes({1, 0}) : "";
    TScriptedProxy proxy(
        c.version,
        five ? Bytes({5, c.authentication == saUsernamePassword ? 2 : 0}) + login + Socks5Connected : Socks4Granted);
    proxy.socks.Authentication = c.authentication;
    proxy.socks.Username = std::string(c.username, 'u');
    proxy.socks.Password = std::string(c.password, 'p');
    const std::string host = c.version == svSocks4 ? "127.0.0.1" : std::string(c.host, 'h');
    EXPECT_EQ(Outcome(proxy, host, 80), c.want) << c.what;
    if (c.want != "done") {
      EXPECT_EQ(proxy.handler.Sent, "") << c.what;
    }
  }
}

TEST(IdSocksInfo, CopiesItsSettingsOntoSettingsOnly) {
  TScriptedProxy proxy(svSocks5);
  proxy.socks.Authentication = saUsernamePassword;
  proxy.socks.Host = "proxy.test";
  proxy.socks.Password = "secret";
  proxy.socks.Port = 1081;
  proxy.socks.Username = "user";
  TIdSocksInfo copy;
  copy.Assign(proxy.socks);
  EXPECT_EQ(copy.Authentication, saUsernamePassword);
  EXPECT_EQ(copy.Host, "proxy.test");
  EXPECT_EQ(copy.Password, "secret");
  EXPECT_EQ(copy.Port, 1081);
  EXPECT_EQ(copy.Username, "user");
  EXPECT_EQ(copy.Version, svSocks5);
  // The link to the handler is not among the copied settings: the source has one, the copy stays
  // unlinked.
  EXPECT_EQ(copy.ProxyIOHandler(), nullptr);

  // A connection cannot take proxy settings, so the assignment raises, and the message names the
  // source class and then the target.
  TIdTCPConnection other;
  EXPECT_EQ(MessageOf<EConvertError>([&] { other.Assign(proxy.socks); }),
            "Cannot assign a TIdSocksInfo to a TIdTCPConnection");
}
