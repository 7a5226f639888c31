#include "util/IdConsole.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

bool IsTerminal(std::FILE* AFile) {
  if (AFile == nullptr) return false;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(AFile)));
  // A character device need not be a console (NUL is one); only a console has a console mode.
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode) != 0;
}

int DescriptorError(std::FILE* AFile) {
  if (AFile == nullptr) return EBADF;
  const int descriptor = ::_fileno(AFile);
  // A stream the program was started without has no descriptor, or one without a system handle.
  if (descriptor < 0) return EBADF;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  return handle == INVALID_HANDLE_VALUE || handle == nullptr ? EBADF : 0;
}

void KeepDescriptorTaken(std::FILE* AFile) {
  static_cast<void>(AFile);
}

void UseBinaryOutput(std::FILE* AFile) {
  std::fflush(AFile);
  ::_setmode(::_fileno(AFile), _O_BINARY);
}
