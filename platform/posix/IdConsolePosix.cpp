/*
 * Answers questions about a C stream's descriptor through isatty and fcntl, and fills a closed
 * descriptor with /dev/null so that a later open cannot take its number.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/IdConsole.h"

bool IsTerminal(std::FILE* AFile) {
  return AFile != nullptr && ::isatty(::fileno(AFile)) != 0;
}

int DescriptorError(std::FILE* AFile) {
  if (AFile == nullptr) return EBADF;
  return ::fcntl(::fileno(AFile), F_GETFD) == -1 ? errno : 0;
}

void KeepDescriptorTaken(std::FILE* AFile) {
  const int descriptor = ::fileno(AFile);
  if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free descriptor is taken: another closed one below it gets the device first.
  const int opened = ::open("/dev/null", O_RDWR);
  // When open itself landed on the wanted number, closing it would free that number again.
  if (opened < 0 || opened == descriptor) return;
  ::dup2(opened, descriptor);
  ::close(opened);
}

std::string WriteErrorText(int AErrno) {
  return std::strerror(AErrno);
}

void UseBinaryOutput(std::FILE* AFile) {
  static_cast<void>(AFile);
}
