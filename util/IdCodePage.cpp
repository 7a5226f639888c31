/*
 * Checks that the code page round trip alters no byte, alone or beside its neighbours, and caches
 * the answer.
 */
#include "util/IdCodePage.h"

namespace {

bool EveryByteComesBack() {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    if (AnsiRoundTrip(one) != one) return false;
    all += one;
  }
  return AnsiRoundTrip(all) == all;
}

}  // namespace

bool AnsiKeepsEveryByte() {
  static const bool keeps = EveryByteComesBack();
  return keeps;
}
