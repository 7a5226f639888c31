#include "tests/support/FullListener.h"

#include <stdexcept>

#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSockets.h"

using namespace TestSockets;

namespace {

// Starts a connect without waiting for it; true when it completes within AWaitMs.
bool ConnectCompletes(int AFd, std::int32_t APort, int AWaitMs) {
  sockaddr_in address = LoopbackAddress(APort);
  if (ConnectTo(AFd, address) == 0) return true;
  return WaitWritable(AFd, AWaitMs);
}

}  // namespace

TFullListener::TFullListener() {
  listenFd_ = OpenStreamSocket();
  sockaddr_in address = LoopbackAddress(0);
  if (listenFd_ < 0 || BindTo(listenFd_, address) != 0 || Listen(listenFd_, 0) != 0) {
    throw std::runtime_error("full listener: cannot listen on 127.0.0.1");
  }
  NameOf(listenFd_, address);
  port_ = PortOf(address);
  // Connect until one no longer completes: from then on the queue is full.
  for (int i = 0; i < 64; ++i) {
    const int fd = OpenStreamSocket(true);
    fillers_.push_back(fd);
    if (!ConnectCompletes(fd, port_, 200)) return;
  }
  throw std::runtime_error("full listener: the accept queue does not fill");
}

TFullListener::~TFullListener() {
  for (int fd : fillers_) CloseSocket(fd);
  CloseSocket(listenFd_);
}
