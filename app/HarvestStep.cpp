#include "app/HarvestStep.h"

#include "app/LinkHarvest.h"
#include "util/IdCodePage.h"

void THarvestStep::TPageItems::Append(std::string_view AItem) {
  if (beginPage_) {
    beginPage_();
    beginPage_ = nullptr;
  }
  if (beforeItem_) beforeItem_();
  output_.Append(AItem);
}

THarvestStep::THarvestStep(TItemOutput& AOutput, std::function<void()> ABeginPage, std::function<void()> ABeforeItem)
    : items_(AOutput, std::move(ABeginPage), std::move(ABeforeItem)) {
  if (AnsiKeepsEveryByte()) arriving_.emplace(items_, unshown_);
}

TStream& THarvestStep::Body() {
  if (arriving_) return *arriving_;
  return whole_;
}

void THarvestStep::Finish() {
  if (arriving_) {
    arriving_->Finish();
  } else {
    HarvestLinks(whole_.Bytes(), items_, unshown_);
  }
}
