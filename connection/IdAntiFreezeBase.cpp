#include "connection/IdAntiFreezeBase.h"

#include "util/IdGlobal.h"

namespace {
// Written only by the GUI thread when an anti-freeze is made or destroyed; read without a lock.
constinit TIdAntiFreezeBase* activeAntiFreeze = nullptr;
}  // namespace

TIdAntiFreezeBase* ActiveAntiFreeze() {
  return activeAntiFreeze;
}

TIdAntiFreezeBase::TIdAntiFreezeBase(TComponent* AOwner) : TIdBaseComponent(AOwner) {
  activeAntiFreeze = this;
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
  activeAntiFreeze = nullptr;
}

bool TIdAntiFreezeBase::AntiFreezeApplies() {
  return activeAntiFreeze != nullptr && IsMainThread() && activeAntiFreeze->Active;
}

void TIdAntiFreezeBase::YieldToGui(bool AIdle, bool AOverride) {
  if (!AntiFreezeApplies()) return;
  TIdAntiFreezeBase& active = *activeAntiFreeze;
  if ((AIdle || !active.OnlyWhenIdle || AOverride) && active.Active) active.PumpMessages();
}
