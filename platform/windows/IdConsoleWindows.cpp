#include "util/IdConsole.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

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

std::string WriteErrorText(int AErrno) {
  // The run-time library has no errno for a pipe whose reader has gone (ERROR_NO_DATA, "the pipe is
  // being closed"; ERROR_PIPE_NOT_CONNECTED, as Wine reports a POSIX pipe) and sets EINVAL, which
  // would blame the program's arguments.
  const DWORD system = ::GetLastError();
  const bool readerGone = system == ERROR_NO_DATA || system == ERROR_PIPE_NOT_CONNECTED;
  if (AErrno == EINVAL && readerGone) return std::strerror(EPIPE);
  return std::strerror(AErrno);
}

void UseBinaryOutput(std::FILE* AFile) {
  std::fflush(AFile);
  ::_setmode(::_fileno(AFile), _O_BINARY);
}
