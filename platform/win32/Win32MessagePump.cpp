#include "platform/win32/Win32MessagePump.h"

#include <exception>
#include <utility>

namespace {

// The exception a window procedure caught, until it is raised again; GUI thread only.
std::exception_ptr keptException;

void RaiseKeptException() {
  if (keptException) std::rethrow_exception(std::exchange(keptException, nullptr));
}

}  // namespace

void KeepWindowException() {
  if (!keptException) keptException = std::current_exception();
}

void DispatchWindowMessage(MSG& AMsg) {
  const HWND topLevel = AMsg.hwnd != nullptr ? GetAncestor(AMsg.hwnd, GA_ROOT) : nullptr;
  if (topLevel == nullptr || !IsDialogMessageA(topLevel, &AMsg)) {
    TranslateMessage(&AMsg);
    DispatchMessageA(&AMsg);
  }
  RaiseKeptException();
}

bool TWin32MessagePump::HandleOne() {
  MSG msg;
  const bool got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  RaiseKeptException();  // messages sent from other threads are handled inside PeekMessage
  if (!got) return false;
  if (msg.message == WM_QUIT) {
    // Put back for the message loop, which ends the program on it.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  DispatchWindowMessage(msg);
  return true;
}

void TWin32MessagePump::ProcessMessages() {
  while (HandleOne()) {
  }
}

bool TWin32MessagePump::MessageWaiting() {
  MSG msg;
  const bool waiting = PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
  RaiseKeptException();
  return waiting;
}

void TWin32MessagePump::HandleMessage() {
  HandleOne();
}
