// Run-time basics the whole system leans on: the common exception base, text-to-number conversion
// with the conversion error, the %s/%d format routine, and ASCII text helpers over byte strings.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The common exception base of the run time: one message text. Every failure the system raises on
// purpose is an Exception; anything else (std::bad_alloc, logic errors) is not caught as one.
class Exception : public std::exception {
 public:
  explicit Exception(std::string AMessage) : Message(std::move(AMessage)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// A text that does not read as the number, date or class that was asked for.
class EConvertError : public Exception {
  using Exception::Exception;
};

// A stream that delivers fewer bytes than were asked for.
class EReadError : public Exception {
  using Exception::Exception;
};

// One argument of Format: a byte string for %s, an integer for %d.
using TFormatArg = std::variant<std::string_view, std::int64_t>;

// Fills %s and %d (also with flags, width and precision, as in %0.2d) from AArgs in order; %% is a
// percent sign. Arguments beyond the placeholders are ignored; a placeholder without an argument
// takes an empty text or 0.
std::string Format(std::string_view AFormat, std::initializer_list<TFormatArg> AArgs = {});

// Reads a signed decimal integer: an optional sign and one or more digits, nothing else, within the
// 32-bit range. std::nullopt for anything else.
std::optional<std::int32_t> TryStrToInt(std::string_view AText);
std::optional<std::int64_t> TryStrToInt64(std::string_view AText);
// As TryStrToInt, AExisting when the text is not such a number.
std::int32_t StrToIntDef(std::string_view AText, std::int32_t ADefault);
// As TryStrToInt; raises EConvertError "'%s' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view AText);
// Unsigned decimal for the 32-bit range values of header fields.
std::optional<std::uint32_t> TryStrToUInt32(std::string_view AText);
// As TryStrToUInt32; raises EConvertError "'%s' is not a valid integer value" otherwise.
std::uint32_t StrToUInt32(std::string_view AText);

// Bytes with codes 0 to 32 removed from both ends, from the left only, or from the right only.
std::string Trim(std::string_view AText);
std::string TrimLeft(std::string_view AText);
std::string TrimRight(std::string_view AText);
// The same, as views into AText.
inline std::string_view TrimLeftView(std::string_view AText) {
  std::size_t i = 0;
  while (i < AText.size() && static_cast<unsigned char>(AText[i]) <= 32) ++i;
  return AText.substr(i);
}
inline std::string_view TrimRightView(std::string_view AText) {
  std::size_t n = AText.size();
  while (n > 0 && static_cast<unsigned char>(AText[n - 1]) <= 32) --n;
  return AText.substr(0, n);
}
inline std::string_view TrimView(std::string_view AText) {
  return TrimRightView(TrimLeftView(AText));
}
// Calls AVisit with each item of the comma-separated list AList, trimmed, in list order.
template <class Visit>
void ForEachListItem(std::string_view AList, Visit&& AVisit) {
  while (!AList.empty()) {
    const std::size_t comma = AList.find(',');
    AVisit(TrimView(AList.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    AList.remove_prefix(comma + 1);
  }
}
// ASCII letters folded; every other byte unchanged.
std::string UpperCase(std::string_view AText);
std::string LowerCase(std::string_view AText);
bool SameText(std::string_view A, std::string_view B);
// <0, 0, >0 after folding ASCII letters to upper case.
int CompareText(std::string_view A, std::string_view B);
bool StartsText(std::string_view APrefix, std::string_view AText);
