/*
 * Holds one process-wide pump pointer, without deleting the pump, so a caller can swap it and
 * later restore the previous one.
 */
#include "util/IdMessagePump.h"

namespace {
constinit TIdMessagePump* applicationPump = nullptr;
}  // namespace

TIdMessagePump* ApplicationPump() {
  return applicationPump;
}

TIdMessagePump* SetApplicationPump(TIdMessagePump* APump) {
  TIdMessagePump* previous = applicationPump;
  applicationPump = APump;
  return previous;
}
