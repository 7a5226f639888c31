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

// The first occurrence of each of APatterns (two or more bytes each) that starts at or after AFrom and
// ends at or before ATo, in AFound[i] (npos where there is none), found in one pass over the span:
// sixteen positions at a time are tested for every pattern's first two bytes. Bytes past ATo may be
// read, as with FindBytes. AFound holds as many entries as APatterns.
void FindEach(std::string_view AText, std::span<const std::string_view> APatterns, std::size_t AFrom, std::size_t ATo,
              std::span<std::size_t> AFound);
void FindEachWith(TByteSearchLevel ALevel, std::string_view AText, std::span<const std::string_view> APatterns,
                  std::size_t AFrom, std::size_t ATo, std::span<std::size_t> AFound);
