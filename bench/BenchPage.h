// The HTML of the anchor benchmarks: paragraphs full of tags that begin like an anchor ("<a name=",
// "<abbr", "<area", "<a  href", "<a class=") and, spread evenly, anchors of a realistic mix: plain links,
// links with attributes that are cut off, quoted in either way, and local links without "http".
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline constexpr std::string_view BenchFiller =
    "<p class=\"text\">Lorem ipsum <a name=\"s1\">dolor</a> sit amet, <abbr title=\"c\">consectetur</abbr> "
    "adipiscing elit; <area shape=\"rect\" href=\"/map\"> sed do <a  href=\"x\">eiusmod</a> tempor <a "
    "class=\"k\">incididunt</a> ut labore et <em>dolore</em> magna aliqua.</p>\n";

// About ASize bytes of filler with AAnchors anchors (none: the filler alone).
inline std::string MakeBenchPage(std::size_t ASize, std::size_t AAnchors) {
  static const char* const anchors[] = {
      "<li><a href=\"http://site.test/docs/page-%zu.html\">Page %zu</a></li>\n",
      "<li><a href=\"https://cdn.example.test/a/%zu\" class=\"nav\" title=\"Item\">Item</a></li>\n",
      "<a href='http://news.example.test/%zu' target=\"_blank\">News</a>\n",
      "<li><a href=\"/local/%zu.html\">Local</a></li>\n",
      "<a href=\"https://other.test/%zu/\" id=\"x%zu\">Other</a> ",
      "<a href=#top-%zu>Top</a>\n",
  };
  std::string page;
  page.reserve(ASize + 256);
  const std::size_t chunk = AAnchors == 0 ? ASize : ASize / AAnchors;
  char anchor[256];
  std::uint32_t state = 12345;
  while (page.size() < ASize) {
    std::size_t length = 0;
    if (AAnchors > 0) {
      state = state * 1103515245u + 12345u;
      const std::size_t i = page.size() / chunk;
      const int n = std::snprintf(anchor, sizeof anchor, anchors[(state >> 16) % std::size(anchors)], i, i);
      length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof anchor - 1);
      page.append(anchor, length);
    }
    for (std::size_t pad = chunk > length ? chunk - length : 0; pad > 0;) {
      const std::size_t take = std::min(pad, BenchFiller.size());
      page.append(BenchFiller.substr(0, take));
      pad -= take;
    }
  }
  return page;
}
