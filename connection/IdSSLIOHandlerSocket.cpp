#include "connection/IdSSLIOHandlerSocket.h"

#include <string>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

void TIdSSLIOHandlerSocket::ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP,
                                             std::int32_t ABoundPort, std::int32_t ABoundPortLow,
                                             std::int32_t ABoundPortHigh, std::int32_t ATimeout) {
  // Refused before connecting: nothing the caller meant to be encrypted goes out in the clear.
  RequireBypass();
  TIdIOHandlerSocket::ConnectTransport(AHost, APort, ABoundIP, ABoundPort, ABoundPortLow, ABoundPortHigh, ATimeout);
}

std::int32_t TIdSSLIOHandlerSocket::ReceiveRaw(void* ABuffer, std::int32_t ACount) {
  RequireBypass();
  return TIdIOHandlerSocket::ReceiveRaw(ABuffer, ACount);
}

std::int32_t TIdSSLIOHandlerSocket::SendRaw(const void* ABuffer, std::int32_t ACount) {
  RequireBypass();
  return TIdIOHandlerSocket::SendRaw(ABuffer, ACount);
}

void TIdSSLIOHandlerSocket::RequireBypass() {
  if (TlsBypass) return;
  CloseTransport();
  throw EIdSSLProtocolReplyError(std::string(IdResourceStrings::RSOSSLConnectError));
}
