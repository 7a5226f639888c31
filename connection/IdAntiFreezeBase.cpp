#include "connection/IdAntiFreezeBase.h"

#include <algorithm>

#include "stack/IdSocketHandle.h"
#include "util/IdGlobal.h"

namespace {
// Written only by the GUI thread when an anti-freeze is made or destroyed; read without a lock.
constinit TIdAntiFreezeBase* activeAntiFreeze = nullptr;

// The socket waits' side of the anti-freeze: slices of IdleTimeOut (at least 1 ms, so that 0
// still makes progress) while it applies, and the hook after each of them.
constexpr TIdWaitHook antiFreezeWaitHook{
    [] { return TIdAntiFreezeBase::AntiFreezeApplies() ? std::max(activeAntiFreeze->IdleTimeOut, 1) : 0; },
    [](bool AIdle) { TIdAntiFreezeBase::YieldToGui(AIdle, false); },
};
}  // namespace

TIdAntiFreezeBase* ActiveAntiFreeze() {
  return activeAntiFreeze;
}

TIdAntiFreezeBase::TIdAntiFreezeBase(TComponent* AOwner) : TIdBaseComponent(AOwner) {
  activeAntiFreeze = this;
  SocketWaitHook = &antiFreezeWaitHook;
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
  activeAntiFreeze = nullptr;
  SocketWaitHook = nullptr;
}

bool TIdAntiFreezeBase::AntiFreezeApplies() {
  return activeAntiFreeze != nullptr && IsMainThread() && activeAntiFreeze->Active;
}

void TIdAntiFreezeBase::YieldToGui(bool AIdle, bool AOverride) {
  if (!AntiFreezeApplies()) return;
  TIdAntiFreezeBase& active = *activeAntiFreeze;
  const auto now = active.Clock();
  if (AIdle || !active.OnlyWhenIdle || AOverride) {
    active.PumpAt(now);
    return;
  }
  if (!active.lastPump_) {
    active.lastPump_ = now;
    return;
  }
  if (now - *active.lastPump_ >= std::chrono::milliseconds(active.IdleTimeOut)) active.PumpAt(now);
}

void TIdAntiFreezeBase::PumpAt(std::chrono::steady_clock::time_point ANow) {
  lastPump_ = ANow;
  PumpMessages();
}
