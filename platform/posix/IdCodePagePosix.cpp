#include "util/IdCodePage.h"

// The 8-bit text of this system is taken as the bytes it is: no byte changes on the way through
// UTF-16 and back, so the page's bytes reach the link list as received.
std::string AnsiRoundTrip(std::string_view AText) {
  return std::string(AText);
}
