#include "connection/IdTCPClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection/IdAntiFreeze.h"
#include "connection/IdIOHandlerSocket.h"
#include "connection/IdIntercept.h"
#include "connection/IdSocks.h"
#include "stack/IdException.h"
#include "tests/support/FullListener.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/Raising.h"
#include "util/IdMessagePump.h"

namespace {

using namespace std::chrono_literals;

// A peer that waits for the client to close.
void WaitForClientClose(TTestPeer& APeer, int) {
  // The peer sends nothing and holds its end open, so a close seen in these tests comes from the
  // client's side. The five seconds bound the wait.
  APeer.WaitForClose(5s);
}

// A client aimed at APort on 127.0.0.1 that logs its status texts and OnConnected.
struct TLoggedClient {
  TIdTCPClient client;
  std::vector<std::string> log;

  // The callbacks capture this, so the object has to stay where it was built; a copy or a move
  // would leave them logging into the old one.
  explicit TLoggedClient(std::int32_t APort, const std::string& AHost = "127.0.0.1") {
    client.AssignHost(AHost);
    client.AssignPort(APort);
    client.OnStatus = [this](TComponent& ASender, TIdStatus, const std::string& AText) {
      // A status can be raised by the client itself or passed on from its I/O handler. The
      // sender's address tells which, and the suffix makes it visible in the log.
      log.push_back(AText + (&ASender == &client ? "" : " (from the I/O handler)"));
    };
    client.OnConnected = [this](TComponent&) { log.push_back("OnConnected"); };
  }
};

}  // namespace

// The literal address goes straight to connecting. The host name puts a resolving step in front,
// after which the connecting text shows the resolved address, not the name.
TEST(IdTCPClient, ConnectReportsItsStepsInOrder) {
  struct Case {
    std::string host;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"127.0.0.1",
       {"Connecting to 127.0.0.1. (from the I/O handler)", "intercept attached", "Connected.", "OnConnected"}},
      {"LocalHost",
       {"Resolving hostname LocalHost. (from the I/O handler)", "Connecting to 127.0.0.1. (from the I/O handler)",
        "intercept attached", "Connected.", "OnConnected"}},
  };
  TLoopbackServer server(WaitForClientClose);
  for (const Case& c : cases) {
    TLoggedClient logged(server.Port(), c.host);
    TIdConnectionIntercept intercept;
    // The intercept writes into the client's log, which pins its attachment between the connecting
    // status and "Connected.".
    intercept.OnConnect = [&](TIdConnectionIntercept&) { logged.log.push_back("intercept attached"); };
    logged.client.SetIntercept(&intercept);
    logged.client.EstablishConnection();
    EXPECT_EQ(logged.log, c.want) << c.host;
    EXPECT_TRUE(logged.client.IsConnected());
    // No handler was set beforehand, so EstablishConnection made one, and the client owns it.
    EXPECT_TRUE(logged.client.OwnsIOHandler());
    EXPECT_NE(logged.client.SocketHandler(), nullptr);
  }
}

TEST(IdTCPClient, ConnectingTwiceRaisesAlreadyConnected) {
  TLoopbackServer server(WaitForClientClose);
  TLoggedClient logged(server.Port());
  logged.client.EstablishConnection();
  EXPECT_EQ(MessageOf<EIdAlreadyConnected>([&] { logged.client.EstablishConnection(); }), "Already connected.");
  EXPECT_TRUE(logged.client.IsConnected());
}

TEST(IdTCPClient, ARefusedConnectKeepsTheHandlerForTheNextAttempt) {
  const TRefusingPort refusing;
  TLoggedClient logged(refusing.Port());
  // The second round runs on the handler left by the first and must fail in the same way, with the
  // same code and text.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto e = Caught<EIdSocketError>([&] { logged.client.EstablishConnection(); });
    // ASSERT, because the checks below dereference e; it leaves the test when nothing was caught.
    ASSERT_TRUE(e) << "attempt " << attempt;
    EXPECT_EQ(e->ErrorCode, 10061) << "attempt " << attempt;
    EXPECT_EQ(e->Message, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_FALSE(logged.client.IsConnected());
    EXPECT_TRUE(logged.client.OwnsIOHandler());
  }
}

namespace {

// A window's message pump whose handler closes the connection (a Cancel button), which destroys
// the client's own I/O handler in the middle of whatever waits.
class TClosingPump : public TIdMessagePump {
 public:
  // The constructor installs the pump and keeps the one it replaced for the destructor, so nested
  // pumps have to be destroyed in reverse order of creation.
  explicit TClosingPump(TIdTCPClient& AClient) : client_(AClient), previous_(SetApplicationPump(this)) {}
  ~TClosingPump() override { SetApplicationPump(previous_); }
  void ProcessMessages() override {
    // After a handler of the client's own has been destroyed, later calls find null and do
    // nothing. A handler placed from outside stays set, so for it the close is repeated on every
    // call.
    if (client_.IOHandler() != nullptr) client_.CloseConnection();
  }
  bool MessageWaiting() override { return false; }
  void HandleMessage() override {}

