// Taking the lines of a response head one by one out of one large receive. The input queue moves
// its unread bytes at most once per 32768 taken, so the cost stays linear in the bytes received;
// the simple buffer, which moves the rest on every removal, is the quadratic baseline.
#include <benchmark/benchmark.h>

#include <string>

#include "connection/IdBuffer.h"

namespace {

constexpr std::int32_t kLineLength = 40;

template <class Buffer>
void TakeLines(benchmark::State& AState) {
  const std::string received(static_cast<std::size_t>(AState.range(0)), 'x');
  std::int64_t memoryLeft = 0;
  for (auto _ : AState) {
    Buffer buffer;
    buffer.WriteText(received);
    while (buffer.Size() >= kLineLength) benchmark::DoNotOptimize(buffer.TakeText(kLineLength));
    buffer.DropBytes(static_cast<std::int32_t>(buffer.Size()));
    memoryLeft = buffer.Capacity();
  }
  AState.SetBytesProcessed(AState.iterations() * AState.range(0));
  // An emptied buffer must hold no block: this stays at the size of an empty string's own room.
  AState.counters["capacity_after_emptying"] = static_cast<double>(memoryLeft);
}

}  // namespace

BENCHMARK(TakeLines<TIdManagedBuffer>)->RangeMultiplier(8)->Range(1 << 12, 1 << 21);
BENCHMARK(TakeLines<TIdSimpleBuffer>)->RangeMultiplier(8)->Range(1 << 12, 1 << 18);
BENCHMARK_MAIN();
