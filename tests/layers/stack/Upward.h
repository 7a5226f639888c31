// Breaks the layer rule: the stack reaches the connection layer.
#pragma once

#include "connection/IdTCPConnection.h"
#include "platform/posix/IdStackPosix.h"
#include "util/IdGlobal.h"
