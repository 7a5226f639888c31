// A listener on 127.0.0.1 whose accept queue is full: it never accepts, and it has been filled
// with connections, so the system drops the opening packets of any further connect, which then
// hangs until it is given up. For connect time-out tests.
#pragma once

#include <cstdint>
#include <vector>

class TFullListener {
 public:
  TFullListener();
  ~TFullListener();
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;
  std::int32_t Port() const { return port_; }

 private:
  int listenFd_ = -1;
  std::int32_t port_ = 0;
  std::vector<int> fillers_;  // the connections that fill the queue, kept open
};
