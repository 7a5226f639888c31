/*
 * Keeps the list's items and the bar's numbers, and passes each change to the view when one is
 * attached.
 */
#include "app/Controls.h"

#include <algorithm>

void TListBox::Append(std::string_view AItem) {
  items_.emplace_back(AItem);
  if (view_) view_->ShowAppendedItem(items_.back());
}

void TProgressBar::SetMin(std::int32_t AValue) {
  min_ = AValue;
  // The bound just set pushes the other: SetMin(150) on 0 .. 100 gives 150 .. 150, since
  // std::clamp in Changed needs Min <= Max.
  max_ = std::max(max_, min_);
  Changed();
}

void TProgressBar::SetMax(std::int32_t AValue) {
  max_ = AValue;
  min_ = std::min(min_, max_);
  Changed();
}

void TProgressBar::SetPosition(std::int32_t AValue) {
  position_ = AValue;
  Changed();
}

void TProgressBar::SetView(TProgressBarView* AView) {
  view_ = AView;
  Changed();
}

void TProgressBar::Changed() {
  position_ = std::clamp(position_, min_, max_);
  if (view_) view_->ShowProgress(min_, max_, position_);
}
