#include "util/IdByteSearch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

// The block searches are built for their instruction sets by target attributes and chosen at run time,
// so that one program runs on every x86 processor, down to a 32-bit one without SSE2.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define ID_BYTE_SEARCH_X86 1
#if defined(__i386__) && defined(_WIN32)
// 32-bit Windows keeps the stack aligned to 4 bytes only; a block search may spill vectors to it.
#define ID_BYTE_SEARCH_ENTRY(isa) __attribute__((target(isa), force_align_arg_pointer))
#else
#define ID_BYTE_SEARCH_ENTRY(isa) __attribute__((target(isa)))
#endif
// The lambdas inside an entry: a lambda does not take its function's target, so it names it again.
#define ID_BYTE_SEARCH_BODY(isa) __attribute__((target(isa)))
// The parts of an entry, put together into it.
#define ID_BYTE_SEARCH_PART(isa) inline __attribute__((always_inline, target(isa)))
#endif

namespace {

constexpr std::size_t None = std::string_view::npos;
constexpr std::size_t ShortSpan = 64;

// One search of a pattern of two or more bytes. Starts from From to LastStart are tested; Size bytes
// of Text may be read.
struct TSearch {
  const char* Text;
  std::size_t Size;
  std::string_view Pattern;
  std::size_t From;
  std::size_t LastStart;
  std::size_t Middle;  // the offsets of the bytes the blocks compare besides the first
  std::size_t Last;
};

// The patterns are a few bytes long, so a plain loop compares them without the cost of a call.
bool PatternAt(const char* AText, std::string_view APattern) {
  for (std::size_t i = 0; i < APattern.size(); ++i) {
    if (AText[i] != APattern[i]) return false;
  }
  return true;
}

bool MatchesAt(const TSearch& ASearch, std::size_t AStart) {
  return PatternAt(ASearch.Text + AStart, ASearch.Pattern);
}

// The first start at or after AAt: memchr finds the first byte, then the last one and the rest are
// compared.
std::size_t FindPortable(const TSearch& ASearch, std::size_t AAt) {
  const char first = ASearch.Pattern[0];
  const char last = ASearch.Pattern[ASearch.Last];
  while (AAt <= ASearch.LastStart) {
    const void* hit = std::memchr(ASearch.Text + AAt, first, ASearch.LastStart + 1 - AAt);
    if (hit == nullptr) return None;
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - ASearch.Text);
    if (ASearch.Text[start + ASearch.Last] == last && MatchesAt(ASearch, start)) return start;
    AAt = start + 1;
  }
  return None;
}

// The candidates of one block (bit i: the block's position i passed the filter), full matches looked
// for in order. Candidates past LastStart end the search.
std::size_t FirstMatch(const TSearch& ASearch, std::size_t ABlock, std::uint32_t ACandidates) {
  for (; ACandidates != 0; ACandidates &= ACandidates - 1) {
    const std::size_t start = ABlock + static_cast<std::size_t>(std::countr_zero(ACandidates));
    if (start > ASearch.LastStart) return None;
    if (MatchesAt(ASearch, start)) return start;
  }
  return None;
}

#ifdef ID_BYTE_SEARCH_X86

// Whole blocks while their loads stay inside the text, then one block that ends with the text, its
// positions before the first untested one masked off. ACandidates(at) gives the filter bits of the block
// at `at`; ABlock is its width.
template <std::size_t ABlock, class Candidates>
inline __attribute__((always_inline)) std::size_t FindInBlocks(const TSearch& ASearch, Candidates&& ACandidates) {
  const std::size_t reach = ABlock + ASearch.Last;  // the bytes one block reads
  std::size_t at = ASearch.From;
  for (; at <= ASearch.LastStart && ASearch.Size - at >= reach; at += ABlock) {
    if (const std::uint32_t candidates = ACandidates(at); candidates != 0) {
      if (const std::size_t found = FirstMatch(ASearch, at, candidates); found != None) return found;
      if (at + ABlock > ASearch.LastStart) return None;
    }
  }
  if (at > ASearch.LastStart) return None;
  if (ASearch.Size < reach) return FindPortable(ASearch, at);
  const std::size_t block = ASearch.Size - reach;  // before `at`, by less than one block
  return FirstMatch(ASearch, block, ACandidates(block) >> (at - block) << (at - block));
}

