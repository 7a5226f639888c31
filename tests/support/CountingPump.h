// A message pump for the anti-freeze that counts its pumps and can act on one of them. It is the
// application's pump from its construction to its destruction.
#pragma once

#include <functional>

#include "util/IdMessagePump.h"

class TCountingPump : public TIdMessagePump {
 public:
  TCountingPump() : previous_(SetApplicationPump(this)) {}
  ~TCountingPump() override { SetApplicationPump(previous_); }
  TCountingPump(const TCountingPump&) = delete;
  TCountingPump& operator=(const TCountingPump&) = delete;

  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump(Pumps);
  }
  bool MessageWaiting() override { return false; }
  void HandleMessage() override {}

  int Pumps = 0;
  std::function<void(int)> OnPump;  // with the count so far

 private:
  TIdMessagePump* previous_;
};
