#include "app/HarvestStream.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>

#include "stack/IdException.h"
#include "util/IdMemorySize.h"
#include "util/IdSysUtils.h"

THarvestStream::THarvestStream(TLinkList& ALinks, TProgressIndicator& AProgress, std::size_t AMaxHeldBytes)
    : scanner_(ALinks, AProgress) {
  scanner_.MaxHeldBytes = AMaxHeldBytes;
}

std::size_t THarvestStream::DefaultMaxHeldBytes() {
  // Asked once: the machine's memory does not change while the program runs, and asking is a system
  // call (a walk over the block devices on Linux) that every page of a long run would pay again.
  static const std::size_t bound = [] {
    const std::uint64_t quarter = PhysicalMemoryBytes() / 4;
    if (quarter == 0) return std::numeric_limits<std::size_t>::max();  // unknown: the allocator decides
    return static_cast<std::size_t>(std::min<std::uint64_t>(quarter, std::numeric_limits<std::size_t>::max()));
  }();
  return bound;
}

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
