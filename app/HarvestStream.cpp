#include "app/HarvestStream.h"

#include <new>
#include <string_view>

#include "stack/IdException.h"
#include "util/IdSysUtils.h"

std::int64_t THarvestStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  try {
    scanner_.Feed(std::string_view(static_cast<const char*>(ABuffer), static_cast<std::size_t>(ACount)));
  } catch (const std::bad_alloc&) {
    throw EIdException(
        Format("Out of memory: an anchor open for %d bytes", {static_cast<std::int64_t>(scanner_.HeldBytes())}));
  }
  size_ += ACount;
  return ACount;
}
