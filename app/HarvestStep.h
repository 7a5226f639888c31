// The command line's harvest step, kept in one place: a page's body becomes items written through
// the output forms. Where the user's code page keeps every byte (checked once, before the first
// page), the body is harvested as it arrives through a harvest stream, so it is never held whole and
// the items already written stay when the fetch fails later; elsewhere the whole body is held and
// harvested once it is complete.
#pragma once

#include <functional>
#include <optional>

#include "app/Controls.h"
#include "app/HarvestStream.h"
#include "app/ItemOutput.h"
#include "util/IdStreams.h"

class THarvestStep {
 public:
  // ABeginPage runs once, before the page's first item: by then the response being read is the page's
  // last, whose address the items may be resolved against. ABeforeItem (may be empty) runs before
  // every item, which may be written while the body still arrives.
  THarvestStep(TItemOutput& AOutput, std::function<void()> ABeginPage, std::function<void()> ABeforeItem);

  // Where the body's bytes go.
  TStream& Body();
  // The body is complete: its last items are written.
  void Finish();

 private:
  // Hands the items on, the page begun before the first.
  class TPageItems : public TLinkList {
   public:
    TPageItems(TItemOutput& AOutput, std::function<void()> ABeginPage, std::function<void()> ABeforeItem)
        : output_(AOutput), beginPage_(std::move(ABeginPage)), beforeItem_(std::move(ABeforeItem)) {}
    void Append(std::string_view AItem) override;

   private:
    TItemOutput& output_;
    std::function<void()> beginPage_;  // emptied once run
    std::function<void()> beforeItem_;
  };

  TPageItems items_;
  TProgressBar unshown_;  // the scan's indicator; the command line shows the download instead
  std::optional<THarvestStream> arriving_;
  TMemoryStream whole_;
};
