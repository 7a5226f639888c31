// A socket stack for failure sweeps: the POSIX stack, with every call that can fail counted across
// all threads, and the n-th of them failed with a chosen Windows Sockets code as the system would
// fail it (-1 and the code, or EIdSocketError where the call raises). A failed close still closes
// the descriptor, as the system does. It also keeps count of the sockets that are open, so a sweep
// can tell that none leaked.
//
// Run a sweep as: count the calls of one clean run, then for n = 1 to that count fail the n-th call
// and check what must hold.
#pragma once

#include <cstdint>
#include <string>

#include "stack/IdStack.h"

class TFaultStackScope {
 public:
  // Made before the first component and let go after the last, like TScriptedStackScope.
  TFaultStackScope();
  ~TFaultStackScope();
  TFaultStackScope(const TFaultStackScope&) = delete;
  TFaultStackScope& operator=(const TFaultStackScope&) = delete;

  // Fails the ACall-th counted call from now on (counted from 1) with ACode; 0: none. Restarts the
  // count.
  void FailCall(std::int32_t ACall, std::int32_t ACode);
  // Counted calls since the last FailCall.
  std::int32_t Calls() const;
  // The name of the call that was failed (as "ReceiveData"), empty while none has been.
  std::string FailedCall() const;
  // The failed call ran on a thread other than the one that made the scope.
  bool FailedOffThread() const;
  // Sockets opened or accepted through the stack and not yet closed.
  std::int32_t LiveSockets() const;

 private:
  TIdStackClass previous_;
};