ID_BYTE_SEARCH_PART("sse2") std::size_t FindSse2(const TSearch& ASearch) {
  const __m128i first = _mm_set1_epi8(ASearch.Pattern[0]);
  const __m128i middle = _mm_set1_epi8(ASearch.Pattern[ASearch.Middle]);
  const __m128i last = _mm_set1_epi8(ASearch.Pattern[ASearch.Last]);
  const auto load = [&](std::size_t AAt) ID_BYTE_SEARCH_BODY("sse2") {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASearch.Text + AAt));
  };
  return FindInBlocks<16>(ASearch, [&](std::size_t AAt) ID_BYTE_SEARCH_BODY("sse2") {
    const __m128i hits = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(load(AAt), first), _mm_cmpeq_epi8(load(AAt + ASearch.Middle), middle)),
        _mm_cmpeq_epi8(load(AAt + ASearch.Last), last));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  });
}

ID_BYTE_SEARCH_PART("avx2") std::size_t FindAvx2(const TSearch& ASearch) {
  const __m256i first = _mm256_set1_epi8(ASearch.Pattern[0]);
  const __m256i middle = _mm256_set1_epi8(ASearch.Pattern[ASearch.Middle]);
  const __m256i last = _mm256_set1_epi8(ASearch.Pattern[ASearch.Last]);
  const auto load = [&](std::size_t AAt) ID_BYTE_SEARCH_BODY("avx2") {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASearch.Text + AAt));
  };
  return FindInBlocks<32>(ASearch, [&](std::size_t AAt) ID_BYTE_SEARCH_BODY("avx2") {
    const __m256i hits = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(load(AAt), first), _mm256_cmpeq_epi8(load(AAt + ASearch.Middle), middle)),
        _mm256_cmpeq_epi8(load(AAt + ASearch.Last), last));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
  });
}

ID_BYTE_SEARCH_ENTRY("sse2") std::size_t FindSse2Entry(const TSearch& ASearch) {
  return FindSse2(ASearch);
}
ID_BYTE_SEARCH_ENTRY("avx2") std::size_t FindAvx2Entry(const TSearch& ASearch) {
  return FindAvx2(ASearch);
}

#endif

// The search for APattern in AText from AFrom to ATo, false when the span is too short for it.
bool SearchFor(TSearch& ASearch, std::string_view AText, std::string_view APattern, std::size_t AFrom,
               std::size_t ATo) {
  const std::size_t length = APattern.size();
  const std::size_t to = std::min(ATo, AText.size());
  if (length < 2 || AFrom > to || to - AFrom < length) return false;
  ASearch = {AText.data(), AText.size(), APattern, AFrom, to - length, (length - 1) / 2, length - 1};
  return true;
}

TByteSearchLevel DetectLevel() {
#ifdef ID_BYTE_SEARCH_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return bsAvx2;
  if (__builtin_cpu_supports("sse2")) return bsSse2;
#endif
  return bsPortable;
}

}  // namespace

TByteSearchLevel BestByteSearchLevel() {
  static const TByteSearchLevel level = DetectLevel();
  return level;
}

std::size_t FindBytes(std::string_view AText, std::string_view APattern, std::size_t AFrom, std::size_t ATo) {
  return FindBytesWith(BestByteSearchLevel(), AText, APattern, AFrom, ATo);
}

std::size_t FindBytesWith(TByteSearchLevel ALevel, std::string_view AText, std::string_view APattern, std::size_t AFrom,
                          std::size_t ATo) {
  if (APattern.size() == 1 && AFrom < std::min(ATo, AText.size())) {
    const void* hit = std::memchr(AText.data() + AFrom, APattern[0], std::min(ATo, AText.size()) - AFrom);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - AText.data()) : None;
  }
  TSearch search;
  if (!SearchFor(search, AText, APattern, AFrom, ATo)) return None;
  // A short span is searched with the narrower blocks, whose start costs less.
  const std::size_t span = search.LastStart + search.Last + 1 - AFrom;
  const TByteSearchLevel level = span < ShortSpan && ALevel == bsAvx2 ? bsSse2 : ALevel;
  switch (std::min(level, BestByteSearchLevel())) {
#ifdef ID_BYTE_SEARCH_X86
    case bsAvx2:
      return FindAvx2Entry(search);
    case bsSse2:
      return FindSse2Entry(search);
#endif
    default:
      return FindPortable(search, AFrom);
  }
}

