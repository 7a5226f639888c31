// The Win32 message queue: the anti-freeze's three pump operations over PeekMessage, and the one
// way every message of the program reaches its window. Window procedures must not let a C++
// exception pass into the system's frames: they keep it (KeepWindowException) and it is raised
// again here, once the system has handed control back.
#pragma once

#include <windows.h>

#include "util/IdMessagePump.h"

// Hands AMsg to its window, through the dialog manager of its top-level window first, so that Tab
// and the arrow keys move the focus between the controls in their tab order. Raises the exception
// a window procedure kept while the message was handled.
void DispatchWindowMessage(MSG& AMsg);

// Called in a window procedure's catch (...) block: keeps the exception being handled for
// DispatchWindowMessage or the pump to raise again.
void KeepWindowException();

class TWin32MessagePump : public TIdMessagePump {
 public:
  // Every message waiting in the thread's queue; a WM_QUIT among them is left for the message loop.
  void ProcessMessages() override;
  bool MessageWaiting() override;
  void HandleMessage() override;

 private:
  // Takes one waiting message and handles it; false when none waits or it is WM_QUIT.
  bool HandleOne();
};
