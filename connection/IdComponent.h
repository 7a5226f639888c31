// The base of every component that takes part in a connection. It reports progress as nested work
// spans per direction (OnWorkBegin, OnWork with the running total, OnWorkEnd) and status as
// formatted texts (OnStatus), and it keeps the process-wide GlobalStack alive: the first live
// component makes the stack and the last one frees it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#include "connection/IdBaseComponent.h"
#include "util/IdSysUtils.h"

enum TWorkMode : std::uint8_t { wmRead, wmWrite };

enum TIdStatus : std::uint8_t {
  hsResolving,
  hsConnecting,
  hsConnected,
  hsDisconnecting,
  hsDisconnected,
  hsStatusText,
  ftpTransfer,
  ftpReady,
  ftpAborted
};

using TIdStatusEvent = std::function<void(TComponent& ASender, TIdStatus AStatus, const std::string& AStatusText)>;
// AWorkCountMax: the expected total, 0 when it cannot be told in advance.
using TWorkBeginEvent = std::function<void(TComponent& Sender, TWorkMode AWorkMode, std::int32_t AWorkCountMax)>;
// AWorkCount: the running total since the outermost span began, never the increment.
using TWorkEvent = std::function<void(TComponent& Sender, TWorkMode AWorkMode, std::int32_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TComponent& Sender, TWorkMode AWorkMode)>;

// The work of one direction.
struct WorkSpan {
  std::int32_t SpanCount = 0;  // running total of the current outermost span
  std::int32_t SpanMax = 0;    // the maximum given when the outermost span began
  std::int32_t SpanDepth = 0;  // spans now open; 0 = none
};

class TIdComponent : public TIdBaseComponent {
 public:
  // Counts the component; the first one makes GlobalStack. A failure to make it propagates and
  // leaves the count as it was.
  explicit TIdComponent(TComponent* AOwner = nullptr);
  // The last one frees GlobalStack.
  ~TIdComponent() override;

  TIdStatusEvent OnStatus;
  TWorkEvent OnWork;
  TWorkBeginEvent OnWorkBegin;
  TWorkEndEvent OnWorkEnd;
  std::array<WorkSpan, 2> WorkSpans;  // indexed by TWorkMode

  // Opens a span; only the outermost resets the record and raises OnWorkBegin.
  virtual void WorkStart(TWorkMode AWorkMode, std::int32_t AWorkCountMax);
  // Adds ACount to the open span and raises OnWork with the total; dropped when no span is open.
  virtual void WorkProgress(TWorkMode AWorkMode, std::int32_t ACount);
  // Closes a span; only the outermost raises OnWorkEnd.
  virtual void WorkFinish(TWorkMode AWorkMode);
  // Runs ABody inside a work span that is finished on every path.
  template <class Body>
  void WithWorkSpan(TWorkMode AWorkMode, std::int32_t AWorkCountMax, Body&& ABody);

  // Raises OnStatus with the status's text filled from AArgs (missing ones read as empty, extra
  // ones are ignored). Nothing is formatted without a handler.
  void ReportStatus(TIdStatus AStatus, std::initializer_list<TFormatArg> AArgs = {});
};

template <class Body>
void TIdComponent::WithWorkSpan(TWorkMode AWorkMode, std::int32_t AWorkCountMax, Body&& ABody) {
  WorkStart(AWorkMode, AWorkCountMax);
  try {
    ABody();
  } catch (...) {
    WorkFinish(AWorkMode);  // if OnWorkEnd throws, its exception replaces this one
    throw;
  }
  WorkFinish(AWorkMode);
}

// Guards LiveComponentCount and the making and freeing of GlobalStack.
extern std::mutex StackLock;
// The number of live TIdComponent instances (read under StackLock).
std::int32_t LiveComponentCount();
