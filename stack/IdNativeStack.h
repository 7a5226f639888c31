// What the stacks over an operating system's sockets share: the calling thread's last error, as
// the failed call recorded it, and the text of a host the resolver cannot find, for which the
// portable table has none.
#pragma once

#include <cstdint>
#include <string>

#include "stack/IdStack.h"

class TIdNativeStack : public TIdStack {
 public:
  // For Id_WSAHOST_NOT_FOUND "Socket Error # 11001\r\nHost not found."; every other code as TIdStack.
  std::string DescribeSocketError(std::int32_t AErrorCode) override;
  // The code the calling thread's last FailWith recorded.
  std::int32_t QueryLastError() override;
};

// A TCP or UDP port number: 0 to 65535. The stacks refuse any other with 10022 rather than let the
// system's 16-bit field wrap it.
inline bool ValidPort(std::int32_t APort) {
  return APort >= 0 && APort <= 0xFFFF;
}

// Records ACode as the calling thread's last socket error and gives Id_SOCKET_ERROR, the result
// of the failed call.
std::int32_t FailWith(std::int32_t ACode);
