#include "util/IdByteSearch.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define ID_BYTE_SEARCH_SSE2 1
#endif

namespace {

constexpr std::size_t None = std::string_view::npos;

// The pattern's bytes after the first two, which the candidate test has already compared.
bool RestMatches(const char* AText, std::string_view APattern) {
  for (std::size_t i = 2; i < APattern.size(); ++i) {
    if (AText[i] != APattern[i]) return false;
  }
  return true;
}

#ifdef ID_BYTE_SEARCH_SSE2
// Bit i is set where AText[i] and AText[i + 1] are the pattern's first two bytes; reads 17 bytes.
std::uint32_t Candidates(const char* AText, __m128i AFirsts, __m128i ASeconds) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AText));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + 1));
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, AFirsts), _mm_cmpeq_epi8(next, ASeconds))));
}
#endif

}  // namespace

std::size_t FindBytes(std::string_view AText, std::string_view APattern, std::size_t AFrom) {
  const std::size_t length = APattern.size();
  if (length == 0 || AFrom > AText.size() || AText.size() - AFrom < length) return None;
  const char* const text = AText.data();
  if (length == 1) {
    const void* hit = std::memchr(text + AFrom, APattern[0], AText.size() - AFrom);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text) : None;
  }
  const std::size_t lastStart = AText.size() - length;  // the last offset where a match fits
  std::size_t at = AFrom;
#ifdef ID_BYTE_SEARCH_SSE2
  constexpr std::size_t block = 16;
  const __m128i firsts = _mm_set1_epi8(APattern[0]);
  const __m128i seconds = _mm_set1_epi8(APattern[1]);
  // Tests the block at ABlock, without the candidates before AFirst that an earlier block had.
  const auto searchBlock = [&](std::size_t ABlock, std::size_t AFirst) {
    std::uint32_t candidates = Candidates(text + ABlock, firsts, seconds) >> (AFirst - ABlock) << (AFirst - ABlock);
    for (; candidates != 0; candidates &= candidates - 1) {
      const std::size_t start = ABlock + static_cast<std::size_t>(std::countr_zero(candidates));
      if (start > lastStart) return None;
      if (RestMatches(text + start, APattern)) return start;
    }
    return None;
  };
  if (AText.size() > block) {
    // Whole blocks while both loads stay inside the text, then one block that ends with the text.
    for (; at + block < AText.size(); at += block) {
      if (const std::size_t found = searchBlock(at, at); found != None) return found;
    }
    return at > lastStart ? None : searchBlock(AText.size() - block - 1, at);
  }
#endif
  // One position at a time, where the text is too short for a block or blocks are not available.
  for (; at <= lastStart; ++at) {
    if (text[at] == APattern[0] && text[at + 1] == APattern[1] && RestMatches(text + at, APattern)) return at;
  }
  return None;
}