 private:
  TIdTCPClient& client_;
  TIdMessagePump* previous_;
};

}  // namespace

TEST(IdTCPClient, AWindowHandlerThatClosesTheConnectionDuringAWaitEndsTheRead) {
  TLoopbackServer server(WaitForClientClose);
  TLoggedClient logged(server.Port());
  logged.client.EstablishConnection();
  // The anti-freeze and the pump come after the connect. Installed earlier, the pump would close
  // the connection while it was still being made, which is the case the next test covers.
  TIdAntiFreeze antiFreeze;
  antiFreeze.IdleTimeOut = 10;
  const TClosingPump pump(logged.client);
  // The peer never writes, so nothing but the pump can end this read. The client's handler is gone
  // when the wait resumes, and the read reports that as EIdNotConnected.
  EXPECT_THROW(logged.client.ReceiveLine(), EIdNotConnected);
  EXPECT_EQ(logged.client.IOHandler(), nullptr);
}

TEST(IdTCPClient, AWindowHandlerThatClosesTheConnectionDuringTheConnectEndsIt) {
  // With the anti-freeze the connect runs on its thread; the handler closes the connection after
  // the first slice, with the connect done or still hanging, and with the client's own I/O handler
  // (destroyed by the close) or one placed elsewhere (only its transport closed). The thread is
  // stopped and joined before the socket goes, and nothing of a destroyed handler is touched.
  for (const bool connectHangs : {false, true}) {
    for (const bool ownHandler : {true, false}) {
      const std::string what = std::string(connectHangs ? "hanging" : "done") + (ownHandler ? ", own" : ", placed");
      // Counted before the servers exist, so the comparison at the end covers their threads as
      // well as the one that ran the connect.
      const int threads = SettledThreadCount();
      TLoopbackServer accepting(WaitForClientClose);
      TFullListener hanging;
      TIdIOHandlerSocket placed;
      // Both listeners exist in every round; the port alone decides whether the connect completes
      // or hangs.
      TLoggedClient logged(connectHangs ? hanging.Port() : accepting.Port());
      if (!ownHandler) logged.client.SetIOHandler(&placed);
      TIdAntiFreeze antiFreeze;
      antiFreeze.IdleTimeOut = 20;
      const TClosingPump pump(logged.client);
      EXPECT_EQ(OutcomeOf([&] { logged.client.EstablishConnection(); }), Raised<EIdNotConnected>("Not Connected"))
          << what;
      // The close destroys the client's own handler but leaves a placed one set, without its
      // transport.
      EXPECT_EQ(logged.client.IOHandler(), ownHandler ? nullptr : &placed) << what;
      EXPECT_FALSE(placed.HasTransport()) << what;
      accepting.Stop();  // its thread for the connection ends with it
      EXPECT_EQ(ThreadCountDownTo(threads), threads) << what;
    }
  }
}

TEST(IdTCPClient, AProxyThatSaysNothingTimesOutWhileTheWindowIsPumped) {
  // The proxy accepts and stays quiet. Each receive of the negotiation waits the connect's time-out,
  // or the client's ReadTimeout when the connect has none, in the anti-freeze's slices.
  class TCountingPump : public TIdMessagePump {
   public:
    TCountingPump() : previous_(SetApplicationPump(this)) {}
    ~TCountingPump() override { SetApplicationPump(previous_); }
    void ProcessMessages() override { ++Pumps; }
    bool MessageWaiting() override { return false; }
    void HandleMessage() override {}
    int Pumps = 0;

   private:
    TIdMessagePump* previous_;
  };
  struct Case {
    TSocksVersion version;
    std::int32_t readTimeout;
    std::int32_t connectTimeout;
    std::string want;
  };
  // In the first case the connect has no time-out of its own, so the 300 ms of ReadTimeout apply.
  // In the second ReadTimeout is 0 and the connect's 300 ms apply. The two versions report the
  // silence with different exceptions.
  const Case cases[] = {
      {svSocks4, 300, DefaultWait, Raised<EIdReadTimeout>("Read Timeout")},
      {svSocks5, 0, 300, Raised<EIdSocksServerRespondError>("Socks server did not respond.")},
  };
  // Three seconds is longer than the two-second limit checked below, so the peer's own close
  // cannot be what ends the wait.
  TLoopbackServer silent([](TTestPeer& APeer, int) { APeer.WaitForClose(3s); });
  for (const Case& c : cases) {
    TIdIOHandlerSocket handler;
    handler.SocksInfo().Version = c.version;
    handler.SocksInfo().Host = "127.0.0.1";
    handler.SocksInfo().Port = silent.Port();
    // This target is the address the proxy would be asked for; the socket itself goes to the
    // silent listener on the loopback.
    TLoggedClient logged(80, "10.1.2.3");
    logged.client.SetIOHandler(&handler);
    logged.client.ReadTimeout = c.readTimeout;
    TIdAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 50;
    const TCountingPump pump;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OutcomeOf([&] { logged.client.EstablishConnection(c.connectTimeout); }), c.want);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 290ms) << c.want;
    EXPECT_LT(elapsed, 2000ms) << c.want;
    // 300 ms in slices of 50 ms make about six pumps, and five are enough to show that the wait
    // was sliced.
    EXPECT_GE(pump.Pumps, 5) << c.want;
    EXPECT_FALSE(logged.client.IsConnected()) << c.want;
  }
}

