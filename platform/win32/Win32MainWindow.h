// The window program's main window on Win32.
#pragma once

#include "app/MainWindow.h"
#include "platform/win32/Win32FormView.h"

using TWin32MainWindow = TMainWindow<TWin32FormView>;
