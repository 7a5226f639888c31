// The I/O handler over one socket handle of the process-wide stack. It carries the SOCKS settings
// and the switch for the TCP delay algorithm, and it performs the connect: resolving the host,
// reporting status, and, when a time-out is wanted or the window must stay responsive, connecting
// on a thread of its own while the calling thread waits in short slices.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "connection/IdIOHandler.h"

class TIdConnectThread;
class TIdSocketHandle;
class TIdSocksInfo;

class TIdIOHandlerSocket : public TIdIOHandler {
 public:
  explicit TIdIOHandlerSocket(TComponent* AOwner = nullptr);
  // Closes the socket; destroys the socket handle and a private settings object.
  ~TIdIOHandlerSocket() override;

  // The socket of the connection; none until the first OpenTransport or ConnectTransport.
  TIdSocketHandle* BoundSocket() const { return boundSocket_.get(); }
  // When false, the TCP delay algorithm is switched off on each connect.
  bool UseNagle = true;
  // ms each receive of a SOCKS negotiation waits when the connect has no time-out of its own
  // (DefaultWait or 0); 0: no limit. The TCP client sets its ReadTimeout here before it connects.
  std::int32_t NegotiationTimeout = 0;

  // The proxy settings in use. Reading them when none are referenced makes a private settings
  // object, linked to this handler.
  TIdSocksInfo& SocksInfo();
  // None: drops the settings (a private object is released). An object without owner: its
  // settings are copied into the private object, and the caller keeps it. An object with an owner
  // (placed elsewhere): referenced until it is destroyed, and any private object is released.
  void SetSocksInfo(TIdSocksInfo* AValue);

  // Stops and joins a connect still running on its thread, then closes the socket.
  void CloseTransport() override;
  // Connects to AHost:APort, or to the SOCKS proxy, which is then asked to connect on to
  // AHost:APort. Reports hsResolving (for a name only) and hsConnecting. ATimeout DefaultWait or 0:
  // a blocking connect, or one on a thread limited to 120000 ms while an anti-freeze applies;
  // EndlessWait: on a thread without limit; a positive value: on a thread limited to that many ms.
  // Each receive of the SOCKS negotiation waits at most ATimeout ms, or NegotiationTimeout when
  // ATimeout is DefaultWait or 0.
  void ConnectTransport(std::string_view AHost, std::int32_t APort, std::string_view ABoundIP, std::int32_t ABoundPort,
                        std::int32_t ABoundPortLow, std::int32_t ABoundPortHigh, std::int32_t ATimeout) override;
  bool HasTransport() override;
  void OpenTransport() override;
  bool WaitForData(std::int32_t ATimeout) override;
  // EIdClosedSocket "Disconnected." when the socket is not open.
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override;
  std::int32_t SendRaw(const void* ABuffer, std::int32_t ACount) override;

  // Connects BoundSocket on a TIdConnectThread, waiting in slices of at most 125 ms (or the active
  // anti-freeze's IdleTimeOut) with the window's messages processed after each. Returns as soon as
  // the connect ends. EIdConnectTimeout after ATimeout ms (EndlessWait: never), with the socket
  // closed; EIdConnectException with the failure's message when the connect failed;
  // EIdNotConnected when a window message handler closed the transport or destroyed the handler
  // meanwhile (nothing of a destroyed handler is touched after that).
  void ConnectWithTimeout(std::int32_t ATimeout);

 protected:
  void RemovalNotice(TComponent& AComponent) override;

 private:
  TIdSocketHandle& Socket();
  // How long each receive of the SOCKS negotiation waits: the connect's time-out, else
  // NegotiationTimeout.
  std::int32_t NegotiationWait(std::int32_t AConnectTimeout) const;

  std::unique_ptr<TIdSocketHandle> boundSocket_;
  TIdConnectThread* connectThread_ = nullptr;     // while ConnectWithTimeout runs
  bool* destroyedDuringConnect_ = nullptr;        // while ConnectWithTimeout runs: set by the destructor
  std::unique_ptr<TIdSocksInfo> ownedSocksInfo_;  // set only when the handler made it
  TIdSocksInfo* socksInfo_ = nullptr;             // the private one or one placed elsewhere
};
