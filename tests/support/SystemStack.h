// The stack class of the system the tests run on, for fakes that replace a few of its operations.
#pragma once

#ifdef _WIN32
#include "platform/windows/IdStackWindows.h"
using TIdSystemStack = TIdStackWindows;
#else
#include "platform/posix/IdStackPosix.h"
using TIdSystemStack = TIdStackPosix;
#endif
