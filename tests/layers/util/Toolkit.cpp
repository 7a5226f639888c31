// Breaks the layer rule: the bottom layer reaches the toolkit's files.
#include "platform/win32/Win32Window.h"
#include "stack/IdException.h"
