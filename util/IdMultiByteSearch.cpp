#include "util/IdMultiByteSearch.h"

std::size_t MultiBytePos(std::string_view ASubStr, std::string_view AText, const TLeadByteTable& ALeadBytes) {
  if (ASubStr.empty()) return 0;
  for (std::size_t at = 0; at < AText.size() && AText.size() - at >= ASubStr.size();) {
    if (AText.compare(at, ASubStr.size(), ASubStr) == 0) return at + 1;
    // A lead byte takes the next byte with it; a lead byte at the very end stands alone.
    at += ALeadBytes[static_cast<unsigned char>(AText[at])] ? 2 : 1;
  }
  return 0;
}
