// The text search for a multi-byte code page, where a byte may begin a double-byte character (a
// lead byte) and the next one belongs to it: a match may begin only where a character begins, so
// a trail byte that happens to equal the pattern's first byte is never taken for it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// For each byte value, whether it is a lead byte of the code page.
using TLeadByteTable = std::array<bool, 256>;

// As BytePos (1-based, 0 when absent or empty), counting only matches that begin at a character.
std::size_t MultiBytePos(std::string_view ASubStr, std::string_view AText, const TLeadByteTable& ALeadBytes);
