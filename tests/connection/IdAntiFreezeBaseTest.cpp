#include "connection/IdAntiFreezeBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection/IdAntiFreeze.h"
#include "connection/IdTCPClient.h"
#include "tests/support/LoopbackServer.h"
#include "util/IdMessagePump.h"

namespace {

using namespace std::chrono_literals;
using TTime = std::chrono::steady_clock::time_point;

// Records the clock's time at every pump.
class TRecordingPump : public TIdMessagePump {
 public:
  explicit TRecordingPump(const TTime& ANow) : now_(ANow), previous_(SetApplicationPump(this)) {}
  ~TRecordingPump() override { SetApplicationPump(previous_); }
  void ProcessMessages() override { Pumps.push_back(now_); }
  bool MessageWaiting() override { return false; }
  void HandleMessage() override {}

  std::vector<TTime> Pumps;

 private:
  const TTime& now_;
  TIdMessagePump* previous_;
};

// An anti-freeze whose clock stands still until the test moves it.
struct TClockedAntiFreeze {
  TTime now{};
  TIdAntiFreeze antiFreeze;
  TRecordingPump pump{now};
  TClockedAntiFreeze() {
    antiFreeze.Clock = [this] { return now; };
  }
};

}  // namespace

TEST(IdAntiFreezeBase, YieldToGuiPumpsAtIdleOrOverriddenHooks) {
  struct Case {
    bool active, onlyWhenIdle, idle, override;
    int want;
  };
  const Case cases[] = {
      {true, true, true, false, 1},   {true, true, false, true, 1},  {true, true, false, false, 0},
      {true, false, false, false, 1}, {false, false, true, true, 0},
  };
  for (const Case& c : cases) {
    TClockedAntiFreeze clocked;
    clocked.antiFreeze.Active = c.active;
    clocked.antiFreeze.OnlyWhenIdle = c.onlyWhenIdle;
    EXPECT_EQ(TIdAntiFreezeBase::AntiFreezeApplies(), c.active);
    TIdAntiFreezeBase::YieldToGui(c.idle, c.override);
    EXPECT_EQ(static_cast<int>(clocked.pump.Pumps.size()), c.want)
        << "Active " << c.active << ", OnlyWhenIdle " << c.onlyWhenIdle << ", idle " << c.idle << ", override "
        << c.override;
  }
}

TEST(IdAntiFreezeBase, AHookThatReportsNoIdlenessPumpsOnceTheLastPumpIsASliceAgo) {
  TClockedAntiFreeze clocked;
  const std::vector<TTime>& pumps = clocked.pump.Pumps;
  TIdAntiFreezeBase::YieldToGui(false, false);  // the first such hook starts the count
  clocked.now += 249ms;
  TIdAntiFreezeBase::YieldToGui(false, false);
  EXPECT_TRUE(pumps.empty());
  clocked.now += 1ms;
  TIdAntiFreezeBase::YieldToGui(false, false);
  ASSERT_EQ(pumps.size(), 1u);
  // An idle pump counts as the last pump as well.
  clocked.now += 100ms;
  TIdAntiFreezeBase::YieldToGui(true, false);
  clocked.now += 249ms;
  TIdAntiFreezeBase::YieldToGui(false, false);
  EXPECT_EQ(pumps.size(), 2u);
  clocked.now += 1ms;
  TIdAntiFreezeBase::YieldToGui(false, false);
  EXPECT_EQ(pumps.size(), 3u);
}

TEST(IdAntiFreezeBase, ASteadyDownloadLetsTheWindowWorkEverySlice) {
  // The server sends 1 KB whenever the client asks; each exchange takes 200 ms of the test's clock.
  // Every wait finds data, so only the bound on skipped pumps lets the window work.
  constexpr int Chunks = 40;
  TLoopbackServer server([](TTestPeer& APeer, int) {
    for (int i = 0; i < Chunks && APeer.ReadExactly(1).size() == 1; ++i) APeer.Write(std::string(1024, 'd'));
  });
  struct Case {
    bool onlyWhenIdle;
    std::size_t wantPumps;
  };
  // With OnlyWhenIdle the pumps fall at 1000, 2000, ... 7000 ms; without it every send and every wait pumps.
  for (const Case& c : {Case{true, 7}, Case{false, 2 * Chunks}}) {
    TIdTCPClient client;
    client.AssignHost("127.0.0.1");
    client.AssignPort(server.Port());
    client.EstablishConnection();
    TClockedAntiFreeze clocked;
    // A slice long enough that a wait of the real clock never ends without data on a busy machine.
    clocked.antiFreeze.IdleTimeOut = 1000;
    clocked.antiFreeze.OnlyWhenIdle = c.onlyWhenIdle;
    char chunk[1024];
    for (int i = 0; i < Chunks; ++i) {
      client.SendBytes("n", 1);
      client.ReceiveExact(chunk, sizeof chunk);
      clocked.now += 200ms;
    }
    const std::vector<TTime>& pumps = clocked.pump.Pumps;
    EXPECT_EQ(pumps.size(), c.wantPumps) << "OnlyWhenIdle " << c.onlyWhenIdle;
    for (std::size_t i = 1; i < pumps.size(); ++i) EXPECT_LE(pumps[i] - pumps[i - 1], 1000ms) << "pump " << i;
    client.CloseConnection();
  }
}

TEST(IdAntiFreezeBase, TheHookDoesNothingOffTheMainThread) {
  TClockedAntiFreeze clocked;
  std::thread([] {
    EXPECT_FALSE(TIdAntiFreezeBase::AntiFreezeApplies());
    TIdAntiFreezeBase::YieldToGui(true, true);
  }).join();
  EXPECT_TRUE(clocked.pump.Pumps.empty());
}

TEST(IdAntiFreezeBase, TheLastMadeIsActiveAndAnyDestructionLeavesNone) {
  EXPECT_EQ(ActiveAntiFreeze(), nullptr);
  EXPECT_FALSE(TIdAntiFreezeBase::AntiFreezeApplies());
  TIdAntiFreeze first;
  {
    TIdAntiFreeze second;
    EXPECT_EQ(ActiveAntiFreeze(), &second);
  }
  EXPECT_EQ(ActiveAntiFreeze(), nullptr);
}