TEachBeforeSearch::TEachBeforeSearch(std::span<const std::string_view> APatterns, char AStop)
    : count_(APatterns.size()) {
  assert(count_ <= MaxPatterns);
  std::memset(stop_.Bytes, static_cast<unsigned char>(AStop), sizeof stop_.Bytes);
  for (std::size_t i = 0; i < count_; ++i) {
    const std::string_view pattern = APatterns[i];
    assert(pattern.size() >= 2 && pattern.size() <= sizeof(std::uint64_t) && pattern.find(AStop) == None);
    patterns_[i] = pattern;
    std::memset(firsts_[i].Bytes, static_cast<unsigned char>(pattern[0]), sizeof(TLane));
    std::memset(seconds_[i].Bytes, static_cast<unsigned char>(pattern[1]), sizeof(TLane));
    startingWith_[static_cast<unsigned char>(pattern[0])] |= static_cast<std::uint8_t>(1u << i);
    unsigned char word[sizeof(std::uint64_t)] = {};
    unsigned char mask[sizeof(std::uint64_t)] = {};
    std::memcpy(word, pattern.data(), pattern.size());
    std::memset(mask, 0xff, pattern.size());
    std::memcpy(&words_[i], word, sizeof word);
    std::memcpy(&wordMasks_[i], mask, sizeof mask);
  }
}

// The searches of a TEachBeforeSearch. Pending has bit i set while pattern i is not found.
struct TEachBeforeBlocks {
  const TEachBeforeSearch& Search;
  const char* Text;
  std::size_t Size;
  std::size_t* Found;
  std::uint32_t Pending;

  static TEachBeforeBlocks For(const TEachBeforeSearch& ASearch, std::string_view AText, std::size_t* AFound) {
    return {ASearch, AText.data(), AText.size(), AFound, (1u << ASearch.count_) - 1};
  }

  // The patterns not found yet that begin with the byte at AStart.
  std::uint32_t PendingAt(std::size_t AStart) const {
    return Search.startingWith_[static_cast<unsigned char>(Text[AStart])] & Pending;
  }

  void Record(std::size_t AIndex, std::size_t AStart) {
    Found[AIndex] = AStart;
    Pending &= ~(1u << AIndex);
  }

  // Byte by byte from AAt: the patterns never hold the stop byte, so a whole match that starts before
  // the stop ends before it, and the comparison of one that does not stops at the stop or the end.
  std::size_t Portable(std::size_t AAt) {
    for (; AAt < Size; ++AAt) {
      if (Text[AAt] == static_cast<char>(Search.stop_.Bytes[0])) return AAt;
      for (std::uint32_t pending = PendingAt(AAt); pending != 0; pending &= pending - 1) {
        const std::size_t i = static_cast<std::size_t>(std::countr_zero(pending));
        const std::string_view pattern = Search.patterns_[i];
        if (Size - AAt >= pattern.size() && PatternAt(Text + AAt, pattern)) Record(i, AAt);
      }
    }
    return None;
  }

#ifdef ID_BYTE_SEARCH_X86
  // Every block reads this many bytes from its start: a whole word at each of its positions.
  static constexpr std::size_t Reach(std::size_t ABlock) {
    return ABlock + sizeof(std::uint64_t) - 1;
  }

  // Blocks from AAt while a block's reach stays inside the text, then byte by byte. AMasks(at) gives
  // the stop's bits of the block at `at` and the starts where some pattern's first two bytes are in
  // place; the starts before the block's first stop are compared whole, with the patterns that begin
  // with their byte.
  template <std::size_t ABlock, class Masks>
  inline __attribute__((always_inline)) std::size_t InBlocks(std::size_t AAt, Masks&& AMasks) {
    for (; Size - AAt >= Reach(ABlock); AAt += ABlock) {
      const auto [stops, candidates] = AMasks(AAt);
      // The starts before the first stop (every start when the block holds none).
      const std::uint32_t before = (stops & (0u - stops)) - 1;
      for (std::uint32_t starts = candidates & before; starts != 0 && Pending != 0; starts &= starts - 1) {
        const std::size_t start = AAt + static_cast<std::size_t>(std::countr_zero(starts));
        std::uint64_t word;
        std::memcpy(&word, Text + start, sizeof word);
        for (std::uint32_t pending = PendingAt(start); pending != 0; pending &= pending - 1) {
          const std::size_t i = static_cast<std::size_t>(std::countr_zero(pending));
          if (((word ^ Search.words_[i]) & Search.wordMasks_[i]) == 0) Record(i, start);
        }
      }
      if (stops != 0) return AAt + static_cast<std::size_t>(std::countr_zero(stops));
    }
    return Portable(AAt);
  }

