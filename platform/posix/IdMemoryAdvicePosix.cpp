#include "util/IdMemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseLargeBuffer(void* AAddress, std::size_t ASize) {
#ifdef MADV_HUGEPAGE
  // madvise takes page-aligned ranges; only the 2 MiB-aligned interior can become huge pages anyway.
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(AAddress);
  const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = (start + ASize) & ~(hugePage - 1);
  if (last <= first) return;
  // A refusal (no huge pages configured, "never" mode) leaves the block as it was: nothing to do.
  static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
#else
  static_cast<void>(AAddress);
  static_cast<void>(ASize);
#endif
}
