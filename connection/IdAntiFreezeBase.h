// The anti-freeze: blocking network code calls YieldToGui at chosen points (after each wait for
// data, after each send, between connect slices); while an active anti-freeze exists and the caller
// is the main thread, that lets the application process its pending window messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "connection/IdBaseComponent.h"

class TIdAntiFreezeBase : public TIdBaseComponent {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // Becomes the process's active anti-freeze (replacing any other).
  explicit TIdAntiFreezeBase(TComponent* AOwner = nullptr);
  // Leaves no active anti-freeze, whichever instance was active.
  ~TIdAntiFreezeBase() override;

  bool Active = true;                  // the hook works only while this is true
  bool ApplicationHasPriority = true;  // true: process all pending messages; false: at most one
  std::int32_t IdleTimeOut = 250;      // ms: length of the wait slices, bound of the connect slice, and the
                                       // longest run of skipped pumps under OnlyWhenIdle
  bool OnlyWhenIdle = true;            // pump at hooks that report idleness, and otherwise once a slice
  // The clock that bounds a run of skipped pumps (steady time; tests put their own in).
  TClock Clock = [] { return std::chrono::steady_clock::now(); };

  virtual void PumpMessages() = 0;

  // An active anti-freeze exists, it is Active, and the caller runs on the main thread.
  static bool AntiFreezeApplies();
  // The hook: pumps when the anti-freeze applies and AIdle, AOverride or not OnlyWhenIdle holds. Under
  // OnlyWhenIdle a hook that reports no idleness (a wait that found data, a send) pumps too once the
  // last pump is IdleTimeOut or more ago, so a steady download cannot hold the window for longer
  // than one slice.
  static void YieldToGui(bool AIdle, bool AOverride);

 private:
  // Pumps, noting the time first: a message handler may destroy this instance while it pumps.
  void PumpAt(std::chrono::steady_clock::time_point ANow);

  // The last pump; none before the first hook, which then starts the count.
  std::optional<std::chrono::steady_clock::time_point> lastPump_;
};

// The active anti-freeze, or none.
TIdAntiFreezeBase* ActiveAntiFreeze();
