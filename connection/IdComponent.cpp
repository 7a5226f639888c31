#include "connection/IdComponent.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string_view>
#include <utility>

#include "stack/IdResourceStrings.h"
#include "stack/IdStack.h"

// Not constinit: the std::mutex of the Windows cross compiler has no constant constructor.
std::mutex StackLock;

namespace {

// Guarded by StackLock.
constinit std::int32_t liveComponentCount = 0;

// The status texts, one per TIdStatus in its order, fixed when the program is built.
constexpr std::array<std::string_view, 9> StatusTexts = {
    IdResourceStrings::RSStatusResolving,    IdResourceStrings::RSStatusConnecting,
    IdResourceStrings::RSStatusConnected,    IdResourceStrings::RSStatusDisconnecting,
    IdResourceStrings::RSStatusDisconnected, IdResourceStrings::RSStatusText,
    IdResourceStrings::RSStatusText,         IdResourceStrings::RSStatusText,
    IdResourceStrings::RSStatusText};

WorkSpan& SpanOf(std::array<WorkSpan, 2>& ASpans, TWorkMode AWorkMode) {
  assert(AWorkMode == wmRead || AWorkMode == wmWrite);
  return ASpans[AWorkMode];
}

}  // namespace

std::int32_t LiveComponentCount() {
  const std::lock_guard<std::mutex> lock(StackLock);
  return liveComponentCount;
}

TIdComponent::TIdComponent(TComponent* AOwner) : TIdBaseComponent(AOwner) {
  const std::lock_guard<std::mutex> lock(StackLock);
  // Made before counting, so that a failure leaves the count as it was.
  if (liveComponentCount == 0) GlobalStack = TIdStack::MakeStack().release();  // freed by the last component
  ++liveComponentCount;
}

TIdComponent::~TIdComponent() {
  const std::lock_guard<std::mutex> lock(StackLock);
  if (--liveComponentCount == 0) delete std::exchange(GlobalStack, nullptr);  // made by the first component
}

void TIdComponent::WorkStart(TWorkMode AWorkMode, std::int32_t AWorkCountMax) {
  WorkSpan& span = SpanOf(WorkSpans, AWorkMode);
  if (++span.SpanDepth != 1) return;
  span.SpanMax = AWorkCountMax;
  span.SpanCount = 0;
  if (OnWorkBegin) OnWorkBegin(*this, AWorkMode, AWorkCountMax);
}

void TIdComponent::WorkProgress(TWorkMode AWorkMode, std::int32_t ACount) {
  WorkSpan& span = SpanOf(WorkSpans, AWorkMode);
  if (span.SpanDepth < 1) return;
  // Held at the 32-bit limit instead of overflowing on a body of 2 GB or more.
  const std::int64_t total = std::int64_t{span.SpanCount} + ACount;
  span.SpanCount = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
  if (OnWork) OnWork(*this, AWorkMode, span.SpanCount);
}

void TIdComponent::WorkFinish(TWorkMode AWorkMode) {
  WorkSpan& span = SpanOf(WorkSpans, AWorkMode);
  // The depth goes down even when the handler throws, so spans stay paired.
  const bool outermost = span.SpanDepth == 1;
  --span.SpanDepth;
  if (outermost && OnWorkEnd) OnWorkEnd(*this, AWorkMode);
}

void TIdComponent::ReportStatus(TIdStatus AStatus, std::initializer_list<TFormatArg> AArgs) {
  if (!OnStatus) return;
  assert(AStatus < StatusTexts.size());
  OnStatus(*this, AStatus, Format(StatusTexts[AStatus], AArgs));
}
