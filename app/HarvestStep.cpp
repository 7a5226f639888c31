/*
 * Turns a page's bytes into items by one of two paths fixed at construction: arriving_ scans
 * during the writes, whole_ waits for Finish. Begin must precede a page's first write, as it sets
 * the output both paths append to.
 */
#include "app/HarvestStep.h"

#include <new>

#include "app/LinkHarvest.h"
#include "stack/IdException.h"
#include "util/IdCodePage.h"
#include "util/IdSysUtils.h"

void THarvestStep::TPageItems::Append(std::string_view AItem) {
  // A page with three items runs beginPage_ once; a page with none never runs it.
  if (!begun_) {
    begun_ = true;
    beginPage_(*output_);
  }
  if (beforeItem_) beforeItem_();
  output_->Append(AItem);
}

THarvestStep::THarvestStep(TPageEvent ABeginPage, TItemEvent ABeforeItem)
    : items_(std::move(ABeginPage), std::move(ABeforeItem)) {
  if (AnsiKeepsEveryByte()) arriving_.emplace(items_, unshown_);
}

void THarvestStep::Begin(TItemOutput& AOutput) {
  items_.Begin(AOutput);
  // Reset in place, because arriving_ was constructed with this same object.
  unshown_ = TProgressBar();
  if (arriving_) {
    arriving_->Restart();
  } else {
    whole_.Clear();
  }
}

TStream& THarvestStep::Body() {
  if (arriving_) return *arriving_;
  return whole_;
}

void THarvestStep::Finish() {
  if (arriving_) {
    arriving_->Finish();
  } else {
    try {
      HarvestLinks(whole_.Bytes(), items_, unshown_);
    } catch (const std::bad_alloc&) {
      // The converted text is larger than the page, which a 32-bit program's room may just hold.
      throw EIdException(Format("Out of memory: a page of %d bytes", {whole_.Size()}));
    }
  }
}
