// Unfolding a header value folded over many continuation lines, at three sizes: the time per
// megabyte stays flat when unfolding is linear in the value's size (each piece appended in place).
//
//   bench_header_unfold [megabytes]      (default: 4; also runs a quarter and a half of it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "http/IdHeaderList.h"

namespace {

// "X: v" followed by continuation lines of 80 bytes, ASize bytes in all.
TIdHeaderList MakeFolded(std::size_t ASize) {
  TIdHeaderList list;
  list.Add("X: v");
  const std::string piece = " " + std::string(79, 'c');
  for (std::size_t size = 4; size < ASize; size += piece.size()) list.Add(piece);
  return list;
}

double SecondsToUnfold(const TIdHeaderList& AList, std::size_t& VLength) {
  const auto start = std::chrono::steady_clock::now();
  VLength = AList.ValueAt(0).size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 4.0;
  double first = 0;
  for (const double part : {0.25, 0.5, 1.0}) {
    const auto size = static_cast<std::size_t>(megabytes * part * 1024 * 1024);
    const TIdHeaderList list = MakeFolded(size);
    std::size_t length = 0;
    const double seconds = SecondsToUnfold(list, length);
    const double perMB = seconds / (static_cast<double>(size) / (1024 * 1024));
    if (first == 0) first = perMB;
    std::printf("%8.2f MB folded over %7d lines: %8.4f s, %8.4f s per MB (x%.2f of the smallest)\n",
                static_cast<double>(size) / (1024 * 1024), list.Count(), seconds, perMB, perMB / first);
    if (length == 0) return 1;
  }
  return 0;
}
