#include <windows.h>

#include <array>
#include <string>

#include "util/IdCodePage.h"
#include "util/IdGlobal.h"
#include "util/IdMultiByteSearch.h"

namespace {

// Converts with the ANSI code page; an empty result when the system refuses.
std::wstring ToWide(std::string_view AText) {
  const int size = static_cast<int>(AText.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, AText.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, AText.data(), size, wide.data(), length);
  return wide;
}

std::string FromWide(const std::wstring& AText) {
  const int size = static_cast<int>(AText.size());
  const int length = ::WideCharToMultiByte(CP_ACP, 0, AText.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) ::WideCharToMultiByte(CP_ACP, 0, AText.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// The lead bytes of the ANSI code page, read once at program start.
TLeadByteTable leadBytes{};

std::size_t AnsiTextPos(std::string_view ASubStr, std::string_view AText) {
  return MultiBytePos(ASubStr, AText, leadBytes);
}

// The plain byte search, unless the ANSI code page has lead bytes.
TTextPosFunction ChooseTextPos() {
  CPINFO info{};
  if (!::GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 2) return &BytePos;
  // LeadByte holds ranges as pairs of first and last byte, ended by a pair of zeros.
  for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte) leadBytes[byte] = true;
  }
  return &AnsiTextPos;
}

}  // namespace

TTextPosFunction TextPosFunction = ChooseTextPos();

std::string AnsiRoundTrip(std::string_view AText) {
  if (AText.empty()) return {};
  return FromWide(ToWide(AText));
}
