// The items a run has written, for --unique: each kept once, packed. The bytes of all items lie one
// after another in one block, each after its length; a table of 64-bit slots finds them, each slot
// the item's place in the block and a few bits of its hash. An item of 19 bytes costs about 32 bytes
// instead of the 100 and more of a set of strings (a node, a string, its own allocation, a bucket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/IdHeldBytes.h"

class TSeenItems {
 public:
  TSeenItems();
  // True when AItem was not seen before (it is then kept), false when it was. Raises std::bad_alloc
  // when memory runs out; AItem is then not kept.
  bool Insert(std::string_view AItem);
  std::size_t Count() const { return count_; }

 private:
  std::string_view ItemAt(std::uint64_t AOffset) const;
  void Grow();

  THeldBytes bytes_;                  // each item's length (7 bits a byte, low first), then its bytes
  std::vector<std::uint64_t> slots_;  // 0 for none, else the offset in bytes_ and a tag of the hash
  std::size_t count_ = 0;
};
