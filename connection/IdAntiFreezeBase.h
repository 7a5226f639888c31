// The anti-freeze: blocking network code calls YieldToGui at chosen points (after each wait for
// data, after each send, between connect slices); while an active anti-freeze exists and the caller
// is the main thread, that lets the application process its pending window messages.
#pragma once

#include <cstdint>

#include "connection/IdBaseComponent.h"

class TIdAntiFreezeBase : public TIdBaseComponent {
 public:
  // Becomes the process's active anti-freeze (replacing any other).
  explicit TIdAntiFreezeBase(TComponent* AOwner = nullptr);
  // Leaves no active anti-freeze, whichever instance was active.
  ~TIdAntiFreezeBase() override;

  bool Active = true;                  // the hook works only while this is true
  bool ApplicationHasPriority = true;  // true: process all pending messages; false: at most one
  std::int32_t IdleTimeOut = 250;      // ms: length of the wait slices, bound of the connect slice
  bool OnlyWhenIdle = true;            // pump only at hooks that report idleness

  virtual void PumpMessages() = 0;

  // An active anti-freeze exists, it is Active, and the caller runs on the main thread.
  static bool AntiFreezeApplies();
  // The hook: pumps when the anti-freeze applies and (AIdle, or not OnlyWhenIdle, or AOverride).
  static void YieldToGui(bool AIdle, bool AOverride);
};

// The active anti-freeze, or none.
TIdAntiFreezeBase* ActiveAntiFreeze();
