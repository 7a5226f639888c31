// The many-readers/one-writer lock of the run time. Any number of threads may read at once, or one
// thread may write. The writing thread may take the lock again, for writing or for reading, and
// releases it as often as it took it: a clean-up that holds the write lock can then call code that
// takes it once more. A thread that reads must not ask to write before it stops reading, since it
// would wait for itself. Every operation is safe to call from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TReadWriteLock {
 public:
  TReadWriteLock() = default;
  TReadWriteLock(const TReadWriteLock&) = delete;
  TReadWriteLock& operator=(const TReadWriteLock&) = delete;

  // Shared: waits while another thread writes. Inside this thread's own write it only counts.
  void BeginRead();
  void EndRead();
  // Exclusive: waits for every reader and any other writer. Nests on the writing thread.
  void BeginWrite();
  void EndWrite();

 private:
  bool WrittenByThisThread() const;

  // The shared and exclusive takes are counted under one mutex rather than with std::shared_mutex:
  // the 32-bit Windows run time's reader-writer lock, which that one sits on, lets a reader in beside
  // a writer now and then under load.
  std::mutex mutex_;
  std::condition_variable released_;  // a writer or the last reader let go
  unsigned readers_ = 0;              // threads reading, under mutex_
  bool written_ = false;              // a thread writes, under mutex_
  // The thread that holds the write lock, or none. Only that thread stores its own id here, so a
  // thread that finds its id is the writer; other threads find someone else's or none.
  std::atomic<std::thread::id> writer_{};
  unsigned depth_ = 0;  // the writer's takes not yet released; touched by the writer only
};