TEST(IdTCPClient, CloseConnectionDestroysOnlyAHandlerTheClientMade) {
  TLoopbackServer server(WaitForClientClose);
  TLoggedClient logged(server.Port());
  logged.client.EstablishConnection();
  logged.client.CloseConnection();
  EXPECT_EQ(logged.client.IOHandler(), nullptr);
  EXPECT_FALSE(logged.client.OwnsIOHandler());
  logged.client.EstablishConnection();  // makes a new one
  EXPECT_TRUE(logged.client.IsConnected());
  logged.client.CloseConnection();

  // A handler placed by the caller stays the caller's: closing takes its transport away but
  // neither destroys it nor clears the client's reference.
  TIdIOHandlerSocket mine;
  logged.client.SetIOHandler(&mine);
  logged.client.EstablishConnection();
  EXPECT_TRUE(mine.HasTransport());
  logged.client.CloseConnection();
  EXPECT_EQ(logged.client.IOHandler(), &mine);
  EXPECT_FALSE(mine.HasTransport());
}

TEST(IdTCPClient, AFailingOnConnectedHandlerLeavesTheConnectionClosed) {
  TLoopbackServer server(WaitForClientClose);
  TLoggedClient logged(server.Port());
  // Replaces the logging callback. The exception leaves EstablishConnection with its type
  // unchanged, after the new connection has been closed again.
  logged.client.OnConnected = [](TComponent&) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(logged.client.EstablishConnection(), std::runtime_error);
  EXPECT_FALSE(logged.client.IsConnected());
  // PeerClosed() is true here although this side did the closing, so it does not tell who ended
  // the connection.
  EXPECT_TRUE(logged.client.PeerClosed());
}

TEST(IdTCPClient, ConnectAndReceiveAllReadsUntilThePeerCloses) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.Write("the whole answer");
    APeer.Close();
  });
  TLoggedClient logged(server.Port());
  EXPECT_EQ(logged.client.ConnectAndReceiveAll(), "the whole answer");
  // The call also closes on its way out, which destroys the handler the client had made.
  EXPECT_EQ(logged.client.IOHandler(), nullptr);
}

TEST(IdTCPClient, LinesAndBodiesCrossARealSocket) {
  // 3145745 bytes, an odd number, so the body never divides evenly into chunks of an even size and
  // the last chunk is a partial one. Declared before the server, whose thread reads it by
  // reference.
  const std::string body(3 * 1024 * 1024 + 17, 'b');
  TLoopbackServer server([&](TTestPeer& APeer, int) {
    // The request is read to its end before the answer and the close. Closing a TCP socket with
    // unread input can reset the connection and lose bytes the client has yet to read.
    const std::string request = APeer.ReadUntil("\r\n\r\n");
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "tail");
    APeer.Close();
  });
  TLoggedClient logged(server.Port());
  logged.client.EstablishConnection();
  logged.client.BeginSendBatch();
  logged.client.SendLine("GET / HTTP/1.1");
  logged.client.SendLine("");
  logged.client.EndSendBatch();
  EXPECT_EQ(logged.client.ReceiveLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(logged.client.ReceiveLine(), "Content-Length: " + std::to_string(body.size()));
  EXPECT_EQ(logged.client.ReceiveLine(), "");
  TMemoryStream stream;
  // The count ends the transfer, so "tail", which may arrive in the same receive as the end of the
  // body, must stay queued for the reads below.
  logged.client.ReceiveToStream(stream, static_cast<std::int32_t>(body.size()), false);
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(body.size()));
  // Compared through EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(stream.Bytes() == body);
  // The peer's close with bytes still queued: the line ends early, and the bytes stay readable.
  EXPECT_EQ(logged.client.ReceiveLine(), "");
  EXPECT_TRUE(logged.client.LineEndedEarly());
  EXPECT_THROW(logged.client.ReceiveLine(), EIdConnClosedGracefully);
  EXPECT_EQ(logged.client.ReceiveAvailable(), "tail");
}
