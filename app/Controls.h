// The window's controls as the program's logic sees them, free of any toolkit: a list box of 8-bit
// strings and a progress bar that holds its position within its range. A toolkit view, when one is
// attached, shows each change; tests and the command line use the controls without one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/LinkHarvest.h"

class TListBoxView {
 public:
  virtual ~TListBoxView() = default;
  virtual void ShowAppendedItem(std::string_view AItem) = 0;
};

class TProgressBarView {
 public:
  virtual ~TProgressBarView() = default;
  virtual void ShowProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition) = 0;
};

// A list box whose items are kept byte for byte; only the view decides how to display them.
class TListBox : public TLinkList {
 public:
  void Append(std::string_view AItem) override;
  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  void SetView(TListBoxView* AView) { view_ = AView; }

 private:
  std::vector<std::string> items_;
  TListBoxView* view_ = nullptr;
};

// A horizontal progress bar: Position is held within Min .. Max, also when the range changes.
class TProgressBar : public TProgressIndicator {
 public:
  std::int32_t Min() const { return min_; }
  void SetMin(std::int32_t AValue);
  std::int32_t Max() const override { return max_; }
  void SetMax(std::int32_t AValue) override;
  std::int32_t Position() const override { return position_; }
  void SetPosition(std::int32_t AValue) override;
  void SetView(TProgressBarView* AView);

 private:
  void Changed();
  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
  TProgressBarView* view_ = nullptr;
};
