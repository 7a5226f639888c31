// Reading through the TCP connection from a peer that never makes it wait: a body of known length
// and one that ends with the close, received into a memory stream, beside the single copy from a
// receive buffer into fresh memory that any reader needs; and the lines of many response heads.
// Each received chunk lands in the stream's block directly, so besides the receive's own copy a
// body moves only when its block grows. "held_per_byte" is the block's size over the body's: 1
// for a known length, at most 2 for a body that ends with the close (the block grows by doubling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "connection/IdIOHandler.h"
#include "connection/IdTCPConnection.h"

namespace {

// A peer that plays ABytes from a repeated pattern, then closes.
class TPatternPeer : public TIdIOHandler {
 public:
  TPatternPeer(std::string APattern, std::int64_t ABytes) : pattern_(std::move(APattern)), left_(ABytes) {}
  ~TPatternPeer() override { TPatternPeer::CloseTransport(); }
  void CloseTransport() override { open_ = false; }
  bool HasTransport() override { return open_; }
  bool WaitForData(std::int32_t) override { return true; }
  std::int32_t ReceiveRaw(void* ABuffer, std::int32_t ACount) override {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>({ACount, left_, std::int64_t{65536}}));
    // The kernel's copy of a receive, from the pattern at where the last one stopped.
    const std::size_t from = offset_ % pattern_.size();
    const std::size_t first = std::min(n, pattern_.size() - from);
    std::memcpy(ABuffer, pattern_.data() + from, first);
    std::memcpy(static_cast<char*>(ABuffer) + first, pattern_.data(), n - first);
    offset_ += n;
    left_ -= static_cast<std::int64_t>(n);
    return static_cast<std::int32_t>(n);
  }
  std::int32_t SendRaw(const void*, std::int32_t ACount) override { return ACount; }

 private:
  std::string pattern_;
  std::int64_t left_;
  std::size_t offset_ = 0;
  bool open_ = true;
};

const std::string& BodyPattern() {
  static const std::string pattern = [] {
    std::string text(1 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
  }();
  return pattern;
}

void ReceiveBody(benchmark::State& AState, bool AUntilClose) {
  const auto size = static_cast<std::int32_t>(AState.range(0));
  double heldPerByte = 0;
  for (auto _ : AState) {
    TIdTCPConnection connection;
    TPatternPeer peer(BodyPattern(), size);
    connection.SetIOHandler(&peer);
    TMemoryStream body;
    connection.ReceiveToStream(body, AUntilClose ? -1 : size, AUntilClose);
    if (body.Size() != size) AState.SkipWithError("short body");
    heldPerByte = static_cast<double>(body.Capacity()) / size;
    benchmark::DoNotOptimize(body.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * size);
  AState.counters["held_per_byte"] = heldPerByte;
}

void BodyOfKnownLength(benchmark::State& AState) {
  ReceiveBody(AState, false);
}

void BodyUntilClose(benchmark::State& AState) {
  ReceiveBody(AState, true);
}

// The floor: one copy of the body from a receive buffer into memory that was never touched.
void OneCopyIntoFreshMemory(benchmark::State& AState) {
  const auto size = static_cast<std::size_t>(AState.range(0));
  const std::string& pattern = BodyPattern();
  for (auto _ : AState) {
    std::vector<char> body;
    body.reserve(size);
    for (std::size_t at = 0; at < size; at += pattern.size()) {
      const std::size_t n = std::min(pattern.size(), size - at);
      body.insert(body.end(), pattern.data(), pattern.data() + n);
    }
    benchmark::DoNotOptimize(body.data());
  }
  AState.SetBytesProcessed(AState.iterations() * static_cast<std::int64_t>(size));
}

// Lines of response heads, 40 bytes each, taken one by one out of large receives.
void HeadLines(benchmark::State& AState) {
  std::string pattern;
  while (pattern.size() < (1 << 20)) pattern += "X-Header-Field: some value of the line\r\n";
  const auto lines = static_cast<std::int64_t>(AState.range(0));
  for (auto _ : AState) {
    TIdTCPConnection connection;
    TPatternPeer peer(pattern, lines * 40);
    connection.SetIOHandler(&peer);
    for (std::int64_t i = 0; i < lines; ++i) benchmark::DoNotOptimize(connection.ReceiveLine());
  }
  AState.SetBytesProcessed(AState.iterations() * lines * 40);
  AState.SetItemsProcessed(AState.iterations() * lines);
}

}  // namespace

BENCHMARK(BodyOfKnownLength)->RangeMultiplier(16)->Range(1 << 16, 1 << 28)->Unit(benchmark::kMillisecond);
BENCHMARK(BodyUntilClose)->RangeMultiplier(16)->Range(1 << 16, 1 << 28)->Unit(benchmark::kMillisecond);
BENCHMARK(OneCopyIntoFreshMemory)->RangeMultiplier(16)->Range(1 << 16, 1 << 28)->Unit(benchmark::kMillisecond);
BENCHMARK(HeadLines)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_MAIN();
