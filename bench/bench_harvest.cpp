// The link scan over pages in memory, timed against a memchr pass for a byte that is absent, over the
// same bytes in the same run, so that the ratios hold on any machine. Two pages:
//   text     paragraphs full of tags that begin like an anchor ("<a name=", "<abbr", "<area", "<a  href")
//            and no anchor at all: the candidate filter alone;
//   anchors  the same text with two million anchors of a realistic mix: the items themselves.
// Each page is scanned whole (HarvestLinks) and in 64 KiB pieces (TLinkScanner), whose items must be
// the same. Each ratio (memchr time / scan time) is the median of paired runs. A last row feeds 16 MB of
// text through a receive block placed at every 16-byte offset of a memory page: no placement may be
// much slower than the others.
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

// The scan of APage in 32 KiB pieces that arrive, as from the HTTP client, in one receive block, placed
// at each 16-byte offset of a memory page in turn: a scan that copied the pieces would, at some
// placements, store its copies 4 KiB apart from the loads of the block's bytes and slow down several
// times. The time of a placement is its best of several rounds, taken in turn with the others so that a
// busy moment of the machine spreads over all of them; true when the slowest is within AGoal times the
// median.
bool MeasurePlacements(const std::string& APage, double AGoal) {
  constexpr std::size_t piece = 32 * 1024, page = 4096, step = 16;
  constexpr int rounds = 5;
  std::vector<char> memory(piece + 2 * page);
  char* const aligned = memory.data() + (page - reinterpret_cast<std::uintptr_t>(memory.data()) % page) % page;
  std::vector<double> best(page / step, 1e9);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t offset = 0; offset < page; offset += step) {
      TCountingLinks links;
      TProgressBar bar;
      TLinkScanner scanner(links, bar);
      char* const block = aligned + offset;
      double seconds = 0;
      for (std::size_t at = 0; at < APage.size(); at += piece) {
        const std::size_t size = std::min(piece, APage.size() - at);
        std::memcpy(block, APage.data() + at, size);
        seconds += Timed([&] { scanner.Feed(std::string_view(block, size)); });
      }
      scanner.Finish();
      best[offset / step] = std::min(best[offset / step], seconds);
    }
  }
  const double median = Median(best);
  const auto slowest = std::max_element(best.begin(), best.end());
  std::printf(
      "placements of the receive block, %zu at %zu-byte steps: slowest %.2f of the median (goal <= %.2f), at offset "
      "%zu\n",
      best.size(), step, *slowest / median, AGoal, static_cast<std::size_t>(slowest - best.begin()) * step);
  return *slowest / median <= AGoal;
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
  met = MeasurePlacements(MakeBenchPage(16'000'000, 0), 1.5) && met;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return met ? 0 : 1;
}
