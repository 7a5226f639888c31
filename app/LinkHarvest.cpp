#include "app/LinkHarvest.h"

#include "app/LinkHarvestText.h"
#include "app/LinkScanner.h"
#include "util/IdCodePage.h"

std::int32_t LinkCount = 0;

void HarvestLinks(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress) {
  // Where the code page has double-byte characters or changes bytes, the page's anchors are those of
  // its converted text.
  if (!AnsiKeepsEveryByte()) return HarvestLinksInText(APage, ALinks, AProgress);
  TLinkScanner scanner(ALinks, AProgress);
  scanner.Finish(APage);
}
