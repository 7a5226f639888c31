/*
 * Formats text, converts decimal numbers and trims, folds and compares byte strings, keeping no
 * state between calls. The number conversions all go through ParseSigned, which answers none for
 * bad input; the callers turn that into a default, an exception or an empty optional. Case folding
 * covers ASCII letters only and ignores the locale, so bytes of 128 and above compare as they are.
 */
#include "util/IdSysUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

unsigned char FoldUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// The whole text must be one decimal number that fits T: blanks, trailing characters and overflow
// all give none.
template <class T>
std::optional<T> ParseSigned(std::string_view AText) {
  if (AText.empty()) return std::nullopt;
  std::string_view digits = AText;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes '-' but not '+'
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  T value{};
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  // With its "+" removed, "+-5" would read as -5, so the two signs together are refused here.
  if (AText.front() == '+' && digits.front() == '-') return std::nullopt;
  return value;
}

}  // namespace

// Arguments are used in order, one for each %s or %d. A missing one gives no text for %s and 0 for
// %d, as does a text passed to %d. Inserted text is not scanned again, so a "%" inside an argument
// stays as it is.
std::string Format(std::string_view AFormat, std::initializer_list<TFormatArg> AArgs) {
  std::string result;
  result.reserve(AFormat.size() + 16);
  const TFormatArg* arg = AArgs.begin();
  for (std::size_t i = 0; i < AFormat.size(); ++i) {
    const char c = AFormat[i];
    if (c != '%' || i + 1 >= AFormat.size()) {
      result.push_back(c);
      continue;
    }
    if (AFormat[i + 1] == '%') {
      result.push_back('%');
      ++i;
      continue;
    }
    // Flags, width and precision: "-0", digits, "." digits.
    std::size_t j = i + 1;
    while (j < AFormat.size() && std::string_view("-0123456789.").find(AFormat[j]) != std::string_view::npos) ++j;
    // An unknown directive is copied through and uses no argument: for "%5x" this appends "%5",
    // and the next turn of the loop appends the "x".
    if (j >= AFormat.size() || (AFormat[j] != 's' && AFormat[j] != 'd')) {
      result.append(AFormat.substr(i, j - i));
      i = j - 1;
      continue;
    }
    const std::string flags(AFormat.substr(i + 1, j - i - 1));
    const bool haveArg = arg != AArgs.end();
    if (AFormat[j] == 's') {
      std::string_view text;
      if (haveArg && std::holds_alternative<std::string_view>(*arg)) text = std::get<std::string_view>(*arg);
      std::string own;
      if (haveArg && std::holds_alternative<std::int64_t>(*arg)) {
        own = std::to_string(std::get<std::int64_t>(*arg));
        text = own;
      }
      result.append(text);
    } else {
      std::int64_t value = 0;
      if (haveArg && std::holds_alternative<std::int64_t>(*arg)) value = std::get<std::int64_t>(*arg);
      // The run time's %d: precision is the minimum number of digits, zero-padded.
      std::size_t precision = 0;
      // "%.3d" turns 7 into "007" and -7 into "-007", as the sign is added after the padding.
      if (auto dot = flags.find('.'); dot != std::string::npos) {
        precision = static_cast<std::size_t>(std::max(0, StrToIntDef(flags.substr(dot + 1), 0)));
      }
      // Negating in unsigned arithmetic keeps the lowest 64-bit value from overflowing, as its
      // magnitude does not fit a signed 64-bit integer.
      const std::uint64_t magnitude =
          value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      std::string digits = std::to_string(magnitude);
      if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
      if (value < 0) digits.insert(0, 1, '-');
      result.append(digits);
    }
    if (haveArg) ++arg;
    i = j;
  }
  return result;
}

std::optional<std::int32_t> TryStrToInt(std::string_view AText) {
  return ParseSigned<std::int32_t>(AText);
}

std::optional<std::int64_t> TryStrToInt64(std::string_view AText) {
  return ParseSigned<std::int64_t>(AText);
}

// A number out of range gives ADefault just as malformed text does.
std::int32_t StrToIntDef(std::string_view AText, std::int32_t ADefault) {
  return TryStrToInt(AText).value_or(ADefault);
}

[[noreturn]] static void RaiseNotAnInteger(std::string_view AText) {
  throw EConvertError(Format("'%s' is not a valid integer value", {AText}));
}

std::int32_t StrToInt(std::string_view AText) {
  if (auto value = TryStrToInt(AText)) return *value;
  RaiseNotAnInteger(AText);
}

std::uint32_t StrToUInt32(std::string_view AText) {
  if (auto value = TryStrToUInt32(AText)) return *value;
  RaiseNotAnInteger(AText);
}

// Parsing as 64 bits leaves room to see both ends of the range: "4294967295" is accepted,
// "4294967296" and "-1" are not.
std::optional<std::uint32_t> TryStrToUInt32(std::string_view AText) {
  auto value = ParseSigned<std::int64_t>(AText);
  if (!value || *value < 0 || *value > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string Trim(std::string_view AText) {
  return std::string(TrimView(AText));
}

std::string TrimLeft(std::string_view AText) {
  return std::string(TrimLeftView(AText));
}

std::string TrimRight(std::string_view AText) {
  return std::string(TrimRightView(AText));
}

std::string UpperCase(std::string_view AText) {
  std::string result(AText);
  for (char& c : result) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  return result;
}

std::string LowerCase(std::string_view AText) {
  std::string result(AText);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return result;
}

// Letters compare as upper case, so "_" (95) sorts after "b" (taken as 66). When one text begins
// the other, the shorter comes first.
int CompareText(std::string_view A, std::string_view B) {
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int a = FoldUpper(static_cast<unsigned char>(A[i]));
    const int b = FoldUpper(static_cast<unsigned char>(B[i]));
    if (a != b) return a - b;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  // Header names mostly match byte for byte: eight bytes at a time are compared as they are, and
  // only a block that differs is folded.
  std::size_t i = 0;
  // A differing block ends this loop with i at its start, and the byte loop folds from there to
  // the end. For 20 bytes that first differ at index 10, it resumes at 8.
  for (; i + 8 <= A.size(); i += 8) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, A.data() + i, 8);
    std::memcpy(&b, B.data() + i, 8);
    if (a != b) break;
  }
  for (; i < A.size(); ++i) {
    const auto a = static_cast<unsigned char>(A[i]);
    const auto b = static_cast<unsigned char>(B[i]);
    if (a != b && FoldUpper(a) != FoldUpper(b)) return false;
  }
  return true;
}

// An empty prefix matches every text.
bool StartsText(std::string_view APrefix, std::string_view AText) {
  return AText.size() >= APrefix.size() && SameText(APrefix, AText.substr(0, APrefix.size()));
}
