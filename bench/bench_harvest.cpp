// The link scan over a large page against a plain memmem pass over the same bytes that only counts
// "<a href=". The scan should keep at least half that speed and hold no copy of the page: its peak
// memory stays under one and a half times the page.
//
//   bench_harvest [megabytes] [anchors]      (default: a 200 MB page with two million anchors)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Controls.h"
#include "app/LinkHarvest.h"

namespace {

// Counts what it is given instead of keeping it, so that the figures are the scan's own.
class TCountingLinks : public TLinkList {
 public:
  void Append(std::string AItem) override {
    ++Count;
    Bytes += AItem.size();
  }
  std::size_t Count = 0;
  std::size_t Bytes = 0;
};

// A page of list items and paragraphs in which the anchors come in a realistic mix: plain links,
// links with attributes that are cut off, quoted in either way, and local links without "http".
std::string MakePage(std::size_t ASize, std::size_t AAnchors) {
  static const char* const anchors[] = {
      "<li><a href=\"http://site.test/docs/page-%zu.html\">Page %zu</a></li>\n",
      "<li><a href=\"https://cdn.example.test/a/%zu\" class=\"nav\" title=\"Item\">Item</a></li>\n",
      "<a href='http://news.example.test/%zu' target=\"_blank\">News</a>\n",
      "<li><a href=\"/local/%zu.html\">Local</a></li>\n",
      "<a href=\"https://other.test/%zu/\" id=\"x%zu\">Other</a> ",
      "<a href=#top-%zu>Top</a>\n",
  };
  static const std::string_view filler =
      "<p class=\"text\">Lorem ipsum dolor sit amet, <em>consectetur</em> adipiscing elit; sed do eiusmod "
      "tempor incididunt ut labore et dolore magna aliqua. <span>Ut enim ad minim veniam.</span></p>\n";
  const std::size_t chunk = ASize / AAnchors;
  std::string page;
  page.reserve(ASize + chunk);
  char anchor[256];
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < AAnchors; ++i) {
    state = state * 1103515245u + 12345u;
    const int n = std::snprintf(anchor, sizeof anchor, anchors[(state >> 16) % std::size(anchors)], i, i);
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof anchor - 1);
    page.append(anchor, length);
    std::size_t pad = chunk > length ? chunk - length : 0;
    while (pad > 0) {
      const std::size_t take = std::min(pad, filler.size());
      page.append(filler.substr(0, take));
      pad -= take;
    }
  }
  return page;
}

double Seconds(std::chrono::steady_clock::duration ADuration) {
  return std::chrono::duration<double>(ADuration).count();
}

template <class Body>
double Timed(Body&& ABody) {
  const auto start = std::chrono::steady_clock::now();
  ABody();
  return Seconds(std::chrono::steady_clock::now() - start);
}

std::size_t CountAnchorsWithMemmem(std::string_view APage) {
  static constexpr char anchor[] = "<a href=";
  std::size_t count = 0;
  const char* at = APage.data();
  const char* const end = APage.data() + APage.size();
  while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), anchor, sizeof anchor - 1)) {
    ++count;
    at = static_cast<const char*>(hit) + sizeof anchor - 1;
  }
  return count;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t anchorCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2'000'000;
  if (megabytes == 0 || anchorCount == 0) {
    std::fprintf(stderr, "usage: bench_harvest [megabytes] [anchors]\n");
    return 2;
  }
  const std::string page = MakePage(megabytes * 1'000'000, anchorCount);
  const double pageMegabytes = static_cast<double>(page.size()) / (1024.0 * 1024.0);
  // The two passes take turns, so that a busy moment of the machine slows both alike; the best
  // time of each counts.
  constexpr int runs = 7;
  std::size_t counted = 0;
  TCountingLinks links;
  TProgressBar bar;
  std::int32_t anchorsMet = 0;
  double memmemSeconds = 1e300, harvestSeconds = 1e300;
  for (int i = 0; i < runs; ++i) {
    memmemSeconds = std::min(memmemSeconds, Timed([&] { counted = CountAnchorsWithMemmem(page); }));
    links = TCountingLinks();
    bar.SetPosition(0);
    const std::int32_t before = LinkCount;
    harvestSeconds = std::min(harvestSeconds, Timed([&] { HarvestLinks(page, links, bar); }));
    anchorsMet = LinkCount - before;
  }

  const double memmemSpeed = pageMegabytes / memmemSeconds;
  const double harvestSpeed = pageMegabytes / harvestSeconds;
  const double peak = PeakMegabytes();
  std::printf("page        %9.1f MiB, %zu anchors (memmem) / %d (harvest), %zu items, %zu item bytes\n", pageMegabytes,
              counted, anchorsMet, links.Count, links.Bytes);
  std::printf("memmem      %9.1f MiB/s  (%.3f s, best of %d)\n", memmemSpeed, memmemSeconds, runs);
  std::printf("HarvestLinks%9.1f MiB/s  (%.3f s, best of %d)  = %.2f of memmem (target >= 0.50)\n", harvestSpeed,
              harvestSeconds, runs, harvestSpeed / memmemSpeed);
  std::printf("peak memory %9.1f MiB     = %.2f of the page (target < 1.50)\n", peak, peak / pageMegabytes);
  const bool met =
      harvestSpeed >= memmemSpeed / 2 && peak < 1.5 * pageMegabytes && counted == static_cast<std::size_t>(anchorsMet);
  return met ? 0 : 1;
}
