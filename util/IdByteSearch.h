// A forward search for a short byte pattern that is fast where matches are rare, as anchors are in a
// page: sixteen positions at a time are tested for the pattern's first two bytes, and only those
// candidates are compared in full.
#pragma once

#include <cstddef>
#include <string_view>

// The 0-based offset of the first occurrence of APattern in AText at or after AFrom, or npos (also
// for an empty pattern).
std::size_t FindBytes(std::string_view AText, std::string_view APattern, std::size_t AFrom = 0);
