/*
 * Builds the byte strings a SOCKS client sends and turns the proxy's answers into a plain return
 * or a typed exception. Nothing here keeps state: the caller builds a message, exchanges it, and
 * passes the reply to the matching check before it sends the next one. The builders measure
 * variable fields before appending them, and the checks read replies at fixed offsets.
 */
#include "connection/IdSocksMessages.h"

#include <cassert>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

namespace IRS = IdResourceStrings;

namespace {

// A length that travels in one byte.
constexpr std::size_t MaxFieldLength = 255;
// What a SOCKS 4 proxy reads after the 8-byte head: the user id, the 4A host name and their zeros.
constexpr std::size_t MaxSocks4Tail = 256;

void AppendPort(std::string& VMessage, std::int32_t APort) {
  // Port 1080 is 0x0438 and goes out as the bytes 4 and 56. Only the low 16 bits travel, so 65537
  // would go out as port 1.
  VMessage += static_cast<char>((APort >> 8) & 0xFF);
  VMessage += static_cast<char>(APort & 0xFF);
}

// A field preceded by its length in one byte.
void AppendCounted(std::string& VMessage, std::string_view AField) {
  // The builders raise for longer fields before they get here; a size of 256 would wrap to a
  // length byte of 0.
  assert(AField.size() <= MaxFieldLength);
  VMessage += static_cast<char>(AField.size());
  VMessage += AField;
}

unsigned char ByteAt(std::string_view AMessage, std::size_t AIndex) {
  assert(AIndex < AMessage.size() && "a reply is checked only once it has arrived whole");
  // Where char is signed, a method byte of 255 or a name length of 200 would otherwise read as
  // negative.
  return static_cast<unsigned char>(AMessage[AIndex]);
}

[[noreturn]] void RaiseCredentialTooLong() {
  throw EIdSocksAuthError(std::string(IRS::RSSocksAuthError));
}

[[noreturn]] void RaiseAddressUnusable() {
  throw EIdSocksServerAddressError(std::string(IRS::RSSocksServerAddressError));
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

}  // namespace

std::string Socks4Request(bool AProxyResolves, const TIdAddressBytes& AAddress, std::string_view AUserId,
                          std::string_view AHost, std::int32_t APort) {
  if (AUserId.size() > MaxFieldLength) RaiseCredentialTooLong();
  // A user id of 3 bytes leaves room for a host name of 251: 3 + 1 + 251 + 1 = 256.
  if (AProxyResolves && AUserId.size() + 1 + AHost.size() + 1 > MaxSocks4Tail) RaiseAddressUnusable();
  // Braces make this the two bytes 4 and 1; parentheses would give four bytes of value 1.
  std::string request{4, 1};
  AppendPort(request, APort);
  const TIdAddressBytes address = AProxyResolves ? TIdAddressBytes{0, 0, 0, 1} : AAddress;
  request.append(reinterpret_cast<const char*>(address.data()), address.size());
  request += AUserId;
  request += '\0';
  if (AProxyResolves) {
    request += AHost;
    request += '\0';
  }
  return request;
}

void CheckSocks4Reply(std::string_view AReply) {
  if (ByteAt(AReply, 1) != 90) RaiseSocks4Refusal(ByteAt(AReply, 1));
}

std::string Socks5MethodOffer(bool ALogin) {
  // The method is chosen at run time, so without the cast the braces would reject it as a
  // narrowing conversion.
  return std::string{5, 1, static_cast<char>(ALogin ? 2 : 0)};
}

void CheckSocks5MethodReply(std::string_view AReply, bool ALogin) {
  // With ALogin true an answer of 0 is refused too, because the caller goes on to send the login.
  if (ByteAt(AReply, 1) != (ALogin ? 2 : 0)) throw EIdSocksAuthMethodError(std::string(IRS::RSSocksAuthMethodError));
}

std::string Socks5Login(std::string_view AUsername, std::string_view APassword) {
  if (AUsername.size() > MaxFieldLength || APassword.size() > MaxFieldLength) RaiseCredentialTooLong();
  std::string login{1};
  AppendCounted(login, AUsername);
  AppendCounted(login, APassword);
  return login;
}

void CheckSocks5LoginReply(std::string_view AReply) {
  if (ByteAt(AReply, 1) != 0) throw EIdSocksAuthError(std::string(IRS::RSSocksAuthError));
}

std::string Socks5ConnectRequest(std::string_view AHost, std::int32_t APort) {
  if (AHost.size() > MaxFieldLength) RaiseAddressUnusable();
  // The final 3 marks the address as a name, so even a dotted address travels as text.
  std::string request{5, 1, 0, 3};
  AppendCounted(request, AHost);
  AppendPort(request, APort);
  return request;
}

std::size_t Socks5ReplyRest(std::string_view AHead) {
  // The code comes before the type, so a refusal is reported as such whatever address type it
  // carries.
  if (ByteAt(AHead, 1) != 0) RaiseSocks5Refusal(ByteAt(AHead, 1));
  switch (ByteAt(AHead, 3)) {
    case 1:
      return 3 + 2;
    case 3:
      // A bound name of 11 bytes leaves 13 to read: the 11 characters and the port. Its length
      // byte was already in the head.
      return ByteAt(AHead, 4) + std::size_t{2};
    case 4:
      return 15 + 2;
    default:
      RaiseAddressUnusable();
  }
}
