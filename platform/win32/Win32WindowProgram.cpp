// The window program on Win32: Form1 in a window, its messages handled until the window is closed.
#include "app/WindowProgram.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/win32/Win32MainWindow.h"
#include "platform/win32/Win32MessagePump.h"

int RunWindowProgram(int, char**) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  TWin32MessagePump pump;
  SetApplicationPump(&pump);
  int status = 0;
  {
    TWin32MainWindow window;
    window.OnClosed = [] { PostQuitMessage(0); };
    window.Show();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchWindowMessage(msg);
    status = static_cast<int>(msg.wParam);
  }
  SetApplicationPump(nullptr);
  return status;
}
