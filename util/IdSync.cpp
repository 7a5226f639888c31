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
  mutex_.lock_shared();
}

void TReadWriteLock::EndRead() {
  if (WrittenByThisThread()) {
    EndWrite();
    return;
  }
  mutex_.unlock_shared();
}

void TReadWriteLock::BeginWrite() {
  if (WrittenByThisThread()) {
    ++depth_;
    return;
  }
  mutex_.lock();
  writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = 1;
}

void TReadWriteLock::EndWrite() {
  assert(WrittenByThisThread() && depth_ > 0);
  if (--depth_ > 0) return;
  writer_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}
