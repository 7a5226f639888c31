/*
 * Checks a socket I/O handler, mostly over real loopback connections: how it holds its proxy
 * settings, what raw reads and writes do without a socket, whether the Nagle switch reaches the
 * socket, and when a connect pumps messages. The connecting tests start a local server whose peer
 * waits for the client to close, then drive the handler through ConnectTransport. The pump test
 * swaps the application's message pump, so it has to put the former one back before it ends.
 */
#include "connection/IdIOHandlerSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "connection/IdAntiFreeze.h"
#include "connection/IdSocks.h"
#include "stack/IdException.h"
#include "stack/IdSocketHandle.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raising.h"
#include "util/IdMessagePump.h"

namespace {

using namespace std::chrono_literals;

// Holds the server's side in a wait of at most 5 s, so that a test's checks run against a
// connection the peer has not given up.
void WaitForClientClose(TTestPeer& APeer, int) {
  APeer.WaitForClose(5s);
}

// Asks the stack for the live socket's option rather than reading UseNagle back, so the result
// shows what the connect really applied: 1 means the delay is off.
std::int32_t NoDelayOf(TIdIOHandlerSocket& AHandler) {
  // Zero first: Windows writes this option as a single byte.
  std::int32_t value = 0;
  std::int32_t length = sizeof value;
  GlobalStack->CheckSocketResult(
      GlobalStack->GetSocketOption(AHandler.BoundSocket()->SocketId(), Id_IPPROTO_TCP, Id_TCP_NODELAY, &value, length));
  return value;
}

class TCountingPump : public TIdMessagePump {
 public:
  void ProcessMessages() override { ++Pumped; }
  bool MessageWaiting() override { return false; }
  void HandleMessage() override {}
  int Pumped = 0;
};

}  // namespace

TEST(IdIOHandlerSocket, AFreshHandlerMakesPrivateSocksSettingsLinkedToItself) {
  TIdIOHandlerSocket handler;
  TIdSocksInfo& socks = handler.SocksInfo();
  EXPECT_EQ(socks.Version, svNoSocks);
  EXPECT_EQ(socks.Port, 1080);
  EXPECT_EQ(socks.Owner(), nullptr);
  EXPECT_EQ(socks.ProxyIOHandler(), &handler);
  EXPECT_EQ(&handler.SocksInfo(), &socks);
}

// Ownership decides between the two: loose has no owner and is copied, while placed belongs to
// form and is used itself. The handler links itself to the object it uses, hence the null link on
// loose.
TEST(IdIOHandlerSocket, SocksSettingsAreCopiedFromLooseObjectsAndReferencedFromPlacedOnes) {
  TIdIOHandlerSocket handler;
  TIdSocksInfo loose;
  loose.Version = svSocks5;
  loose.Host = "proxy.test";
  handler.SetSocksInfo(&loose);
  EXPECT_NE(&handler.SocksInfo(), &loose);  // the caller keeps its object
  EXPECT_EQ(handler.SocksInfo().Host, "proxy.test");
  EXPECT_EQ(loose.ProxyIOHandler(), nullptr);

  TIdBaseComponent form;
  auto placed = std::make_unique<TIdSocksInfo>(&form);
  placed->Version = svSocks4;
  handler.SetSocksInfo(placed.get());
  EXPECT_EQ(&handler.SocksInfo(), placed.get());
  EXPECT_EQ(placed->ProxyIOHandler(), &handler);
  placed.reset();  // destroyed where it was placed: the handler lets go of it
  EXPECT_EQ(handler.SocksInfo().Version, svNoSocks);

  // The changed port sits on the handler's private settings; passing null drops them, so the
  // default 1080 is back.
  handler.SocksInfo().Port = 9;
  handler.SetSocksInfo(nullptr);
  EXPECT_EQ(handler.SocksInfo().Port, 1080);
}

TEST(IdIOHandlerSocket, ReceivingOrSendingWithoutAnOpenSocketRaisesClosedSocket) {
  TLoopbackServer server(WaitForClientClose);
  TIdIOHandlerSocket handler;
  char byte = 0;
  EXPECT_THROW(handler.ReceiveRaw(&byte, 1), EIdClosedSocket);
  handler.OpenTransport();
  handler.ConnectTransport("127.0.0.1", server.Port(), "", 0, 0, 0, DefaultWait);
  EXPECT_TRUE(handler.HasTransport());
  EXPECT_EQ(handler.SendRaw("x", 1), 1);
  handler.CloseTransport();
  EXPECT_EQ(MessageOf<EIdClosedSocket>([&] { handler.ReceiveRaw(&byte, 1); }), "Disconnected.");
  EXPECT_THROW(handler.SendRaw("x", 1), EIdClosedSocket);
}

TEST(IdIOHandlerSocket, UseNagleFalseSwitchesTheDelayOff) {
  TLoopbackServer server(WaitForClientClose);
  for (bool useNagle : {true, false}) {
    TIdIOHandlerSocket handler;
    handler.UseNagle = useNagle;
    handler.OpenTransport();
    handler.ConnectTransport("127.0.0.1", server.Port(), "", 0, 0, 0, DefaultWait);
    EXPECT_EQ(NoDelayOf(handler), useNagle ? 0 : 1) << "UseNagle " << useNagle;
  }
}

TEST(IdIOHandlerSocket, ADefaultConnectRunsOnItsOwnThreadOnlyWhileAnAntiFreezeApplies) {
  TLoopbackServer server(WaitForClientClose);
  TCountingPump pump;
  TIdMessagePump* const previous = SetApplicationPump(&pump);
  {
    TIdIOHandlerSocket plain;
    plain.ConnectTransport("127.0.0.1", server.Port(), "", 0, 0, 0, 0);
    EXPECT_EQ(pump.Pumped, 0);  // a blocking connect on this thread
    // Created after the first connect, so that only the second one runs with an anti-freeze alive.
    // The inner block destroys it before the pump is swapped back.
    TIdAntiFreeze antiFreeze;
    TIdIOHandlerSocket threaded;
    threaded.ConnectTransport("127.0.0.1", server.Port(), "", 0, 0, 0, 0);
    EXPECT_GE(pump.Pumped, 1);  // the slices of a connect on a thread pump
    EXPECT_TRUE(threaded.HasTransport());
  }
  SetApplicationPump(previous);
}
