#include <unistd.h>

#include "util/IdConsole.h"

bool IsTerminal(std::FILE* AFile) {
  return AFile != nullptr && ::isatty(::fileno(AFile)) != 0;
}
