// The --max-time limit: an overall deadline for one URL, whatever the pace of the data. The
// network code's waits are cut into short slices and call the anti-freeze after each, so an
// anti-freeze whose pump checks the clock ends a call that runs past its deadline even while a
// server trickles a byte under the read time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "connection/IdAntiFreezeBase.h"
#include "stack/IdException.h"

// Raised when a URL runs past its --max-time: "Operation timed out after 1500 ms".
class EOperationTimedOut : public EIdException {
 public:
  using EIdException::EIdException;
};

class TOverallDeadline : public TIdAntiFreezeBase {
 public:
  // ALimitMs > 0: the limit of one URL in milliseconds.
  explicit TOverallDeadline(std::int32_t ALimitMs);
  // The limit starts afresh for the next URL.
  void Start(std::chrono::steady_clock::time_point ANow);
  // No deadline until the next Start.
  void Stop();
  // Raises EOperationTimedOut when ANow is at or past the deadline, at every call until Stop (a step
  // that drops one failure, such as draining a redirect's body, does not let the call run on).
  void Check(std::chrono::steady_clock::time_point ANow) const;
  // Check with the time now.
  void PumpMessages() override;

 private:
  std::int32_t limitMs_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};
