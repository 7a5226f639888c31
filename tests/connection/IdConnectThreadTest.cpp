// Connects on the connect thread: time-outs, failures, the early end of the wait and the window's
// messages between slices. Named for the thread tests, which also run under ThreadSanitizer.
#include "connection/IdConnectThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "connection/IdAntiFreeze.h"
#include "connection/IdIOHandlerSocket.h"
#include "stack/IdException.h"
#include "stack/IdSocketHandle.h"
#include "tests/support/FullListener.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/Raising.h"
#include "util/IdMessagePump.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TCountingPump : public TIdMessagePump {
 public:
  void ProcessMessages() override {
    ++Pumped;
    if (OnPump) OnPump();
  }
  bool MessageWaiting() override { return false; }
  void HandleMessage() override {}
  int Pumped = 0;
  std::function<void()> OnPump;
};

// Installs a counting pump and an active anti-freeze with the given slice for one test.
struct TAntiFreezeScope {
  TCountingPump pump;
  TIdMessagePump* previous = SetApplicationPump(&pump);
  TIdAntiFreeze antiFreeze;
  explicit TAntiFreezeScope(std::int32_t AIdleTimeOut) { antiFreeze.IdleTimeOut = AIdleTimeOut; }
  ~TAntiFreezeScope() { SetApplicationPump(previous); }
};

std::int64_t MillisecondsSince(Clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - AStart).count();
}

void WaitForClientClose(TTestPeer& APeer, int) {
  APeer.WaitForClose(5s);
}

}  // namespace

TEST(IdConnectThreadTest, AConnectThatDoesNotEndTimesOutWithoutLeakingDescriptorsOrThreads) {
  TFullListener listener;
  for (std::int32_t timeout : {100, 400}) {
    TIdIOHandlerSocket handler;
    const int descriptors = OpenDescriptorCount();
    const int threads = SettledThreadCount();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(MessageOf<EIdConnectTimeout>(
                  [&] { handler.ConnectTransport("127.0.0.1", listener.Port(), "", 0, 0, 0, timeout); }),
              "Connect timed out.")
        << "time-out " << timeout;
    const std::int64_t elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, timeout - 5) << "time-out " << timeout;
    EXPECT_LT(elapsed, timeout + 1000) << "time-out " << timeout;
    EXPECT_FALSE(handler.HasTransport());
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "time-out " << timeout;
    EXPECT_EQ(ThreadCountDownTo(threads), threads) << "time-out " << timeout;
  }
}

TEST(IdConnectThreadTest, ARefusedConnectOnTheThreadCarriesTheSocketErrorText) {
  TIdIOHandlerSocket handler;
  const TRefusingPort refusing;
  EXPECT_EQ(MessageOf<EIdConnectException>(
                [&] { handler.ConnectTransport("127.0.0.1", refusing.Port(), "", 0, 0, 0, 2000); }),
            "Socket Error # 10061\r\nConnection refused.");
}

TEST(IdConnectThreadTest, TheWaitEndsAsSoonAsTheConnectDoes) {
  TLoopbackServer server(WaitForClientClose);
  for (std::int32_t timeout : {EndlessWait, 60000}) {
    // The quickest of a few connects, so that one stall of a busy machine does not decide.
    std::int64_t quickest = 60000;
    for (int attempt = 0; attempt < 3; ++attempt) {
      TIdIOHandlerSocket handler;
      const Clock::time_point start = Clock::now();
      handler.ConnectTransport("127.0.0.1", server.Port(), "", 0, 0, 0, timeout);
      quickest = std::min(quickest, MillisecondsSince(start));
      EXPECT_TRUE(handler.HasTransport());
      EXPECT_EQ(handler.SendRaw("x", 1), 1);
    }
    // Well inside the first 125 ms slice: the end of the connect is not left to the slice's end.
    EXPECT_LT(quickest, 100) << "time-out " << timeout;
  }
}

TEST(IdConnectThreadTest, TheWindowsMessagesArePumpedAfterEverySliceOfTheWait) {
  TFullListener listener;
  TAntiFreezeScope scope(50);
  TIdIOHandlerSocket handler;
  EXPECT_THROW(handler.ConnectTransport("127.0.0.1", listener.Port(), "", 0, 0, 0, 400), EIdConnectTimeout);
  EXPECT_GE(scope.pump.Pumped, 7);  // 400 ms in slices of 50 ms
  EXPECT_LE(scope.pump.Pumped, 8);
}

TEST(IdConnectThreadTest, AMessageHandlerThatThrowsEndsTheConnectCleanly) {
  TFullListener listener;
  TAntiFreezeScope scope(20);
  scope.pump.OnPump = [&] {
    if (scope.pump.Pumped == 3) throw std::runtime_error("window closed");
  };
  TIdIOHandlerSocket handler;
  const int descriptors = OpenDescriptorCount();
  const int threads = SettledThreadCount();
  EXPECT_THROW(handler.ConnectTransport("127.0.0.1", listener.Port(), "", 0, 0, 0, EndlessWait), std::runtime_error);
  EXPECT_EQ(ThreadCountDownTo(threads), threads);
  handler.CloseTransport();  // what the client's clean-up does
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(IdConnectThreadTest, AStopBeforeTheConnectBeginsStillEndsIt) {
  TFullListener listener;
  TIdIOHandlerSocket owner;  // keeps the stack alive
  TIdSocketHandle socket;
  socket.OpenHandle(Id_SOCK_STREAM, 0);
  socket.SetPeerEndpoint("127.0.0.1", listener.Port());
  TIdConnectThread thread(socket);
  thread.Start();
  thread.Stop();
  EXPECT_TRUE(thread.WaitForAttempt(5000));
  EXPECT_TRUE(thread.Failed());
  thread.WaitFor();
}
