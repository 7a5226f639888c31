// Arbitrary bytes as a page: the scan must agree with the plain form of the rules, which removes the
// front of the text for each anchor and searches the item afresh, on every item, on the number of
// anchors met and on the progress values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/LinkHarvest.h"

namespace {

class TLinks : public TLinkList {
 public:
  void Append(std::string AItem) override { Items.push_back(std::move(AItem)); }
  std::vector<std::string> Items;
};

struct TExpected {
  std::int32_t Anchors = 0;
  std::vector<std::string> Items;
};

// The rules as written, copying the text at every step.
TExpected PlainHarvest(std::string S) {
  TExpected expected;
  for (std::size_t p = S.find("<a href="); p != std::string::npos; p = S.find("<a href=")) {
    ++expected.Anchors;
    S.erase(0, p + 8);
    const std::size_t q = S.find('>');
    std::string item = q == std::string::npos ? std::string() : S.substr(0, q);
    if (item.find("http") == std::string::npos) continue;
    for (const char* keyword : {"class", "id=\"", "target", "title"}) {
      const std::size_t k = item.find(keyword);
      if (k != std::string::npos) item.erase(k);
    }
    expected.Items.push_back(item);
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string page(reinterpret_cast<const char*>(AData), ASize);
  const TExpected expected = PlainHarvest(page);
  LinkCount = 3;
  TLinks links;
  TProgressBar progress;
  HarvestLinks(page, links, progress);
  if (LinkCount != 3 + expected.Anchors) std::abort();
  if (links.Items != expected.Items) std::abort();
  if (expected.Anchors > 0 && progress.Max() != LinkCount) std::abort();
  if (progress.Position() != static_cast<std::int32_t>(links.Items.size())) std::abort();
  // Every item is a piece of the page, taken after an anchor, that held "http" before it was cut.
  for (const std::string& item : links.Items) {
    if (item.find('>') != std::string::npos || page.find("<a href=" + item) == std::string::npos) std::abort();
  }
  return 0;
}
