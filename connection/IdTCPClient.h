// The connection that opens itself: it knows the peer (Host, Port) and, optionally, the local
// address and port to connect from, and EstablishConnection makes the connection, creating a
// socket I/O handler for itself when none was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connection/IdTCPConnection.h"

class TIdIOHandlerSocket;

class TIdTCPClient : public TIdTCPConnection {
 public:
  using TIdTCPConnection::TIdTCPConnection;

  std::string BoundIP;             // local address to bind to; empty means any
  std::int32_t BoundPort = 0;      // local port; 0 means any, or the range below
  std::int32_t BoundPortHigh = 0;  // with BoundPort 0, the range of local ports to try
  std::int32_t BoundPortLow = 0;
  TIdNotifyEvent OnConnected;  // raised after the connection has been made

  // The peer's host name or dotted IPv4 address.
  const std::string& Host() const { return host_; }
  // Stores the value; a subclass overrides it to react to a new peer.
  virtual void AssignHost(const std::string& AValue) { host_ = AValue; }
  std::int32_t Port() const { return port_; }
  virtual void AssignPort(std::int32_t AValue) { port_ = AValue; }

  // Raises OnConnected.
  virtual void NotifyConnected();
  // Connects to Host:Port, making a socket I/O handler first when there is none (it gets this
  // client's OnStatus handler). ATimeout as the I/O handler's ConnectTransport takes it.
  // EIdAlreadyConnected while the transport is open. Any failure, including one of an OnStatus or
  // OnConnected handler, drops the socket and propagates unchanged.
  virtual void EstablishConnection(std::int32_t ATimeout = DefaultWait);
  // Connects, reads everything until the peer closes, and closes (also when reading fails).
  virtual std::string ConnectAndReceiveAll();

 protected:
  // The socket I/O handler EstablishConnection makes when none is set, with this client's OnStatus
  // handler; a subclass may tune it before it connects.
  virtual std::unique_ptr<TIdIOHandlerSocket> MakeIOHandler();

 private:
  std::string host_;
  std::int32_t port_ = 0;
};
