// A page held whole until its scan (the window's, and the command line's where the code page
// changes bytes): a memory stream that refuses to grow past a bound, so that a page without end, or
// one a server makes huge, fails its harvest instead of taking the machine's memory.
#pragma once

#include <cstdint>

#include "util/IdStreams.h"

class TBoundedPage : public TMemoryStream {
 public:
  explicit TBoundedPage(std::int64_t AMaxBytes) : maxBytes_(AMaxBytes) {}
  // Past the bound both raise EIdException "Out of memory: a page of more than N bytes" and leave
  // the stream as it was; so does a growth that finds no memory before the bound (N: the bytes
  // held), as in a 32-bit program, whose address space ends long before a quarter of the machine's
  // memory.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  void SetSize(std::int64_t ANewSize) override;

 private:
  void CheckSize(std::int64_t ASize) const;
  [[noreturn]] static void RaiseOutOfMemory(std::int64_t ABytes);
  std::int64_t maxBytes_;
};