  ID_BYTE_SEARCH_PART("sse2") std::size_t Sse2(std::size_t AAt) {
    const auto load = [&](std::size_t AOffset) ID_BYTE_SEARCH_BODY("sse2") {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + AOffset));
    };
    const auto lane = [&](const TEachBeforeSearch::TLane& ALane) ID_BYTE_SEARCH_BODY("sse2") {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(ALane.Bytes));
    };
    return InBlocks<16>(AAt, [&](std::size_t ABlock) ID_BYTE_SEARCH_BODY("sse2") {
      const __m128i here = load(ABlock);
      const __m128i next = load(ABlock + 1);
      __m128i hits = _mm_setzero_si128();
      for (std::size_t i = 0; i < Search.count_; ++i) {
        hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(here, lane(Search.firsts_[i])),
                                                _mm_cmpeq_epi8(next, lane(Search.seconds_[i]))));
      }
      return std::pair{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lane(Search.stop_)))),
                       static_cast<std::uint32_t>(_mm_movemask_epi8(hits))};
    });
  }

  ID_BYTE_SEARCH_PART("avx2") std::size_t Avx2(std::size_t AAt) {
    const auto load = [&](std::size_t AOffset) ID_BYTE_SEARCH_BODY("avx2") {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + AOffset));
    };
    const auto lane = [&](const TEachBeforeSearch::TLane& ALane) ID_BYTE_SEARCH_BODY("avx2") {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(ALane.Bytes));
    };
    return InBlocks<32>(AAt, [&](std::size_t ABlock) ID_BYTE_SEARCH_BODY("avx2") {
      const __m256i here = load(ABlock);
      const __m256i next = load(ABlock + 1);
      __m256i hits = _mm256_setzero_si256();
      for (std::size_t i = 0; i < Search.count_; ++i) {
        hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_cmpeq_epi8(here, lane(Search.firsts_[i])),
                                                      _mm256_cmpeq_epi8(next, lane(Search.seconds_[i]))));
      }
      return std::pair{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, lane(Search.stop_)))),
                       static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))};
    });
  }
#endif
};

