#include "app/LinkHarvest.h"

#include "app/LinkScanner.h"

std::int32_t LinkCount = 0;

void HarvestLinks(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress) {
  TLinkScanner scanner(ALinks, AProgress);
  scanner.Finish(APage);
}
