// The command line's harvest step, kept in one place: a page's body becomes items written through
// the output forms. Where the user's code page keeps every byte (checked once, when the step is
// made), the body is harvested as it arrives through a harvest stream, so it is never held whole and
// the items already written stay when the fetch fails later; elsewhere the whole body is held and
// harvested once it is complete. One step serves every page of a run, so a page costs no set-up.
#pragma once

#include <functional>
#include <optional>

#include "app/BoundedPage.h"
#include "app/Controls.h"
#include "app/HarvestStream.h"
#include "app/ItemOutput.h"
#include "util/IdStreams.h"

class THarvestStep {
 public:
  using TPageEvent = std::function<void(TItemOutput& AOutput)>;
  using TItemEvent = std::function<void()>;

  // ABeginPage runs once a page, before its first item: by then the response being read is the
  // page's last, whose address the items may be resolved against. ABeforeItem (may be empty) runs
  // before every item, which may be written while the body still arrives.
  THarvestStep(TPageEvent ABeginPage, TItemEvent ABeforeItem);

  // A page begins whose items go to AOutput; what a page that failed left unscanned is dropped.
  void Begin(TItemOutput& AOutput);
  // Where the body's bytes go: the same stream for every page.
  TStream& Body();
  // The body is complete: its last items are written. A held page whose scan finds no memory raises
  // EIdException "Out of memory: a page of N bytes".
  void Finish();

 private:
  // Hands the items on, the page begun before the first.
  class TPageItems : public TLinkList {
   public:
    TPageItems(TPageEvent ABeginPage, TItemEvent ABeforeItem)
        : beginPage_(std::move(ABeginPage)), beforeItem_(std::move(ABeforeItem)) {}
    void Begin(TItemOutput& AOutput) {
      output_ = &AOutput;
      begun_ = false;
    }
    void Append(std::string_view AItem) override;

   private:
    TPageEvent beginPage_;
    TItemEvent beforeItem_;
    TItemOutput* output_ = nullptr;
    bool begun_ = false;  // beginPage_ has run for this page
  };

  TPageItems items_;
  TProgressBar unshown_;  // the scan's indicator; the command line shows the download instead
  std::optional<THarvestStream> arriving_;
  TBoundedPage whole_{static_cast<std::int64_t>(THarvestStream::DefaultMaxHeldBytes())};
};
