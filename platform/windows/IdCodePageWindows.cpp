#include <windows.h>

#include <array>
#include <string>

#include "util/IdCodePage.h"
#include "util/IdGlobal.h"
#include "util/IdMultiByteSearch.h"

namespace {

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

// A 32-bit program's strings are shorter than 2 GiB, so their lengths fit the int of the system calls.
std::u16string AnsiToUtf16(std::string_view AText) {
  if (AText.empty()) return {};
  const int size = static_cast<int>(AText.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, AText.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, AText.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

std::string Utf16ToAnsi(std::u16string_view AText) {
  if (AText.empty()) return {};
  const std::wstring wide(AText.begin(), AText.end());
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string AnsiRoundTrip(std::string_view AText) {
  return Utf16ToAnsi(AnsiToUtf16(AText));
}
