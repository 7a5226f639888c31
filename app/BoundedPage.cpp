/*
 * Both ways of growing the stream pass CheckSize before the base class allocates, and both turn a
 * failed allocation into the same EIdException.
 */
#include "app/BoundedPage.h"

#include <new>

#include "stack/IdException.h"
#include "util/IdSysUtils.h"

std::int64_t TBoundedPage::Write(const void* ABuffer, std::int64_t ACount) {
  // The end of the write counts: at position 90 under a bound of 100, 20 bytes reach 110 and
  // raise.
  if (ACount > 0) CheckSize(Position() + ACount);
  try {
    return TMemoryStream::Write(ABuffer, ACount);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(Size());
  }
}

void TBoundedPage::SetSize(std::int64_t ANewSize) {
  CheckSize(ANewSize);
  try {
    TMemoryStream::SetSize(ANewSize);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(Size());
  }
}

void TBoundedPage::CheckSize(std::int64_t ASize) const {
  if (ASize > maxBytes_) RaiseOutOfMemory(maxBytes_);
}

void TBoundedPage::RaiseOutOfMemory(std::int64_t ABytes) {
  throw EIdException(Format("Out of memory: a page of more than %d bytes", {ABytes}));
}
