// Writes a page of the anchor benchmarks to standard output, for the HTTP benchmark to serve:
//   bench_page BYTES [ANCHORS]      (ANCHORS 0 or none: filler only)
#include <cstdio>
#include <cstdlib>

#include "bench/BenchPage.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_page BYTES [ANCHORS]\n");
    return 2;
  }
  const std::size_t total = std::strtoull(argv[1], nullptr, 10);
  const std::size_t anchors = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  // Written in pieces of 64 MiB, so that a page of gigabytes needs no more memory than one piece.
  constexpr std::size_t piece = 64 * 1024 * 1024;
  for (std::size_t at = 0; at < total; at += piece) {
    const std::size_t size = std::min(piece, total - at);
    const std::string page = MakeBenchPage(size, anchors == 0 ? 0 : std::max<std::size_t>(1, anchors * size / total));
    if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
