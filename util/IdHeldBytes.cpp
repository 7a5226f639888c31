/*
 * Keeps a growing byte block with a used size that does not exceed its capacity; Append and Assign
 * go through Reserve, the one place that enlarges the block.
 */
#include "util/IdHeldBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

THeldBytes::~THeldBytes() {
  std::free(data_);
}

void THeldBytes::Reserve(std::size_t ACapacity) {
  if (ACapacity <= capacity_) return;
  // Geometric growth keeps many small appends linear in the total.
  const std::size_t capacity = std::max(ACapacity, capacity_ + capacity_ / 2);
  // The result goes to a local first: when realloc fails the old block stays valid, and data_ must
  // still own it.
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void THeldBytes::Append(std::string_view ABytes) {
  if (ABytes.empty()) return;
  if (ABytes.size() > static_cast<std::size_t>(-1) - size_) throw std::bad_alloc();
  Reserve(size_ + ABytes.size());
  std::memcpy(data_ + size_, ABytes.data(), ABytes.size());
  size_ += ABytes.size();
}

void THeldBytes::Assign(std::string_view ABytes) {
  Reserve(ABytes.size());
  // memmove allows ABytes to be part of the held bytes; such a view fits the capacity, so Reserve
  // has not moved the block.
  if (!ABytes.empty()) std::memmove(data_, ABytes.data(), ABytes.size());
  size_ = ABytes.size();
}

void THeldBytes::DropFront(std::size_t ACount) {
  ACount = std::min(ACount, size_);
  if (ACount == 0) return;
  std::memmove(data_, data_ + ACount, size_ - ACount);
  size_ -= ACount;
}

void THeldBytes::Release() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}
