// The transport under a connection: it opens, connects, waits for data, moves raw bytes and
// closes. A connection never touches a socket itself; it asks its I/O handler.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/IdComponent.h"

class TIdSSLIOHandlerSocket;

class TIdIOHandler : public TIdComponent {
 public:
  using TIdComponent::TIdComponent;

  // Closes the transport. Every concrete handler calls its own CloseTransport from its destructor:
  // by the time this base is destroyed, a virtual call would no longer reach the derived class.
  virtual void CloseTransport() {}
  // Connects to AHost:APort from ABoundIP:ABoundPort (or a port of ABoundPortLow..ABoundPortHigh),
  // within ATimeout ms (DefaultWait or 0: the handler's own default, EndlessWait: no limit).
  virtual void ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP,
                                std::int32_t ABoundPort, std::int32_t ABoundPortLow, std::int32_t ABoundPortHigh,
                                std::int32_t ATimeout);
  // The transport is open.
  virtual bool HasTransport() = 0;
  // Prepares the transport before a connect.
  virtual void OpenTransport() {}
  // Waits until data (or the peer's close) can be read; false when ATimeout ms passed first.
  virtual bool WaitForData(std::int32_t ATimeout) = 0;
  // One receive call: bytes received, 0 when the peer has closed, -1 for a socket error (its code
  // then comes from GlobalStack's QueryLastError).
  virtual std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) = 0;
  // One send call: bytes sent, or -1 for a socket error.
  virtual std::int32_t SendRaw(const void* ABuffer, std::int32_t ACount) = 0;
  // The handler as a TLS handler, or none when it is of another kind. Asked before every request,
  // so it is one virtual call instead of a run-time type search.
  virtual TIdSSLIOHandlerSocket* AsTlsHandler() { return nullptr; }
};
