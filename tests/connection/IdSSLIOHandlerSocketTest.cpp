// The TLS handler against peers that misbehave during the handshake, played by a scripted server,
// and the loader's refusal when the library is missing.
#include "connection/IdSSLIOHandlerSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "connection/IdAntiFreeze.h"
#include "connection/IdTCPClient.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "tests/support/CountingPump.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raising.h"

namespace {

using namespace std::chrono_literals;

// A TCP client whose TLS handler runs TLS to the server on APort.
struct TTlsClient {
  explicit TTlsClient(std::int32_t APort) {
    tls.TlsBypass = false;
    client.SetIOHandler(&tls);
    client.AssignHost("127.0.0.1");
    client.AssignPort(APort);
  }
  TIdSSLIOHandlerSocket tls;
  TIdTCPClient client;
};

}  // namespace

TEST(IdSSLIOHandlerSocket, APeerThatBreaksTheHandshakeFailsItWithTheLibrarysReason) {
  struct Case {
    const char* name;
    TLoopbackServer::THandler peer;
    const char* want;
  };
  const Case cases[] = {
      {"plain HTTP instead of a handshake",
       [](TTestPeer& APeer, int) {
         APeer.ReadExactly(5);
         APeer.Write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
         APeer.WaitForClose(5s);
       },
       "TLS handshake failed: wrong version number"},
      {"closed after the client's hello",
       [](TTestPeer& APeer, int) {
         APeer.ReadExactly(5);
         APeer.Close();
       },
       "TLS handshake failed: unexpected eof while reading"},
      {"half a record, then closed",
       [](TTestPeer& APeer, int) {
         APeer.ReadExactly(5);
         APeer.Write(std::string("\x16\x03\x03\x00\x40", 5) + "partial");
         APeer.Close();
       },
       "TLS handshake failed: unexpected eof while reading"},
  };
  for (const Case& c : cases) {
    TLoopbackServer server(c.peer);
    TTlsClient peer(server.Port());
    EXPECT_EQ(MessageOf<EIdSSLProtocolReplyError>([&] { peer.client.EstablishConnection(5000); }), c.want) << c.name;
    EXPECT_FALSE(peer.client.IsConnected()) << c.name;
    EXPECT_EQ(peer.tls.Session(), nullptr) << c.name;
  }
}

// A record that has arrived in part is waited for outside the library, in the anti-freeze's slices:
// the window's messages go on being processed until the time-out ends the handshake.
TEST(IdSSLIOHandlerSocket, AStalledHandshakeKeepsTheWindowGoingAndEndsWithTheReadTimeout) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.ReadExactly(5);
    APeer.Write(std::string("\x16\x03\x03\x00\x40", 5));  // a record header, and nothing more
    APeer.WaitForClose(10s);
  });
  TCountingPump pump;
  {
    TIdAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 50;
    TTlsClient peer(server.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(peer.client.EstablishConnection(600), EIdReadTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 3s);
    EXPECT_GE(pump.Pumps, 5);  // 600 ms of the handshake's wait in slices of 50 ms
    EXPECT_FALSE(peer.client.IsConnected());
  }
}

TEST(IdSSLIOHandlerSocket, AMissingLibraryRefusesTlsBeforeConnecting) {
  TLoopbackServer server([](TTestPeer& APeer, int) { APeer.WaitForClose(5s); });
  TIdTlsLibrary missing("liblinkharvest-absent-crypto.so.3", "liblinkharvest-absent-ssl.so.3");
  TTlsClient peer(server.Port());
  peer.tls.Library = &missing;
  EXPECT_EQ(MessageOf<EIdOSSLCouldNotLoadSSLLibrary>([&] { peer.client.EstablishConnection(5000); }),
            "Could not load SSL library.");
  EXPECT_FALSE(missing.Loaded());
  server.Stop();
  EXPECT_EQ(server.Accepted(), 0);
}

TEST(IdSSLIOHandlerSocket, PassThroughNeverLoadsTheLibrary) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.ReadExactly(4);
    APeer.Write("pong");
    APeer.WaitForClose(5s);
  });
  TIdTlsLibrary missing("liblinkharvest-absent-crypto.so.3", "liblinkharvest-absent-ssl.so.3");
  TTlsClient peer(server.Port());
  peer.tls.TlsBypass = true;
  peer.tls.Library = &missing;
  peer.client.EstablishConnection(5000);
  peer.client.SendText("ping");
  char reply[4] = {};
  peer.client.ReceiveExact(reply, 4);
  EXPECT_EQ(std::string(reply, 4), "pong");
  peer.client.CloseConnection();
}
