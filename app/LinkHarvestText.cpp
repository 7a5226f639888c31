#include "app/LinkHarvestText.h"

#include <cstdint>
#include <string>
#include <vector>

#include "util/IdCodePage.h"
#include "util/IdStringList.h"

namespace {

constexpr std::size_t None = std::u16string_view::npos;

// The first occurrence of one pattern at or after a start that only moves forward. The answer for
// an earlier start stays right while it lies at or after the new one, so the text is read about once
// per pattern however the items of neighbouring anchors overlap.
class TNextOccurrence {
 public:
  TNextOccurrence(std::u16string_view AText, std::u16string APattern) : text_(AText), pattern_(std::move(APattern)) {}

  std::size_t From(std::size_t AStart) {
    if (!searched_ || (found_ != None && found_ < AStart)) {
      found_ = text_.find(pattern_, AStart);
      searched_ = true;
    }
    return found_;
  }
  // The first occurrence from AStart that ends at or before AEnd, or None.
  std::size_t Within(std::size_t AStart, std::size_t AEnd) {
    const std::size_t found = From(AStart);
    return found != None && found + pattern_.size() <= AEnd ? found : None;
  }

 private:
  std::u16string_view text_;
  std::u16string pattern_;
  bool searched_ = false;
  std::size_t found_ = None;
};

std::int32_t Incremented(std::int32_t AValue) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(AValue) + 1u);
}

}  // namespace

void HarvestLinksInText(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress) {
  TStringList CutKeywords;
  CutKeywords.Add("class");
  CutKeywords.Add("id=\"");
  CutKeywords.Add("target");
  CutKeywords.Add("title");

  // S, the text of the scan, is the converted page from `start` on; `start` only moves forward.
  const std::u16string text = AnsiToUtf16(APage);
  const std::u16string anchor = u"<a href=";
  TNextOccurrence anchors(text, anchor);
  TNextOccurrence closers(text, u">");
  TNextOccurrence https(text, u"http");
  std::vector<TNextOccurrence> cuts;
  for (const std::string& keyword : CutKeywords.Lines()) cuts.emplace_back(text, AnsiToUtf16(keyword));

  std::size_t start = 0;
  for (;;) {
    const std::size_t found = anchors.From(start);
    if (found == None) break;
    LinkCount = Incremented(LinkCount);
    AProgress.SetMax(LinkCount);
    start = found + anchor.size();  // S now begins after the "=" of "<a href="

    // The item runs from the front of S to the next ">"; without one it is empty.
    const std::size_t closer = closers.From(start);
    if (closer == None || https.Within(start, closer) == None) continue;
    // Each keyword in list order cuts the item as the keywords before it left it.
    std::size_t end = closer;
    for (TNextOccurrence& cut : cuts) {
      const std::size_t keyword = cut.Within(start, end);
      if (keyword != None) end = keyword;
    }
    ALinks.Append(Utf16ToAnsi(std::u16string_view(text).substr(start, end - start)));
    AProgress.SetPosition(Incremented(AProgress.Position()));
  }
}
