// The socket I/O handler of TLS connections, as far as the HTTP client needs it today: while
// TlsBypass is set it passes bytes through unencrypted, like the plain socket handler. Running TLS
// itself is not available in this build: asked to do so, at connect or at the first receive or
// send after the switch, it closes the transport and raises EIdSSLProtocolReplyError.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/IdIOHandlerSocket.h"

class TIdSSLIOHandlerSocket : public TIdIOHandlerSocket {
 public:
  using TIdIOHandlerSocket::TIdIOHandlerSocket;

  // True: bytes pass through in the clear. False: the connection would run TLS.
  bool TlsBypass = true;

  void ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP, std::int32_t ABoundPort,
                        std::int32_t ABoundPortLow, std::int32_t ABoundPortHigh, std::int32_t ATimeout) override;
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override;
  std::int32_t SendRaw(const void* ABuffer, std::int32_t ACount) override;

 private:
  // Raises (after closing the transport) unless bytes may pass through.
  void RequireBypass();
};
