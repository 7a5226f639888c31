/*
 * Finds, splits and compares text and bytes, tests IPv4 and host-name texts, merges paths and
 * offers small thread helpers. The position searches return 0 for none, and SplitAt relies on this
 * when it cuts. Both SplitOff forms locate the delimiter and leave the cutting to SplitAt;
 * IsValidIPv4 takes its parts off with SplitOff, and IsHostNameText builds on that test.
 */
#include "util/IdGlobal.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "util/IdSysUtils.h"

namespace {

// The 0-based position of ANeedle in AHaystack, or npos; a single byte goes straight to memchr.
std::size_t Find(std::string_view AHaystack, std::string_view ANeedle) {
  return ANeedle.size() == 1 ? AHaystack.find(ANeedle.front()) : AHaystack.find(ANeedle);
}

}  // namespace

std::size_t BytePos(std::string_view ASubStr, std::string_view AText) {
  // An empty ASubStr would otherwise be found at offset 0 and reported as position 1.
  if (ASubStr.empty()) return 0;
  const std::size_t p = Find(AText, ASubStr);
  return p == std::string_view::npos ? 0 : p + 1;
}

namespace {

bool IsZeroByte(std::string_view ADelimiter) {
  return ADelimiter.size() == 1 && ADelimiter[0] == '\0';
}

// The text before the delimiter found at the 1-based position APos (0: none), removed with the
// delimiter when ADelete is set.
std::string SplitAt(std::string& VText, std::size_t APos, std::size_t ADelimiterLength, bool ADelete) {
  if (APos == 0) {
    std::string result = VText;
    if (ADelete) VText.clear();
    return result;
  }
  std::string result = VText.substr(0, APos - 1);
  // In "a:b" the colon is at position 2, so "a" is returned and 1 + 1 bytes are erased, leaving
  // "b".
  if (ADelete) VText.erase(0, APos - 1 + ADelimiterLength);
  return result;
}

}  // namespace

std::string SplitOff(std::string& VText, std::string_view ADelimiter, bool ADelete, bool ACaseSensitive) {
  if (!ACaseSensitive) return SplitOffNoCase(VText, ADelimiter, ADelete);
  // A zero-byte delimiter is searched with BytePos, whatever search TextPosFunction points to.
  const std::size_t p = IsZeroByte(ADelimiter) ? BytePos(ADelimiter, VText) : TextPos(ADelimiter, VText);
  return SplitAt(VText, p, ADelimiter.size(), ADelete);
}

std::string SplitOffNoCase(std::string& VText, std::string_view ADelimiter, bool ADelete) {
  // The position found in the upper-cased copies is applied to VText itself, so UpperCase must
  // keep each byte at its place.
  const std::size_t p =
      IsZeroByte(ADelimiter) ? BytePos(ADelimiter, VText) : TextPos(UpperCase(ADelimiter), UpperCase(VText));
  return SplitAt(VText, p, ADelimiter.size(), ADelete);
}

std::size_t LastPos(std::string_view ASubStr, std::string_view AText, std::ptrdiff_t AStart) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(ASubStr.size());
  const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(AText.size());
  if (AStart == -1) AStart = length;
  // The last place where ASubStr still fits: in 6 bytes a text of 3 can start at 4 at the latest.
  // For an ASubStr longer than AText this is 0 or less, which the signed types allow, and the loop
  // does not run.
  std::ptrdiff_t i = std::min(AStart, length - n + 1);
  for (; i >= 1; --i) {
    if (SameText(AText.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n)), ASubStr)) {
      return static_cast<std::size_t>(i);
    }
  }
  return 0;
}

namespace {

template <class List>
int IndexInListOf(std::string_view AText, const List& AList, bool ACaseSensitive) {
  for (std::size_t i = 0; i < AList.size(); ++i) {
    // A view lets one template serve both list types without copying the entries.
    const std::string_view entry = AList[i];
    if (ACaseSensitive ? entry == AText : SameText(entry, AText)) return static_cast<int>(i);
  }
  return -1;
}

// Reads a decimal part for the IPv4 tests; -1 when it is not a number.
std::int32_t ReadPart(std::string_view APart) {
  return StrToIntDef(APart, -1);
}

}  // namespace

