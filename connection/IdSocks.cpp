#include "connection/IdSocks.h"

#include <cassert>

#include "connection/IdIOHandler.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "stack/IdStack.h"

namespace IRS = IdResourceStrings;

namespace {

// A length that travels in one byte.
constexpr std::size_t MaxFieldLength = 255;
// What a SOCKS 4 proxy reads after the 8-byte head: the user id, the 4A host name and their zeros.
constexpr std::size_t MaxSocks4Tail = 256;

void AppendPort(std::string& VMessage, std::int32_t APort) {
  VMessage += static_cast<char>((APort >> 8) & 0xFF);  // network order: most significant byte first
  VMessage += static_cast<char>(APort & 0xFF);
}

// One message, sent whole: a send that moves only part of it is followed by another.
void SendMessage(TIdIOHandler& AHandler, std::string_view AMessage) {
  while (!AMessage.empty()) {
    const std::int32_t sent = AHandler.SendRaw(AMessage.data(), static_cast<std::int32_t>(AMessage.size()));
    Stack().CheckSocketResult(sent);  // raises EIdSocketError
    if (sent == 0) throw EIdConnClosedGracefully(std::string(IRS::RSConnectionClosedGracefully));
    AMessage.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// One reply, read until all ACount bytes are there, so that no byte is read before it has arrived.
// A proxy that closes first gives EIdConnClosedGracefully, a socket error EIdSocketError.
std::string ReceiveMessage(TIdIOHandler& AHandler, std::size_t ACount) {
  std::string message(ACount, '\0');
  std::size_t got = 0;
  while (got < ACount) {
    const std::int32_t n = AHandler.ReceiveRaw(message.data() + got, static_cast<std::int32_t>(ACount - got));
    Stack().CheckSocketResult(n);
    if (n == 0) throw EIdConnClosedGracefully(std::string(IRS::RSConnectionClosedGracefully));
    got += static_cast<std::size_t>(n);
  }
  return message;
}

// In SOCKS 5 every failure to hear the proxy's whole reply means the same thing.
std::string ReceiveSocks5Message(TIdIOHandler& AHandler, std::size_t ACount) {
  try {
    return ReceiveMessage(AHandler, ACount);
  } catch (const Exception&) {
    throw EIdSocksServerRespondError(std::string(IRS::RSSocksServerRespondError));
  }
}

unsigned char ByteAt(std::string_view AMessage, std::size_t AIndex) {
  return static_cast<unsigned char>(AMessage[AIndex]);
}

[[noreturn]] void RaiseSocks4Refusal(unsigned char ACode) {
  switch (ACode) {
    case 91:
      throw EIdSocksRequestFailed(std::string(IRS::RSSocksRequestFailed));
    case 92:
      throw EIdSocksRequestServerFailed(std::string(IRS::RSSocksRequestServerFailed));
    case 93:
      throw EIdSocksRequestIdentFailed(std::string(IRS::RSSocksRequestIdentFailed));
    default:
      throw EIdSocksUnknownError(std::string(IRS::RSSocksUnknownError));
  }
}

[[noreturn]] void RaiseSocks5Refusal(unsigned char ACode) {
  switch (ACode) {
    case 1:
      throw EIdSocksServerGeneralError(std::string(IRS::RSSocksServerGeneralError));
    case 2:
      throw EIdSocksServerPermissionError(std::string(IRS::RSSocksServerPermissionError));
    case 3:
      throw EIdSocksServerNetUnreachableError(std::string(IRS::RSSocksServerNetUnreachableError));
    case 4:
      throw EIdSocksServerHostUnreachableError(std::string(IRS::RSSocksServerHostUnreachableError));
    case 5:
      throw EIdSocksServerConnectionRefusedError(std::string(IRS::RSSocksServerConnectionRefusedError));
    case 6:
      throw EIdSocksServerTTLExpiredError(std::string(IRS::RSSocksServerTTLExpiredError));
    case 7:
      throw EIdSocksServerCommandError(std::string(IRS::RSSocksServerCommandError));
    case 8:
      throw EIdSocksServerAddressError(std::string(IRS::RSSocksServerAddressError));
    default:
      throw EIdSocksUnknownError(std::string(IRS::RSSocksUnknownError));
  }
}

[[noreturn]] void RaiseCredentialTooLong() {
  throw EIdSocksAuthError(std::string(IRS::RSSocksAuthError));
}

[[noreturn]] void RaiseHostTooLong() {
  throw EIdSocksServerAddressError(std::string(IRS::RSSocksServerAddressError));
}

}  // namespace

void TIdSocksInfo::SetProxyIOHandler(TIdIOHandler* AValue) {
  if (AValue == proxyIOHandler_) return;
  RemoveFreeNotification(proxyIOHandler_);
  proxyIOHandler_ = AValue;
  FreeNotification(AValue);
}

void TIdSocksInfo::NegotiateProxy(std::string_view AHost, std::int32_t APort) {
  switch (Version) {
    case svSocks4:
    case svSocks4A:
      NegotiateSocks4(AHost, APort);
      return;
    case svSocks5:
      NegotiateSocks5(AHost, APort);
      return;
    case svNoSocks:
      return;
  }
}

// Request, one send:
//   +----+----+----+----+----+----+----+----+----...----+----+----...----+----+
//   | 4  | 1  |  port   |  IPv4 address     |  user id  | 0  | host name | 0  |
//   +----+----+----+----+----+----+----+----+----...----+----+----...----+----+
// SOCKS 4 sends the address resolved here and no host name; SOCKS 4A sends the address 0.0.0.1,
// which tells the proxy to resolve the host name that follows. Reply, 8 bytes: a version byte,
// the result code (90 granted), then a port and an address that mean nothing for a connect.
void TIdSocksInfo::NegotiateSocks4(std::string_view AHost, std::int32_t APort) {
  const bool proxyResolves = Version == svSocks4A;
  if (Username.size() > MaxFieldLength) RaiseCredentialTooLong();
  if (proxyResolves && Username.size() + 1 + AHost.size() + 1 > MaxSocks4Tail) RaiseHostTooLong();
  TIdIOHandler& transport = Transport();
  std::string request{4, 1};
  AppendPort(request, APort);
  if (proxyResolves) {
    request.append({0, 0, 0, 1});
  } else {
    const std::uint32_t address = Stack().ParseAddress(Stack().ResolveToAddress(AHost));
    request.append(reinterpret_cast<const char*>(&address), sizeof address);  // already in network order
  }
  request += Username;
  request += '\0';
  if (proxyResolves) {
    request += AHost;
    request += '\0';
  }
  SendMessage(transport, request);
  const std::string reply = ReceiveMessage(transport, 8);
  if (ByteAt(reply, 1) != 90) RaiseSocks4Refusal(ByteAt(reply, 1));
}

// Method offer  | 5 | 1 | method |        (0: no authentication, 2: user name and password)
// Method reply  | 5 | method |            (255: none of those offered is acceptable)
// Login         | 1 | ulen | user name | plen | password |      (RFC 1929)
// Login reply   | 1 | status |            (0: accepted)
// Request       | 5 | 1 | 0 | 3 | hlen | host name | port |    (always by name)
// Reply         | 5 | code | 0 | type | bound address ... | bound port |
// The bound address is 4 bytes for type 1 (IPv4), a length byte and that many bytes for type 3
// (a name), 16 bytes for type 4 (IPv6). The whole reply is read, so that none of it is left for
// the protocol that follows.
void TIdSocksInfo::NegotiateSocks5(std::string_view AHost, std::int32_t APort) {
  const bool login = Authentication == saUsernamePassword;
  if (login && (Username.size() > MaxFieldLength || Password.size() > MaxFieldLength)) RaiseCredentialTooLong();
  if (AHost.size() > MaxFieldLength) RaiseHostTooLong();
  TIdIOHandler& transport = Transport();

  const char method = login ? 2 : 0;
  SendMessage(transport, std::string{5, 1, method});
  const std::string methodReply = ReceiveSocks5Message(transport, 2);
  if (methodReply[1] != method) throw EIdSocksAuthMethodError(std::string(IRS::RSSocksAuthMethodError));

  if (login) {
    std::string credentials{1};
    credentials += static_cast<char>(Username.size());
    credentials += Username;
    credentials += static_cast<char>(Password.size());
    credentials += Password;
    SendMessage(transport, credentials);
    const std::string loginReply = ReceiveSocks5Message(transport, 2);
    if (loginReply[1] != 0) throw EIdSocksAuthError(std::string(IRS::RSSocksAuthError));
  }

  std::string request{5, 1, 0, 3};
  request += static_cast<char>(AHost.size());
  request += AHost;
  AppendPort(request, APort);
  SendMessage(transport, request);

  // The head holds the first byte of the bound address, which for a name is its length.
  const std::string head = ReceiveSocks5Message(transport, 5);
  if (ByteAt(head, 1) != 0) RaiseSocks5Refusal(ByteAt(head, 1));
  std::size_t rest = 0;
  switch (ByteAt(head, 3)) {
    case 1:
      rest = 3 + 2;
      break;
    case 3:
      rest = ByteAt(head, 4) + std::size_t{2};
      break;
    case 4:
      rest = 15 + 2;
      break;
    default:  // its length is unknown, so nothing after it could be trusted
      throw EIdSocksServerAddressError(std::string(IRS::RSSocksServerAddressError));
  }
  ReceiveSocks5Message(transport, rest);
}

void TIdSocksInfo::CopyFieldsTo(TPersistent& ADest) const {
  auto* dest = dynamic_cast<TIdSocksInfo*>(&ADest);
  if (dest == nullptr) {
    TIdComponent::CopyFieldsTo(ADest);  // raises: only settings objects take these settings
    return;
  }
  dest->Authentication = Authentication;
  dest->Host = Host;
  dest->Password = Password;
  dest->Port = Port;
  dest->Username = Username;
  dest->Version = Version;
}

void TIdSocksInfo::RemovalNotice(TComponent& AComponent) {
  if (&AComponent == proxyIOHandler_) proxyIOHandler_ = nullptr;
}

TIdIOHandler& TIdSocksInfo::Transport() const {
  if (proxyIOHandler_ == nullptr) throw EIdClosedSocket(std::string(IRS::RSClosedSocket));
  return *proxyIOHandler_;
}
