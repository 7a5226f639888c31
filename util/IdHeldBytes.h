// Bytes held in one block that grows through the C library's realloc. A block of many megabytes is a
// mapping of its own there, which the system enlarges in place (Linux: mremap), so holding N bytes
// costs N bytes of memory while it grows, never the old block and its larger copy side by side.
#pragma once

#include <cstddef>
#include <string_view>

class THeldBytes {
 public:
  THeldBytes() = default;
  ~THeldBytes();
  THeldBytes(const THeldBytes&) = delete;
  THeldBytes& operator=(const THeldBytes&) = delete;

  std::string_view View() const { return {data_, size_}; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }

  // Each raises std::bad_alloc when the room cannot be had; the bytes held are then unchanged.
  // ABytes of Append must not lie in the held bytes.
  void Append(std::string_view ABytes);
  void Assign(std::string_view ABytes);
  // Drops the first ACount bytes (at most all of them).
  void DropFront(std::size_t ACount);
  // Drops every byte and keeps the room; Release gives the room back as well.
  void Clear() { size_ = 0; }
  void Release();

 private:
  void Reserve(std::size_t ACapacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
