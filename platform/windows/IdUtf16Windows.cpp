// The UTF-16 conversions of util/IdCodePage.h through the ANSI code page of the system. A 32-bit
// program's strings are shorter than 2 GiB, so their lengths fit the int of the system calls.
#include <windows.h>

#include "util/IdCodePage.h"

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
