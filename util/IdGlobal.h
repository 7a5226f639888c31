// Shared helpers of the whole stack: small sets, token splitting, text and memory search, list
// look-up, IPv4 and host-name tests, path merging, the main-thread test and a pause.
// Positions count from 1 and 0 means "not found", as every caller of these routines expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A set of enumeration values as bits in a 32-bit word.
template <class E>
class TIdSet {
 public:
  constexpr TIdSet() = default;
  constexpr TIdSet(std::initializer_list<E> AValues) {
    for (E value : AValues) Add(value);
  }
  constexpr void Add(E AValue) { bits_ |= Bit(AValue); }
  constexpr void Remove(E AValue) { bits_ &= ~Bit(AValue); }
  constexpr bool Contains(E AValue) const { return (bits_ & Bit(AValue)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TIdSet&) const = default;

 private:
  static constexpr std::uint32_t Bit(E AValue) { return std::uint32_t{1} << static_cast<unsigned>(AValue); }
  std::uint32_t bits_ = 0;
};

// The byte at the 1-based position APos of AText; APos must be in 1..size.
inline char CharAt(std::string_view AText, std::size_t APos) {
  return AText[APos - 1];
}

// 1-based position of AByte in the ASize bytes at AMemory; 0 when absent.
inline std::size_t ByteInMemory(char AByte, const void* AMemory, std::size_t ASize) {
  if (ASize == 0) return 0;
  const void* hit = std::memchr(AMemory, static_cast<unsigned char>(AByte), ASize);
  return hit == nullptr
             ? 0
             : static_cast<std::size_t>(static_cast<const char*>(hit) - static_cast<const char*>(AMemory)) + 1;
}

// Position of the first occurrence of ASubStr in AText, comparing bytes; 0 when absent or empty.
std::size_t BytePos(std::string_view ASubStr, std::string_view AText);

// The text search every module uses, chosen by the platform folder at program start: BytePos on a
// single-byte or UTF-8 system, and where the code page is multi-byte a search that never starts a
// match inside a double-byte character.
using TTextPosFunction = std::size_t (*)(std::string_view ASubStr, std::string_view AText);
extern TTextPosFunction TextPosFunction;
inline std::size_t TextPos(std::string_view ASubStr, std::string_view AText) {
  // A byte search of one byte, the separators most callers look for, is done in place.
  if (ASubStr.size() == 1 && TextPosFunction == &BytePos)
    return ByteInMemory(ASubStr.front(), AText.data(), AText.size());
  return TextPosFunction(ASubStr, AText);
}

// Takes the text before the first ADelimiter. With ADelete the text keeps what follows the
// delimiter (or becomes empty when there is none); without it the text is left as it is.
std::string SplitOff(std::string& VText, std::string_view ADelimiter, bool ADelete = true, bool ACaseSensitive = true);
// As SplitOff, but the delimiter is found without regard to ASCII letter case.
std::string SplitOffNoCase(std::string& VText, std::string_view ADelimiter, bool ADelete = true);

// Last position at or before AStart (-1: the end) where ASubStr occurs, ignoring ASCII case; 0 if none.
std::size_t LastPos(std::string_view ASubStr, std::string_view AText, std::ptrdiff_t AStart = -1);

// Index from 0 of the first entry equal to AText, or -1.
int IndexInList(std::string_view AText, const std::vector<std::string_view>& AList, bool ACaseSensitive);
int IndexInList(std::string_view AText, const std::vector<std::string>& AList, bool ACaseSensitive);

// 1-based position of ABytes in the memory block, 0 when absent (or when ABytes is empty or longer).
// FindInMemory finds a single byte, the line end a reader looks for on every line, in place with
// memchr; FindLongerInMemory is the general search behind it.
std::size_t FindLongerInMemory(std::string_view ABytes, const void* AMemory, std::size_t ASize);
inline std::size_t FindInMemory(std::string_view ABytes, const void* AMemory, std::size_t ASize) {
  if (ABytes.size() != 1 || AMemory == nullptr) return FindLongerInMemory(ABytes, AMemory, ASize);
  return ByteInMemory(ABytes.front(), AMemory, ASize);
}

// Four dot-separated decimal parts from 0 to 255, after trimming blanks; text after a fourth dot is
// not examined.
bool IsValidIPv4(std::string_view AText);
// False for a text that contains a "." and begins with one, and for a valid IPv4 text.
bool IsHostNameText(std::string_view AText);
// The host from its first "." on, or the whole host when it has none.
std::string DomainPart(std::string_view AHost);
// Resolves APath against ABase: an absolute path replaces it, ".." drops a segment, runs of the
// delimiter collapse.
std::string MergePath(std::string_view ABase, std::string_view APath, std::string_view ADelimiter = "/");

// True on the thread that first ran the program's start-up (the GUI thread).
bool IsMainThread();
// Suspends the calling thread.
void PauseFor(std::int32_t AMilliseconds);
inline std::int32_t MinOf(std::int32_t A, std::int32_t B) {
  return B < A ? B : A;
}