int IndexInList(std::string_view AText, const std::vector<std::string_view>& AList, bool ACaseSensitive) {
  return IndexInListOf(AText, AList, ACaseSensitive);
}

int IndexInList(std::string_view AText, const std::vector<std::string>& AList, bool ACaseSensitive) {
  return IndexInListOf(AText, AList, ACaseSensitive);
}

std::size_t FindLongerInMemory(std::string_view ABytes, const void* AMemory, std::size_t ASize) {
  const std::size_t n = ABytes.size();
  if (n == 0 || n > ASize || AMemory == nullptr) return 0;
  // The first byte is found with memchr and the rest compared where it matches.
  const std::size_t p = Find(std::string_view(static_cast<const char*>(AMemory), ASize), ABytes);
  return p == std::string_view::npos ? 0 : p + 1;
}

bool IsValidIPv4(std::string_view AText) {
  std::string rest = Trim(AText);
  for (int i = 0; i < 4; ++i) {
    // SplitOff empties rest once no dot is left, so the fourth round of "1.2.3" reads an empty
    // part and fails.
    const std::int32_t value = ReadPart(SplitOff(rest, "."));
    if (value < 0 || value > 255) return false;
  }
  return true;
}

bool IsHostNameText(std::string_view AText) {
  if (AText.find('.') != std::string_view::npos && !AText.empty() && AText.front() == '.') return false;
  return !IsValidIPv4(AText);
}

std::string DomainPart(std::string_view AHost) {
  const std::size_t dot = AHost.find('.');
  return std::string(dot == std::string_view::npos ? AHost : AHost.substr(dot));
}

std::string MergePath(std::string_view ABase, std::string_view APath, std::string_view ADelimiter) {
  // An absolute APath is returned as it stands, without collapsing delimiters or resolving "..".
  if (TextPos(ADelimiter, APath) == 1) return std::string(APath);
  const auto endsWith = [&](std::string_view text) {
    return !ADelimiter.empty() && text.size() >= ADelimiter.size() &&
           text.substr(text.size() - ADelimiter.size()) == ADelimiter;
  };
  // Taken from APath itself, because dropping a segment for ".." leaves a delimiter at the end
  // that APath did not ask for.
  const bool keepTrail = APath.empty() || endsWith(APath);
  std::string work(ABase);
  if (!work.empty() && !endsWith(work)) work += ADelimiter;
  work += APath;

  std::string result;
  for (std::size_t i = 0; i < work.size();) {
    if (!ADelimiter.empty() && work.compare(i, ADelimiter.size(), ADelimiter) == 0) {
      if (i == 0) {
        result = ADelimiter;
      } else if (!endsWith(result)) {
        result += ADelimiter;
      }
      i += ADelimiter.size();
      continue;
    }
    if (work[i] == '.' && endsWith(result) && work.compare(i, 2, "..") == 0) {
      // The delimiter goes first, or the loop below would stop at once; the loop then drops the
      // segment back to the delimiter before it. In "/a/b/../c" this leaves "/a/", the next
      // delimiter is skipped as a repeat, and the result is "/a/c".
      result.erase(result.size() - ADelimiter.size());
      while (!result.empty() && !endsWith(result)) result.pop_back();
      i += 2;
      continue;
    }
    result.push_back(work[i]);
    ++i;
  }
  // "/a/b" merged with ".." arrives here as "/a/" and becomes "/a"; a result that is just the
  // delimiter is the root and stays.
  if (result != ADelimiter && endsWith(result) && !keepTrail) result.erase(result.size() - ADelimiter.size());
  return result;
}

namespace {
// Taken when the program's static data is set up, which runs on the main thread before main().
const std::thread::id mainThreadId = std::this_thread::get_id();
}  // namespace

bool IsMainThread() {
  // Static initialisers of other source files may run before mainThreadId is set, so the answer
  // can be relied on from main() on.
  return std::this_thread::get_id() == mainThreadId;
}

void PauseFor(std::int32_t AMilliseconds) {
  // Zero and negative values return at once.
  if (AMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}
