#include "util/IdByteSearch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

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
#endif

namespace {

constexpr std::size_t None = std::string_view::npos;
constexpr std::size_t ShortSpan = 64;
constexpr std::size_t MaxEachPatterns = 8;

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

// One search for several patterns at once; Missing counts the patterns not found yet.
struct TEachSearch {
  const char* Text;
  std::size_t Size;
  std::span<const std::string_view> Patterns;
  std::size_t To;
  std::span<std::size_t> Found;
  std::size_t Missing;
};

// Records the patterns not found yet that occur at AStart and end by To; true once all are found.
inline __attribute__((always_inline)) bool RecordAt(TEachSearch& ASearch, std::size_t AStart) {
  const char* const text = ASearch.Text + AStart;
  for (std::size_t i = 0; i < ASearch.Patterns.size(); ++i) {
    const std::string_view pattern = ASearch.Patterns[i];
    if (text[0] != pattern[0] || text[1] != pattern[1] || ASearch.Found[i] != None) continue;
    if (AStart + pattern.size() > ASearch.To || !PatternAt(text, pattern)) continue;
    ASearch.Found[i] = AStart;
    --ASearch.Missing;
  }
  return ASearch.Missing == 0;
}

void FindEachPortable(TEachSearch& ASearch, std::size_t AAt) {
  for (; AAt + 2 <= ASearch.To; ++AAt) {
    if (RecordAt(ASearch, AAt)) return;
  }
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

ID_BYTE_SEARCH_ENTRY("sse2") std::size_t FindSse2(const TSearch& ASearch) {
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

ID_BYTE_SEARCH_ENTRY("avx2") std::size_t FindAvx2(const TSearch& ASearch) {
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

// Blocks tested for every pattern's first two bytes, then one block that ends with the text, as in
// FindInBlocks; ACandidates(at) gives the filter bits of the block at `at`.
template <std::size_t ABlock, class Candidates>
inline __attribute__((always_inline)) void FindEachInBlocks(TEachSearch& ASearch, std::size_t AAt,
                                                            Candidates&& ACandidates) {
  constexpr std::size_t reach = ABlock + 1;
  // True once every pattern is found or the candidates pass the last start.
  const auto record = [&](std::size_t AStart, std::uint32_t ABits) {
    for (; ABits != 0; ABits &= ABits - 1) {
      const std::size_t start = AStart + static_cast<std::size_t>(std::countr_zero(ABits));
      if (start + 2 > ASearch.To || RecordAt(ASearch, start)) return true;
    }
    return false;
  };
  for (; AAt + 2 <= ASearch.To && ASearch.Size - AAt >= reach; AAt += ABlock) {
    if (record(AAt, ACandidates(AAt))) return;
  }
  if (AAt + 2 > ASearch.To) return;
  if (ASearch.Size < reach) return FindEachPortable(ASearch, AAt);
  const std::size_t last = ASearch.Size - reach;  // before AAt, by less than one block
  record(last, ACandidates(last) >> (AAt - last) << (AAt - last));
}

ID_BYTE_SEARCH_ENTRY("sse2") void FindEachSse2(TEachSearch& ASearch, std::size_t AAt) {
  __m128i firsts[MaxEachPatterns], seconds[MaxEachPatterns];
  const std::size_t count = ASearch.Patterns.size();
  for (std::size_t i = 0; i < count; ++i) {
    firsts[i] = _mm_set1_epi8(ASearch.Patterns[i][0]);
    seconds[i] = _mm_set1_epi8(ASearch.Patterns[i][1]);
  }
  FindEachInBlocks<16>(ASearch, AAt, [&](std::size_t ABlock) ID_BYTE_SEARCH_BODY("sse2") {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASearch.Text + ABlock));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASearch.Text + ABlock + 1));
    __m128i hits = _mm_setzero_si128();
    for (std::size_t i = 0; i < count; ++i) {
      hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(here, firsts[i]), _mm_cmpeq_epi8(next, seconds[i])));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  });
}

ID_BYTE_SEARCH_ENTRY("avx2") void FindEachAvx2(TEachSearch& ASearch, std::size_t AAt) {
  __m256i firsts[MaxEachPatterns], seconds[MaxEachPatterns];
  const std::size_t count = ASearch.Patterns.size();
  for (std::size_t i = 0; i < count; ++i) {
    firsts[i] = _mm256_set1_epi8(ASearch.Patterns[i][0]);
    seconds[i] = _mm256_set1_epi8(ASearch.Patterns[i][1]);
  }
  FindEachInBlocks<32>(ASearch, AAt, [&](std::size_t ABlock) ID_BYTE_SEARCH_BODY("avx2") {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASearch.Text + ABlock));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ASearch.Text + ABlock + 1));
    __m256i hits = _mm256_setzero_si256();
    for (std::size_t i = 0; i < count; ++i) {
      hits = _mm256_or_si256(hits,
                             _mm256_and_si256(_mm256_cmpeq_epi8(here, firsts[i]), _mm256_cmpeq_epi8(next, seconds[i])));
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
  });
}

#endif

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
  const std::size_t length = APattern.size();
  const std::size_t to = std::min(ATo, AText.size());
  if (length == 0 || AFrom > to || to - AFrom < length) return None;
  if (length == 1) {
    const void* hit = std::memchr(AText.data() + AFrom, APattern[0], to - AFrom);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - AText.data()) : None;
  }
  const TSearch search{AText.data(), AText.size(), APattern, AFrom, to - length, (length - 1) / 2, length - 1};
  // A short span is searched with the narrower blocks, whose start costs less.
  const TByteSearchLevel level = to - AFrom < ShortSpan && ALevel == bsAvx2 ? bsSse2 : ALevel;
  switch (std::min(level, BestByteSearchLevel())) {
#ifdef ID_BYTE_SEARCH_X86
    case bsAvx2:
      return FindAvx2(search);
    case bsSse2:
      return FindSse2(search);
#endif
    default:
      return FindPortable(search, AFrom);
  }
}

void FindEach(std::string_view AText, std::span<const std::string_view> APatterns, std::size_t AFrom, std::size_t ATo,
              std::span<std::size_t> AFound) {
  FindEachWith(BestByteSearchLevel(), AText, APatterns, AFrom, ATo, AFound);
}

void FindEachWith(TByteSearchLevel ALevel, std::string_view AText, std::span<const std::string_view> APatterns,
                  std::size_t AFrom, std::size_t ATo, std::span<std::size_t> AFound) {
  assert(APatterns.size() <= MaxEachPatterns && AFound.size() == APatterns.size());
  for (std::size_t& found : AFound) found = None;
  assert(
      std::all_of(APatterns.begin(), APatterns.end(), [](std::string_view APattern) { return APattern.size() >= 2; }));
  TEachSearch search{AText.data(), AText.size(), APatterns, std::min(ATo, AText.size()), AFound, APatterns.size()};
  if (AFrom >= search.To) return;
#ifdef ID_BYTE_SEARCH_X86
  switch (std::min(ALevel, BestByteSearchLevel())) {
    case bsAvx2:
      return FindEachAvx2(search, AFrom);
    case bsSse2:
      return FindEachSse2(search, AFrom);
    default:
      break;
  }
#endif
  FindEachPortable(search, AFrom);
}
