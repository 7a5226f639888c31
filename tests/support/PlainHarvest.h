// The link scan as its rules are written, for tests to compare the fast scans with: the front of the
// text is removed for each anchor and every item is searched afresh, copying the text at every step.
// It counts anchors in LinkCount and calls the link list and the progress indicator as the scan must.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/LinkHarvest.h"

inline void PlainHarvestLinks(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress) {
  std::string S(APage);
  for (std::size_t p = S.find("<a href="); p != std::string::npos; p = S.find("<a href=")) {
    LinkCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(LinkCount) + 1u);
    AProgress.SetMax(LinkCount);
    S.erase(0, p + 8);
    const std::size_t q = S.find('>');
    std::string item = q == std::string::npos ? std::string() : S.substr(0, q);
    if (item.find("http") == std::string::npos) continue;
    for (const char* keyword : {"class", "id=\"", "target", "title"}) {
      const std::size_t k = item.find(keyword);
      if (k != std::string::npos) item.erase(k);
    }
    ALinks.Append(item);
    AProgress.SetPosition(static_cast<std::int32_t>(static_cast<std::uint32_t>(AProgress.Position()) + 1u));
  }
}
