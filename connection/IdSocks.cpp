#include "connection/IdSocks.h"

#include "connection/IdIOHandler.h"
#include "connection/IdSocksMessages.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "stack/IdStack.h"

namespace IRS = IdResourceStrings;

namespace {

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
// Each receive waits at most ATimeout ms (EndlessWait: no limit), in the anti-freeze's slices:
// EIdReadTimeout when nothing comes. A proxy that closes first gives EIdConnClosedGracefully, a
// socket error EIdSocketError.
std::string ReceiveMessage(TIdIOHandler& AHandler, std::size_t ACount, std::int32_t ATimeout) {
  std::string message(ACount, '\0');
  std::size_t got = 0;
  while (got < ACount) {
    if (!AHandler.WaitForData(ATimeout)) throw EIdReadTimeout(std::string(IRS::RSReadTimeout));
    const std::int32_t n = AHandler.ReceiveRaw(message.data() + got, static_cast<std::int32_t>(ACount - got));
    Stack().CheckSocketResult(n);
    if (n == 0) throw EIdConnClosedGracefully(std::string(IRS::RSConnectionClosedGracefully));
    got += static_cast<std::size_t>(n);
  }
  return message;
}

// In SOCKS 5 every failure to hear the proxy's whole reply means the same thing.
std::string ReceiveSocks5Message(TIdIOHandler& AHandler, std::size_t ACount, std::int32_t ATimeout) {
  try {
    return ReceiveMessage(AHandler, ACount, ATimeout);
  } catch (const Exception&) {
    throw EIdSocksServerRespondError(std::string(IRS::RSSocksServerRespondError));
  }
}

}  // namespace

void TIdSocksInfo::SetProxyIOHandler(TIdIOHandler* AValue) {
  if (AValue == proxyIOHandler_) return;
  RemoveFreeNotification(proxyIOHandler_);
  proxyIOHandler_ = AValue;
  FreeNotification(AValue);
}

void TIdSocksInfo::NegotiateProxy(std::string_view AHost, std::int32_t APort, std::int32_t ATimeout) {
  switch (Version) {
    case svSocks4:
    case svSocks4A:
      NegotiateSocks4(AHost, APort, ATimeout);
      return;
    case svSocks5:
      NegotiateSocks5(AHost, APort, ATimeout);
      return;
    case svNoSocks:
      return;
  }
}

// One request and one reply (IdSocksMessages.h draws them). SOCKS 4 resolves the host here.
void TIdSocksInfo::NegotiateSocks4(std::string_view AHost, std::int32_t APort, std::int32_t ATimeout) {
  const bool proxyResolves = Version == svSocks4A;
  TIdAddressBytes address{};
  if (!proxyResolves) Stack().TextToAddressBytes(Stack().ResolveToAddress(AHost), address);
  const std::string request = Socks4Request(proxyResolves, address, Username, AHost, APort);
  TIdIOHandler& transport = Transport();
  SendMessage(transport, request);
  CheckSocks4Reply(ReceiveMessage(transport, Socks4ReplyLength, ATimeout));
}

// Method offer, the login when one is wanted, the connect request, each followed by its reply
// (IdSocksMessages.h draws them). Every message is built before the first goes out, so that a
// value too long for its field is refused before anything is sent.
void TIdSocksInfo::NegotiateSocks5(std::string_view AHost, std::int32_t APort, std::int32_t ATimeout) {
  const bool login = Authentication == saUsernamePassword;
  const std::string offer = Socks5MethodOffer(login);
  const std::string credentials = login ? Socks5Login(Username, Password) : std::string();
  const std::string request = Socks5ConnectRequest(AHost, APort);
  TIdIOHandler& transport = Transport();

  SendMessage(transport, offer);
  CheckSocks5MethodReply(ReceiveSocks5Message(transport, Socks5MethodReplyLength, ATimeout), login);
  if (login) {
    SendMessage(transport, credentials);
    CheckSocks5LoginReply(ReceiveSocks5Message(transport, Socks5LoginReplyLength, ATimeout));
  }
  SendMessage(transport, request);
  const std::string head = ReceiveSocks5Message(transport, Socks5ReplyHeadLength, ATimeout);
  ReceiveSocks5Message(transport, Socks5ReplyRest(head), ATimeout);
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
