// Arbitrary bytes as a page: the scan, of the whole page and in pieces, must agree with the plain form
// of the rules on every item, on the number of anchors met and on the progress values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/LinkHarvest.h"
#include "app/LinkScanner.h"
#include "tests/support/PlainHarvest.h"

namespace {

class TLinks : public TLinkList {
 public:
  void Append(std::string_view AItem) override { Items.emplace_back(AItem); }
  std::vector<std::string> Items;
};

struct TOutcome {
  std::vector<std::string> Items;
  std::int32_t Anchors = 0;
  std::int32_t Max = 0;
  std::int32_t Position = 0;
  bool operator==(const TOutcome&) const = default;
};

// The outcome of one scan by ARun, LinkCount starting at 3.
template <class Run>
TOutcome Outcome(Run&& ARun) {
  LinkCount = 3;
  TLinks links;
  TProgressBar progress;
  ARun(links, progress);
  return {std::move(links.Items), LinkCount - 3, progress.Max(), progress.Position()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string_view page(reinterpret_cast<const char*>(AData), ASize);
  const TOutcome expected =
      Outcome([&](TLinks& ALinks, TProgressBar& AProgress) { PlainHarvestLinks(page, ALinks, AProgress); });
  const TOutcome whole =
      Outcome([&](TLinks& ALinks, TProgressBar& AProgress) { HarvestLinks(page, ALinks, AProgress); });
  if (!(whole == expected)) std::abort();
  // The same page in pieces of a size its first byte chooses.
  const std::size_t piece = ASize == 0 ? 1 : 1 + AData[0] % 64;
  const TOutcome pieces = Outcome([&](TLinks& ALinks, TProgressBar& AProgress) {
    TLinkScanner scanner(ALinks, AProgress);
    for (std::size_t at = 0; at < ASize; at += piece) scanner.Feed(page.substr(at, piece));
    scanner.Finish();
  });
  if (!(pieces == expected)) std::abort();
  // Every item is a piece of the page, taken after an anchor, that held "http" before it was cut.
  for (const std::string& item : whole.Items) {
    if (item.find('>') != std::string::npos || page.find("<a href=" + item) == std::string::npos) std::abort();
  }
  return 0;
}
