/*
 * Checks a read-write lock with real threads: readers share it, a writer keeps other threads out,
 * and the writing thread may nest further writes and reads. Each nested begin needs its own end,
 * and the lock opens to others only at the last one.
 */
#include "util/IdSync.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Spins until APredicate holds or two seconds pass; returns whether it held.
template <class Predicate>
bool WaitFor(Predicate APredicate) {
  // Turns a condition that never comes true into a failed test instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(IdSyncLockTest, ReadersHoldTheLockTogether) {
  TReadWriteLock lock;
  constexpr int kReaders = 4;
  std::atomic<int> inside{0};
  std::atomic<int> sawAll{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      lock.BeginRead();
      ++inside;
      // Each reader waits while still holding the lock, and the count never goes down. A lock
      // admitting one reader at a time would let the first ones time out, leaving sawAll below 4.
      if (WaitFor([&] { return inside.load() == kReaders; })) ++sawAll;
      lock.EndRead();
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(sawAll.load(), kReaders);
}

TEST(IdSyncLockTest, NestedWriterKeepsOthersOutUntilTheLastRelease) {
  TReadWriteLock lock;
  lock.BeginWrite();
  lock.BeginWrite();
  lock.BeginRead();  // reading inside the own write only counts
  std::atomic<bool> readerIn{false};
  std::atomic<bool> writerIn{false};
  std::thread reader([&] {
    lock.BeginRead();
    readerIn = true;
    lock.EndRead();
  });
  std::thread writer([&] {
    lock.BeginWrite();
    writerIn = true;
    lock.EndWrite();
  });
  lock.EndRead();
  lock.EndWrite();
  // Gives both threads time to reach the lock. A thread that starts late cannot make the checks
  // fail wrongly, since one write is still held.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(readerIn.load());
  EXPECT_FALSE(writerIn.load());
  lock.EndWrite();
  reader.join();
  writer.join();
  EXPECT_TRUE(readerIn.load());
  EXPECT_TRUE(writerIn.load());
}

// Writers nest and change two plain counters together; readers must never see them differ. Under
// ThreadSanitizer any access the lock failed to order is reported as a race.
TEST(IdSyncLockTest, WritersAndReadersOnManyThreads) {
  TReadWriteLock lock;
  // Deliberately not atomic: the lock alone must order access to both counters.
  long first = 0;
  long second = 0;
  std::atomic<int> torn{0};
  constexpr int kWriters = 3;
  constexpr int kReaders = 3;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        lock.BeginWrite();
        ++first;
        lock.BeginWrite();
        lock.BeginRead();
        // Midway through a write first is one ahead, for example 1 against 0. Only the writing
        // thread may see that state.
        if (first != second + 1) ++torn;
        lock.EndRead();
        ++second;
        lock.EndWrite();
        lock.EndWrite();
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        lock.BeginRead();
        if (first != second) ++torn;
        lock.EndRead();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  // A lost increment would leave less than 3 * 2000 = 6000.
  EXPECT_EQ(first, long{kWriters} * kRounds);
  EXPECT_EQ(second, first);
}
