/*
 * Builds readable class names from run-time type information and keeps removal notices between
 * components. Each request is stored on both sides, in the asker's watched_ and the target's
 * listeners_, so whichever is destroyed first can unlink itself from the other. Both lists hold
 * plain pointers and own nothing.
 */
#include "util/IdComponentModel.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "util/IdSysUtils.h"

namespace {

void RemoveOnce(std::vector<TComponent*>& AList, TComponent* AItem) {
  auto it = std::find(AList.begin(), AList.end(), AItem);
  if (it != AList.end()) AList.erase(it);
}

}  // namespace

std::string TPersistent::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free; if it fails, the mangled name is
  // returned.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void TPersistent::CopyFieldsTo(TPersistent& ADest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", {ClassName(), ADest.ClassName()}));
}

TComponent::~TComponent() {
  // Tell every listener first; a listener's notice may not touch this component's derived parts.
  const std::vector<TComponent*> listeners = std::move(listeners_);
  for (TComponent* listener : listeners) {
    // Unlinked before the notice, so a listener destroyed during it no longer has this component
    // in watched_.
    RemoveOnce(listener->watched_, this);
    listener->RemovalNotice(*this);
  }
  for (TComponent* watched : watched_) RemoveOnce(watched->listeners_, this);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(watched_.begin(), watched_.end(), AComponent) != watched_.end()) return;
  watched_.push_back(AComponent);
  AComponent->listeners_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveOnce(watched_, AComponent);
  RemoveOnce(AComponent->listeners_, this);
}
