/*
 * Keeps a GUI responsive by handing its waiting messages to the installed pump, if any.
 */
#include "connection/IdAntiFreeze.h"

#include "util/IdMessagePump.h"

void TIdAntiFreeze::PumpMessages() {
  TIdMessagePump* pump = ApplicationPump();
  if (pump == nullptr) return;
  if (ApplicationHasPriority) {
    pump->ProcessMessages();
  } else if (pump->MessageWaiting()) {
    pump->HandleMessage();
  }
}
