// A link list and progress indicator in one, which records every call in order ("max 3", "item x",
// "pos 2"), so that two scans can be compared call for call. Position is held within 0 .. Max as the
// window's progress bar holds it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app/LinkHarvest.h"

class THarvestRecorder : public TLinkList, public TProgressIndicator {
 public:
  void Append(std::string_view AItem) override { Calls.push_back("item " + std::string(AItem)); }
  std::int32_t Max() const override { return max_; }
  void SetMax(std::int32_t AValue) override {
    max_ = AValue;
    position_ = std::clamp(position_, 0, std::max(max_, 0));
    Calls.push_back("max " + std::to_string(AValue));
  }
  std::int32_t Position() const override { return position_; }
  void SetPosition(std::int32_t AValue) override {
    position_ = std::clamp(AValue, 0, std::max(max_, 0));
    Calls.push_back("pos " + std::to_string(AValue));
  }
  std::vector<std::string> Calls;

 private:
  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
};
