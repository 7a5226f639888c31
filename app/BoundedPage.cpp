#include "app/BoundedPage.h"

#include "stack/IdException.h"
#include "util/IdSysUtils.h"

std::int64_t TBoundedPage::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount > 0) CheckSize(Position() + ACount);
  return TMemoryStream::Write(ABuffer, ACount);
}

void TBoundedPage::SetSize(std::int64_t ANewSize) {
  CheckSize(ANewSize);
  TMemoryStream::SetSize(ANewSize);
}

void TBoundedPage::CheckSize(std::int64_t ASize) const {
  if (ASize > maxBytes_) throw EIdException(Format("Out of memory: a page of more than %d bytes", {maxBytes_}));
}
