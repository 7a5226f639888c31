// The link scan over pages in memory, timed against a memchr pass for a byte that is absent, over the
// same bytes in the same run, so that the ratios hold on any machine. Two pages:
//   text     paragraphs full of tags that begin like an anchor ("<a name=", "<abbr", "<area", "<a  href")
//            and no anchor at all: the candidate filter alone;
//   anchors  the same text with two million anchors of a realistic mix: the items themselves.
// Each page is scanned whole (HarvestLinks) and in 64 KiB pieces (TLinkScanner), whose items must be
// the same. Each ratio (memchr time / scan time) is the median of paired runs.
//
//   bench_harvest [megabytes] [anchors]      (default: 200 MB pages, two million anchors)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/Controls.h"
#include "app/LinkHarvest.h"
#include "app/LinkScanner.h"
#include "bench/BenchPage.h"

namespace {

// Counts what it is given and sums a little of each, so that the figures are the scan's own and two scans can
// be compared.
class TCountingLinks : public TLinkList {
 public:
  void Append(std::string_view AItem) override {
    ++Count;
    // Cheap, so that the figures stay the scan's: the length and the bytes at both ends.
    if (!AItem.empty())
      Sum = Sum * 1'000'003 + static_cast<unsigned char>(AItem.front()) * 7u + static_cast<unsigned char>(AItem.back());
    Sum = Sum * 31 + AItem.size();
  }
  std::size_t Count = 0;
  std::uint64_t Sum = 0;
};

template <class Body>
double Timed(Body&& ABody) {
  const auto start = std::chrono::steady_clock::now();
  ABody();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

struct TResult {
  TCountingLinks Links;
  std::int32_t Anchors = 0;
};

TResult Whole(std::string_view APage) {
  TResult result;
  TProgressBar bar;
  const std::int32_t before = LinkCount;
  HarvestLinks(APage, result.Links, bar);
  result.Anchors = LinkCount - before;
  return result;
}

TResult InPieces(std::string_view APage, std::size_t& AHeld) {
  TResult result;
  TProgressBar bar;
  const std::int32_t before = LinkCount;
  TLinkScanner scanner(result.Links, bar);
  constexpr std::size_t piece = 64 * 1024;
  for (std::size_t at = 0; at < APage.size(); at += piece) {
    scanner.Feed(APage.substr(at, piece));
    AHeld = std::max(AHeld, scanner.HeldBytes());
  }
  scanner.Finish();
  result.Anchors = LinkCount - before;
  return result;
}

// Times one page and prints its line; true when the whole-page ratio meets AGoal and both scans agree.
bool Measure(const char* AName, const std::string& APage, double AGoal) {
  constexpr int runs = 7;
  std::vector<double> whole, pieces;
  TResult first, second;
  std::size_t held = 0;
  for (int i = 0; i < runs; ++i) {
    const double memchrSeconds = Timed([&] {
      if (std::memchr(APage.data(), '\x01', APage.size()) != nullptr) std::abort();
    });
    whole.push_back(memchrSeconds / Timed([&] { first = Whole(APage); }));
    pieces.push_back(memchrSeconds / Timed([&] { second = InPieces(APage, held); }));
  }
  const bool same =
      first.Links.Count == second.Links.Count && first.Links.Sum == second.Links.Sum && first.Anchors == second.Anchors;
  const double ratio = Median(whole);
  std::printf(
      "%-8s %7.1f MiB, %d anchors, %zu items: whole page %.3f of memchr (goal >= %.2f), in pieces %.3f, "
      "held at most %zu bytes%s\n",
      AName, static_cast<double>(APage.size()) / (1024.0 * 1024.0), first.Anchors, first.Links.Count, ratio, AGoal,
      Median(pieces), held, same ? "" : "  ITEMS DIFFER");
  return same && ratio >= AGoal;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t anchorCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2'000'000;
  if (megabytes == 0 || anchorCount == 0) {
    std::fprintf(stderr, "usage: bench_harvest [megabytes] [anchors]\n");
    return 2;
  }
  bool met = Measure("text", MakeBenchPage(megabytes * 1'000'000, 0), 0.45);
  met = Measure("anchors", MakeBenchPage(megabytes * 1'000'000, anchorCount), 0.11) && met;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return met ? 0 : 1;
}
