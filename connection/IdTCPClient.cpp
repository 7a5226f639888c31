/*
 * Opens a client connection in a fixed order: obtain an I/O handler, open its transport, connect,
 * attach the intercept, then announce the result. The receive-all call wraps that in a read and a
 * close.
 */
#include "connection/IdTCPClient.h"

#include <memory>

#include "connection/IdIOHandlerSocket.h"
#include "connection/IdIntercept.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

void TIdTCPClient::NotifyConnected() {
  if (OnConnected) OnConnected(*this);
}

std::unique_ptr<TIdIOHandlerSocket> TIdTCPClient::MakeIOHandler() {
  auto handler = std::make_unique<TIdIOHandlerSocket>(this);
  handler->OnStatus = OnStatus;
  return handler;
}

void TIdTCPClient::EstablishConnection(std::int32_t ATimeout) {
  if (IOHandler() == nullptr) {
    AdoptIOHandler(MakeIOHandler());
  } else if (IOHandler()->HasTransport()) {
    throw EIdAlreadyConnected(std::string(IdResourceStrings::RSAlreadyConnected));
  }
  try {
    IOHandler()->OpenTransport();
    // DropSocket leaves the connection marked as closed, and unread bytes may still be queued, so
    // a reused client must clear both.
    ResetReceiveState();
    if (SocketHandler() != nullptr) SocketHandler()->NegotiationTimeout = ReadTimeout;
    IOHandler()->ConnectTransport(host_, port_, BoundIP, BoundPort, BoundPortLow, BoundPortHigh, ATimeout);
    if (Intercept() != nullptr) Intercept()->AttachConnection(*this);
    ReportStatus(hsConnected, {host_});
    NotifyConnected();
  } catch (...) {
    try {
      DropSocket();
    } catch (...) {
      // The failure that ended the connect is the one to report, not one of its clean-up.
    }
    throw;
  }
}

std::string TIdTCPClient::ConnectAndReceiveAll() {
  // Stays outside the try because a failed connect has already dropped its socket.
  EstablishConnection(DefaultWait);
  std::string received;
  try {
    received = ReceiveAll();
  } catch (...) {
    CloseConnection();
    throw;
  }
  CloseConnection();
  return received;
}
