#include "util/IdMemoryAdvice.h"

// Large pages on Windows need a privilege that programs do not hold by default, and are then only
// given by an allocation of their own: the hint changes nothing here.
void AdviseLargeBuffer(void* AAddress, std::size_t ASize) {
  static_cast<void>(AAddress);
  static_cast<void>(ASize);
}
