// Text in the user's 8-bit code page and UTF-16: the conversions the link scan makes. Each platform
// folder supplies them.
#pragma once

#include <string>
#include <string_view>

// AText converted from the user's 8-bit code page to UTF-16 and back. Where that code page maps every
// byte to one UTF-16 code unit and back to itself, this is AText unchanged, and a scan of the bytes
// finds what a scan of the UTF-16 text would.
std::string AnsiRoundTrip(std::string_view AText);

// AText, in the user's 8-bit code page, as UTF-16.
std::u16string AnsiToUtf16(std::string_view AText);
// AText as 8-bit text in the user's code page; what that code page cannot show becomes its default
// character.
std::string Utf16ToAnsi(std::u16string_view AText);

// Bytes the user's 8-bit code page carries through UTF-16 unchanged, each alone and all 256 in a row:
// then no byte is a lead byte, and a scan of the bytes finds what a scan of the converted text would.
// Asked once; the answer holds for the process.
bool AnsiKeepsEveryByte();