namespace {

// The items from AFrom on (see FindItems), found with AFindOpener(search) and AFindStop(blocks, start)
// of one level.
template <class FindOpener, class FindStop>
inline __attribute__((always_inline)) std::size_t ItemsOfLevel(const TEachBeforeSearch& ASearch, std::string_view AText,
                                                               std::string_view AOpener, std::size_t AFrom,
                                                               std::span<TItemHit> AHits, FindOpener&& AFindOpener,
                                                               FindStop&& AFindStop) {
  std::size_t count = 0;
  TSearch opener;
  while (count < AHits.size() && SearchFor(opener, AText, AOpener, AFrom, None)) {
    const std::size_t found = AFindOpener(opener);
    if (found == None) break;
    TItemHit& hit = AHits[count++];
    hit.Start = found + AOpener.size();
    TEachBeforeBlocks blocks = TEachBeforeBlocks::For(ASearch, AText, hit.Found);
    std::fill(std::begin(hit.Found), std::end(hit.Found), None);
    hit.Stop = hit.Start < AText.size() ? AFindStop(blocks, hit.Start) : None;
    if (hit.Stop == None) break;
    AFrom = hit.Stop + 1;
  }
  return count;
}

std::size_t FindItemsPortable(const TEachBeforeSearch& ASearch, std::string_view AText, std::string_view AOpener,
                              std::size_t AFrom, std::span<TItemHit> AHits) {
  return ItemsOfLevel(
      ASearch, AText, AOpener, AFrom, AHits,
      [](const TSearch& AOpenerSearch) { return FindPortable(AOpenerSearch, AOpenerSearch.From); },
      [](TEachBeforeBlocks& ABlocks, std::size_t AStart) { return ABlocks.Portable(AStart); });
}

#ifdef ID_BYTE_SEARCH_X86

ID_BYTE_SEARCH_ENTRY("sse2") std::size_t EachBeforeSse2(TEachBeforeBlocks& ABlocks, std::size_t AAt) {
  return ABlocks.Sse2(AAt);
}

ID_BYTE_SEARCH_ENTRY("avx2") std::size_t EachBeforeAvx2(TEachBeforeBlocks& ABlocks, std::size_t AAt) {
  return ABlocks.Avx2(AAt);
}

// One entry for a whole run of items, so that the loop between them stays inside it.
ID_BYTE_SEARCH_ENTRY("sse2")
std::size_t FindItemsSse2(const TEachBeforeSearch& ASearch, std::string_view AText, std::string_view AOpener,
                          std::size_t AFrom, std::span<TItemHit> AHits) {
  return ItemsOfLevel(
      ASearch, AText, AOpener, AFrom, AHits,
      [](const TSearch& AOpenerSearch) ID_BYTE_SEARCH_BODY("sse2") { return FindSse2(AOpenerSearch); },
      [](TEachBeforeBlocks& ABlocks, std::size_t AStart) ID_BYTE_SEARCH_BODY("sse2") { return ABlocks.Sse2(AStart); });
}

ID_BYTE_SEARCH_ENTRY("avx2")
std::size_t FindItemsAvx2(const TEachBeforeSearch& ASearch, std::string_view AText, std::string_view AOpener,
                          std::size_t AFrom, std::span<TItemHit> AHits) {
  return ItemsOfLevel(
      ASearch, AText, AOpener, AFrom, AHits,
      [](const TSearch& AOpenerSearch) ID_BYTE_SEARCH_BODY("avx2") { return FindAvx2(AOpenerSearch); },
      [](TEachBeforeBlocks& ABlocks, std::size_t AStart) ID_BYTE_SEARCH_BODY("avx2") { return ABlocks.Avx2(AStart); });
}

#endif

}  // namespace

std::size_t TEachBeforeSearch::Find(std::string_view AText, std::size_t AFrom, std::span<std::size_t> AFound) const {
  return FindWith(BestByteSearchLevel(), AText, AFrom, AFound);
}

std::size_t TEachBeforeSearch::FindWith(TByteSearchLevel ALevel, std::string_view AText, std::size_t AFrom,
                                        std::span<std::size_t> AFound) const {
  assert(AFound.size() == count_);
  for (std::size_t& found : AFound) found = None;
  TEachBeforeBlocks blocks = TEachBeforeBlocks::For(*this, AText, AFound.data());
  if (AFrom >= blocks.Size) return None;
#ifdef ID_BYTE_SEARCH_X86
  switch (std::min(ALevel, BestByteSearchLevel())) {
    case bsAvx2:
      return EachBeforeAvx2(blocks, AFrom);
    case bsSse2:
      return EachBeforeSse2(blocks, AFrom);
    default:
      break;
  }
#endif
  return blocks.Portable(AFrom);
}

std::size_t TEachBeforeSearch::FindItems(std::string_view AText, std::string_view AOpener, std::size_t AFrom,
                                         std::span<TItemHit> AHits) const {
  return FindItemsWith(BestByteSearchLevel(), AText, AOpener, AFrom, AHits);
}

std::size_t TEachBeforeSearch::FindItemsWith(TByteSearchLevel ALevel, std::string_view AText, std::string_view AOpener,
                                             std::size_t AFrom, std::span<TItemHit> AHits) const {
#ifdef ID_BYTE_SEARCH_X86
  switch (std::min(ALevel, BestByteSearchLevel())) {
    case bsAvx2:
      return FindItemsAvx2(*this, AText, AOpener, AFrom, AHits);
    case bsSse2:
      return FindItemsSse2(*this, AText, AOpener, AFrom, AHits);
    default:
      break;
  }
#endif
  return FindItemsPortable(*this, AText, AOpener, AFrom, AHits);
}
