#include "util/IdCodePage.h"

#include "util/IdGlobal.h"

// The text of this system is single-byte or UTF-8, where a byte search never starts inside a character.
constinit TTextPosFunction TextPosFunction = &BytePos;

// The 8-bit text of this system is taken as the bytes it is: no byte changes on the way through
// UTF-16 and back, so the page's bytes reach the link list as received.
std::string AnsiRoundTrip(std::string_view AText) {
  return std::string(AText);
}

// Each byte is the code unit of its value, so the way back gives every byte as it was.
std::u16string AnsiToUtf16(std::string_view AText) {
  std::u16string text(AText.size(), u'\0');
  for (std::size_t i = 0; i < AText.size(); ++i) text[i] = static_cast<unsigned char>(AText[i]);
  return text;
}

std::string Utf16ToAnsi(std::u16string_view AText) {
  std::string text(AText.size(), '\0');
  for (std::size_t i = 0; i < AText.size(); ++i) text[i] = AText[i] <= 0xFF ? static_cast<char>(AText[i]) : '?';
  return text;
}
