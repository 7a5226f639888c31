#include "app/LinkHarvest.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "util/IdByteSearch.h"
#include "util/IdCodePage.h"
#include "util/IdStringList.h"

std::int32_t LinkCount = 0;

namespace {

constexpr std::size_t None = std::string_view::npos;

// Finds one pattern in the page for a scan that only moves forward. Items of neighbouring anchors
// overlap (an item runs to the next ">", past any anchors before it), so the finder remembers what
// it has searched and never reads the same bytes twice: the whole scan stays linear in the page.
class TForwardFinder {
 public:
  TForwardFinder(std::string_view APage, std::string_view APattern) : page_(APage), pattern_(APattern) {
    assert(!APattern.empty());
  }

  // The first occurrence that starts at or after AFrom and ends at or before ATo, or None.
  // AFrom never decreases from one call to the next.
  std::size_t Find(std::size_t AFrom, std::size_t ATo) {
    assert(AFrom >= from_ && AFrom <= ATo && ATo <= page_.size());
    if (found_ != None && found_ >= AFrom) return found_ + pattern_.size() <= ATo ? found_ : None;
    std::size_t start = AFrom;
    if (found_ == None && to_ > AFrom) {
      // Nothing lies wholly inside [from_, to_); only a match that crosses to_ or lies after it can.
      if (ATo <= to_) return None;
      start = std::max(AFrom, to_ - std::min(to_, pattern_.size() - 1));
    }
    from_ = AFrom;
    to_ = ATo;
    found_ = FindBytes(page_.substr(0, ATo), pattern_, start);
    return found_;
  }

 private:
  std::string_view page_;
  std::string_view pattern_;
  // What is known: found_ is the first occurrence at or after from_, or None when no occurrence
  // lies wholly inside [from_, to_).
  std::size_t from_ = 0;
  std::size_t to_ = 0;
  std::size_t found_ = None;
};

// The counters are signed 32-bit values that wrap rather than overflow.
std::int32_t Incremented(std::int32_t AValue) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(AValue) + 1u);
}

}  // namespace

void HarvestLinks(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress) {
  TStringList CutKeywords;
  CutKeywords.Add("class");
  CutKeywords.Add("id=\"");
  CutKeywords.Add("target");
  CutKeywords.Add("title");

  // The text S of the scan is a suffix of the page: S begins at `start`, which only moves forward.
  constexpr std::string_view anchor = "<a href=";
  TForwardFinder anchors(APage, anchor);
  TForwardFinder closers(APage, ">");
  TForwardFinder https(APage, "http");
  std::vector<TForwardFinder> cuts;
  cuts.reserve(static_cast<std::size_t>(CutKeywords.Count()));
  for (const std::string& keyword : CutKeywords.Lines()) cuts.emplace_back(APage, keyword);

  std::size_t start = 0;
  for (;;) {
    const std::size_t found = anchors.Find(start, APage.size());
    if (found == None) break;
    LinkCount = Incremented(LinkCount);
    AProgress.SetMax(LinkCount);
    start = found + anchor.size();  // S now begins after the "=" of "<a href="

    // The item runs from the front of S to the next ">"; without one it is empty.
    const std::size_t closer = closers.Find(start, APage.size());
    if (closer == None || https.Find(start, closer) == None) continue;
    // Each keyword in list order cuts the item as the keywords before it left it.
    std::size_t end = closer;
    for (TForwardFinder& cut : cuts) {
      const std::size_t keyword = cut.Find(start, end);
      if (keyword != None) end = keyword;
    }
    ALinks.Append(AnsiRoundTrip(APage.substr(start, end - start)));
    AProgress.SetPosition(Incremented(AProgress.Position()));
  }
}
