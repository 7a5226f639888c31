/*
 * Adds the checks and address handling that need no platform code to the raw socket calls a
 * platform class overrides. A failed call's code goes from QueryLastError into LastErrorCode, then
 * is either tolerated or raised with its text. Address text is split in one place, which both the
 * strict IPv4 test and the lenient conversion to bytes build on.
 */
#include "stack/IdStack.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdGlobal.h"
#include "util/IdSysUtils.h"

constinit TIdStack* GlobalStack = nullptr;
constinit TIdServeFileProc ServeFileHook = nullptr;

std::unique_ptr<TIdStack> TIdStack::MakeStack() {
  assert(GlobalStackClass != nullptr && "the platform folder sets the stack class");
  return GlobalStackClass();
}

std::string TIdStack::DescribeSocketError(std::int32_t AErrorCode) {
  return Format(IdResourceStrings::RSStackError, {AErrorCode, IdResourceStrings::SocketErrorText(AErrorCode)});
}

bool TIdStack::CheckSocketResult(std::int32_t AResult, std::initializer_list<std::int32_t> AIgnore) {
  if (AResult != Id_SOCKET_ERROR) return false;
  // Read before anything else, since a further socket call could replace the thread's last error.
  // The code is stored even when the caller ignores it.
  const std::int32_t code = QueryLastError();
  LastErrorCode = code;
  if (std::find(AIgnore.begin(), AIgnore.end(), code) != AIgnore.end()) return true;
  RaiseForError(code);
}

void TIdStack::RaiseForError(std::int32_t AErrorCode) {
  throw EIdSocketError::CreateWithCode(AErrorCode, DescribeSocketError(AErrorCode));
}

TIdStackSocketHandle TIdStack::AllocateSocketHandle(std::int32_t ASocketType, std::int32_t AProtocol) {
  const TIdStackSocketHandle socket = OpenSocket(Id_PF_INET, ASocketType, AProtocol);
  // This failure bypasses CheckSocketResult, so LastErrorCode keeps its earlier value.
  if (socket == Id_INVALID_SOCKET) throw EIdInvalidSocket(std::string(IdResourceStrings::RSCannotAllocateSocket));
  return socket;
}

std::string TIdStack::ResolveToAddress(std::string_view AHost) {
  if (SameText(AHost, "LOCALHOST")) return "127.0.0.1";
  if (IsIPv4Text(AHost)) return std::string(AHost);
  return HostToAddress(AHost);
}

std::array<std::string, 4> TIdStack::SplitDottedParts(std::string_view AText) {
  std::string work(AText);
  std::array<std::string, 4> parts;
  for (std::size_t i = 0; i < 3; ++i) parts[i] = SplitOff(work, ".");
  // Extra dots stay in the last part: "1.2.3.4.5" leaves "4.5", which is no integer, so IsIPv4Text
  // refuses it.
  parts[3] = std::move(work);
  return parts;
}

bool TIdStack::IsIPv4Text(std::string_view AText) {
  const std::array<std::string, 4> parts = SplitDottedParts(AText);
  return std::all_of(parts.begin(), parts.end(), [](const std::string& APart) {
    const auto value = TryStrToInt(APart);
    return value && *value >= 0 && *value <= 255;
  });
}

std::uint32_t TIdStack::ParseAddress(std::string_view AText) {
  TIdAddressBytes bytes{};
  TextToAddressBytes(AText, bytes);
  // The bytes keep their memory order, so the value is in network order on any host.
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

std::string TIdStack::PrimaryLocalAddress() {
  const TStringList& list = LocalAddressList();
  return list.Count() > 0 ? list[0] : std::string();
}

TStringList& TIdStack::LocalAddressList() {
  RefreshLocalAddresses();
  // RefreshLocalAddresses must leave AddressCache set, as it is dereferenced here.
  return *AddressCache;
}

std::string TIdStack::AddressBytesToText(const TIdAddressBytes& AAddress) {
  std::string text;
  for (std::uint8_t byte : AAddress) {
    // Empty only before the first byte, because even a zero byte adds a digit.
    if (!text.empty()) text += '.';
    text += std::to_string(byte);
  }
  return text;
}

void TIdStack::TextToAddressBytes(std::string_view AText, TIdAddressBytes& VAddress) {
  const std::array<std::string, 4> parts = SplitDottedParts(AText);
  // Parts convert in turn, so "1.2.x.4" has already overwritten the first two bytes when it
  // raises.
  for (std::size_t i = 0; i < parts.size(); ++i) VAddress[i] = static_cast<std::uint8_t>(StrToInt(parts[i]));
}
