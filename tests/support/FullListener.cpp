#include "tests/support/FullListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/LoopbackServer.h"

namespace {

// Starts a connect without waiting for it; true when it completes within AWaitMs.
bool ConnectCompletes(int AFd, std::int32_t APort, int AWaitMs) {
  sockaddr_in address = LoopbackAddress(APort);
  if (::connect(AFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  pollfd entry{AFd, POLLOUT, 0};
  return ::poll(&entry, 1, AWaitMs) == 1;
}

}  // namespace

TFullListener::TFullListener() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 0) != 0) {
    throw std::runtime_error("full listener: cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Connect until one no longer completes: from then on the queue is full.
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    fillers_.push_back(fd);
    if (!ConnectCompletes(fd, port_, 200)) return;
  }
  throw std::runtime_error("full listener: the accept queue does not fill");
}

TFullListener::~TFullListener() {
  for (int fd : fillers_) ::close(fd);
  ::close(listenFd_);
}
