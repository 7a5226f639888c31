// SOCKS proxy settings and the client side of the SOCKS 4, 4A and 5 negotiations (RFC 1928, with
// the user name and password login of RFC 1929). The I/O handler connects its socket to the proxy
// and then lets NegotiateProxy ask the proxy to connect on to the host and port wanted; afterwards
// the connection is used as if it were direct.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/IdComponent.h"
#include "stack/IdStack.h"

class TIdIOHandler;

enum TSocksVersion : std::uint8_t { svNoSocks, svSocks4, svSocks4A, svSocks5 };
enum TSocksAuthentication : std::uint8_t { saNoAuthentication, saUsernamePassword };

class TIdSocksInfo : public TIdComponent {
 public:
  using TIdComponent::TIdComponent;

  TSocksAuthentication Authentication = saNoAuthentication;  // SOCKS 5 only
  std::string Host;                                          // the proxy's host name or address
  std::string Password;                                      // SOCKS 5 password
  std::int32_t Port = 1080;                                  // the proxy's port
  std::string Username;                                      // SOCKS 4 user id, SOCKS 5 user name
  TSocksVersion Version = svNoSocks;

  // The handler the negotiation talks through; not owned, cleared when that handler goes.
  TIdIOHandler* ProxyIOHandler() const { return proxyIOHandler_; }
  void SetProxyIOHandler(TIdIOHandler* AValue);

  // Runs the negotiation of Version for AHost:APort over ProxyIOHandler, which is connected to the
  // proxy; svNoSocks sends and receives nothing. A refusal raises the EIdSocksError subclass of the
  // proxy's answer. A user name, password or host name too long for its length field is refused
  // with EIdSocksAuthError or EIdSocksServerAddressError before anything is sent. Each receive
  // waits at most ATimeout ms (EndlessWait: no limit), in the anti-freeze's slices; a proxy that
  // stays quiet that long gives EIdReadTimeout in SOCKS 4, EIdSocksServerRespondError in SOCKS 5.
  void NegotiateProxy(std::string_view AHost, std::int32_t APort, std::int32_t ATimeout = EndlessWait);

 protected:
  // Copies Authentication, Host, Password, Port, Username and Version onto another TIdSocksInfo.
  void CopyFieldsTo(TPersistent& ADest) const override;
  void RemovalNotice(TComponent& AComponent) override;

 private:
  void NegotiateSocks4(std::string_view AHost, std::int32_t APort, std::int32_t ATimeout);
  void NegotiateSocks5(std::string_view AHost, std::int32_t APort, std::int32_t ATimeout);
  TIdIOHandler& Transport() const;

  TIdIOHandler* proxyIOHandler_ = nullptr;
};
