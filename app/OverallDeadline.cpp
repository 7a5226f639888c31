#include "app/OverallDeadline.h"

#include <algorithm>

TOverallDeadline::TOverallDeadline(std::int32_t ALimitMs) : limitMs_(ALimitMs) {
  // Pumped after every wait and send, not only when idle, in slices short enough for the limit.
  OnlyWhenIdle = false;
  IdleTimeOut = std::clamp(ALimitMs / 10, 10, 100);
}

void TOverallDeadline::Start(std::chrono::steady_clock::time_point ANow) {
  deadline_ = ANow + std::chrono::milliseconds(limitMs_);
}

void TOverallDeadline::Check(std::chrono::steady_clock::time_point ANow) const {
  if (deadline_ && ANow >= *deadline_) {
    throw EOperationTimedOut("Operation timed out after " + std::to_string(limitMs_) + " ms");
  }
}

void TOverallDeadline::PumpMessages() {
  Check(std::chrono::steady_clock::now());
}

void TOverallDeadline::Stop() {
  deadline_.reset();
}
