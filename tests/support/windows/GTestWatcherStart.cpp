// GoogleTest keeps its per-thread records on Windows with a watcher thread for each thread, started
// the first time that thread records something: a skip, a failure, a trace. A test program that
// skips and ends at once can end while that thread is still being started, and under Wine the
// process then dies of SIGSEGV in the thread's start: a run whose tests passed fails. So before the
// first test, the main thread's watcher is started and awaited until it runs; nothing is left to
// start on the way out.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::atomic<int> threadsStarted{0};

// Called by the loader in every new thread, once that thread runs code of this program.
void NTAPI CountThreadStart(PVOID, DWORD AReason, PVOID) {
  if (AReason == DLL_THREAD_ATTACH) threadsStarted.fetch_add(1, std::memory_order_release);
}

class TWatcherStart : public ::testing::Environment {
 public:
  void SetUp() override {
    const int before = threadsStarted.load(std::memory_order_acquire);
    { const ::testing::ScopedTrace firstRecord(__FILE__, __LINE__, "the main thread's first record"); }
    // The wait is bounded: a watcher that was already running starts no thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadsStarted.load(std::memory_order_acquire) == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

[[maybe_unused]] ::testing::Environment* const watcherStart = ::testing::AddGlobalTestEnvironment(new TWatcherStart);

}  // namespace

// A thread callback of the program's thread-local storage directory: the linker places the
// sections named .CRT$XL* between the run-time library's first and last entry of its list.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK lhCountThreadStart = CountThreadStart;
