// Text in the user's 8-bit code page as it comes back from a round trip through UTF-16: the one
// conversion the link scan makes. Each platform folder supplies it.
#pragma once

#include <string>
#include <string_view>

// AText converted from the user's 8-bit code page to UTF-16 and back. Where that code page maps every
// byte to one UTF-16 code unit and back to itself, this is AText unchanged, and a scan of the bytes
// finds what a scan of the UTF-16 text would.
std::string AnsiRoundTrip(std::string_view AText);
