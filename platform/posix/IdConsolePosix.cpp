#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/IdConsole.h"

bool IsTerminal(std::FILE* AFile) {
  return AFile != nullptr && ::isatty(::fileno(AFile)) != 0;
}

int DescriptorError(std::FILE* AFile) {
  if (AFile == nullptr) return EBADF;
  return ::fcntl(::fileno(AFile), F_GETFD) == -1 ? errno : 0;
}

void UseBinaryOutput(std::FILE* AFile) {
  static_cast<void>(AFile);
}
