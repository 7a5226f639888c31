// Keeps the layer rule: the application reaches only its own layer and the ones below.
#include "app/Unit1.h"
#include "http/IdHTTP.h"
#include "util/IdGlobal.h"
