#include "app/SeenItems.h"

#include <functional>
#include <new>

namespace {

// A slot holds the item's offset in its low 40 bits (a terabyte of items) and 24 bits of its hash
// above them, so that most slots of other items are passed over without reading their bytes.
constexpr int OffsetBits = 40;
constexpr std::uint64_t OffsetMask = (std::uint64_t{1} << OffsetBits) - 1;

// The library's hash, spread over 64 bits (it has 32 in a 32-bit program): the low bits choose the
// slot, the high ones make the tag.
std::uint64_t HashOf(std::string_view AItem) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(AItem)) * 0x9E3779B97F4A7C15u;
}

std::uint64_t TagOf(std::uint64_t AHash) {
  return (AHash >> OffsetBits) << OffsetBits;
}

}  // namespace

TSeenItems::TSeenItems() : slots_(16, 0) {
  bytes_.Append(std::string_view("\0", 1));  // offset 0 is no item's, so a slot of 0 is empty
}

std::string_view TSeenItems::ItemAt(std::uint64_t AOffset) const {
  const std::string_view bytes = bytes_.View();
  std::size_t at = static_cast<std::size_t>(AOffset);
  std::size_t size = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    size |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return bytes.substr(at, size);
}

bool TSeenItems::Insert(std::string_view AItem) {
  // At most three quarters full, so that a search meets a free slot soon.
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const std::uint64_t hash = HashOf(AItem);
  const std::uint64_t tag = TagOf(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t index = static_cast<std::size_t>(hash) & mask;
  for (; slots_[index] != 0; index = (index + 1) & mask) {
    const std::uint64_t slot = slots_[index];
    if ((slot & ~OffsetMask) == tag && ItemAt(slot & OffsetMask) == AItem) return false;
  }
  const std::uint64_t offset = bytes_.Size();
  if (offset > OffsetMask) throw std::bad_alloc();
  char length[10];
  std::size_t lengthSize = 0;
  for (std::size_t size = AItem.size();; size >>= 7) {
    length[lengthSize++] = static_cast<char>((size & 0x7F) | (size > 0x7F ? 0x80 : 0));
    if (size <= 0x7F) break;
  }
  // Should the item's bytes find no room, its length stays behind unused: no slot names it.
  bytes_.Append(std::string_view(length, lengthSize));
  bytes_.Append(AItem);
  slots_[index] = tag | offset;
  ++count_;
  return true;
}

void TSeenItems::Grow() {
  std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t index = static_cast<std::size_t>(HashOf(ItemAt(slot & OffsetMask))) & mask;
    while (slots[index] != 0) index = (index + 1) & mask;
    slots[index] = slot;
  }
  slots_.swap(slots);
}
