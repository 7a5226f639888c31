// A forward search for a short byte pattern that is fast where matches are rare, as anchors are in a
// page. Each step tests a whole block of positions for three of the pattern's bytes at once (its
// first, its middle and its last), so that near misses such as "<a name=" or "<abbr" for "<a href="
// are rejected without a look at the rest; only the positions that pass are compared in full.
// The block is 32 bytes with AVX2, 16 with SSE2, and one byte in the portable loop; the best the
// processor has is chosen when the program first searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The instruction sets a search can be run with, from the plainest to the widest.
enum TByteSearchLevel : std::uint8_t { bsPortable, bsSse2, bsAvx2 };

// The widest level this processor and this build can run.
TByteSearchLevel BestByteSearchLevel();

// The 0-based offset of the first occurrence of APattern in AText that starts at or after AFrom and
// ends at or before ATo (npos: the end of AText), or npos (also for an empty pattern). Bytes of AText
// past ATo may be read, never bytes past its end, so a short span inside a long text is searched with
// whole blocks.
std::size_t FindBytes(std::string_view AText, std::string_view APattern, std::size_t AFrom = 0,
                      std::size_t ATo = std::string_view::npos);

// The same search with the given level, which must not be wider than BestByteSearchLevel().
std::size_t FindBytesWith(TByteSearchLevel ALevel, std::string_view AText, std::string_view APattern,
                          std::size_t AFrom = 0, std::size_t ATo = std::string_view::npos);

struct TItemHit;

// Up to eight patterns of two to eight bytes each, none of them holding the stop byte, searched
// together up to that stop: prepared once, searched many times. One pass over the bytes tests a block
// of positions at a time for the stop and for each pattern's first two bytes.
class TEachBeforeSearch {
 public:
  static constexpr std::size_t MaxPatterns = 8;
  TEachBeforeSearch(std::span<const std::string_view> APatterns, char AStop);

  // The first stop byte at or after AFrom (npos: none), and in AFound[i] the first occurrence of
  // pattern i that starts at or after AFrom and before that stop (before the end of AText when there
  // is none), or npos. AFound holds one entry per pattern.
  std::size_t Find(std::string_view AText, std::size_t AFrom, std::span<std::size_t> AFound) const;
  // The same with the given level, which must not be wider than BestByteSearchLevel().
  std::size_t FindWith(TByteSearchLevel ALevel, std::string_view AText, std::size_t AFrom,
                       std::span<std::size_t> AFound) const;

  // The items from AFrom on, in order, into AHits; returns how many were filled. An item begins right
  // after the first AOpener (two or more bytes) at or after AFrom, or after the stop of the item before;
  // its Stop and Found are those of Find from its start. Fewer than AHits holds: no AOpener follows, or
  // the last item has no stop (Stop is npos).
  std::size_t FindItems(std::string_view AText, std::string_view AOpener, std::size_t AFrom,
                        std::span<TItemHit> AHits) const;
  std::size_t FindItemsWith(TByteSearchLevel ALevel, std::string_view AText, std::string_view AOpener,
                            std::size_t AFrom, std::span<TItemHit> AHits) const;

 private:
  friend struct TEachBeforeBlocks;
  // One byte repeated over the widest block, as the blocks compare it.
  struct alignas(32) TLane {
    unsigned char Bytes[32];
  };
  std::size_t count_;
  std::string_view patterns_[MaxPatterns]{};
  TLane firsts_[MaxPatterns]{};
  TLane seconds_[MaxPatterns]{};
  TLane stop_{};
  std::uint8_t startingWith_[256]{};  // bit i: pattern i begins with this byte
  // Each pattern as the first bytes of a word, and the mask of those bytes, for a compare in one step.
  std::uint64_t words_[MaxPatterns]{};
  std::uint64_t wordMasks_[MaxPatterns]{};
};

// One item of TEachBeforeSearch::FindItems: its first byte, its stop (npos: none) and the first
// occurrence of each pattern in it (npos: none).
struct TItemHit {
  std::size_t Start;
  std::size_t Stop;
  std::size_t Found[TEachBeforeSearch::MaxPatterns];
};
