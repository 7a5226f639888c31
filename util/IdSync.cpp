/*
 * Counts readers and one writer under a mutex, with waiters sleeping on a condition variable. The
 * writer's thread id is kept beside them, so that nested takes by that thread skip the mutex and
 * only change depth_.
 */
#include "util/IdSync.h"

#include <cassert>

bool TReadWriteLock::WrittenByThisThread() const {
  // Relaxed is enough: a thread always sees its own last store, and no other thread stores its id.
  return writer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void TReadWriteLock::BeginRead() {
  if (WrittenByThisThread()) {
    ++depth_;
    return;
  }
  std::unique_lock guard(mutex_);
  released_.wait(guard, [this] { return !written_; });
  ++readers_;
}

void TReadWriteLock::EndRead() {
  // A read begun inside this thread's write raised depth_, not readers_, so it is released the
  // same way.
  if (WrittenByThisThread()) {
    EndWrite();
    return;
  }
  std::unique_lock guard(mutex_);
  if (--readers_ == 0) released_.notify_all();
}

void TReadWriteLock::BeginWrite() {
  if (WrittenByThisThread()) {
    ++depth_;
    return;
  }
  {
    std::unique_lock guard(mutex_);
    released_.wait(guard, [this] { return !written_ && readers_ == 0; });
    written_ = true;
  }
  writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = 1;
}

void TReadWriteLock::EndWrite() {
  assert(WrittenByThisThread() && depth_ > 0);
  if (--depth_ > 0) return;
  // The id goes while the lock is still held; cleared after written_, it could wipe out the next
  // writer's id.
  writer_.store(std::thread::id(), std::memory_order_relaxed);
  std::unique_lock guard(mutex_);
  written_ = false;
  released_.notify_all();
}
