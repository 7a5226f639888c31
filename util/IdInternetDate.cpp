#include "util/IdInternetDate.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdGlobal.h"
#include "util/IdSysUtils.h"
#include "util/IdTimeZone.h"

namespace {

constexpr std::array<std::string_view, 7> OutputDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> OutputMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::array<std::string_view, 7> InputDayNames = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr std::array<std::string_view, 12> InputMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// 1 and up for the name of ANames that AText is, ASCII letter case ignored; 0 for none. Every name is
// three upper-case letters, so only a text of three bytes can be one.
template <std::size_t N>
int ThreeLetterIndex(std::string_view AText, const std::array<std::string_view, N>& ANames) {
  if (AText.size() != 3) return 0;
  const auto upper = [&](std::size_t i) {
    const char c = AText[i];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  };
  const char a = upper(0), b = upper(1), c = upper(2);
  for (std::size_t i = 0; i < N; ++i) {
    if (ANames[i][0] == a && ANames[i][1] == b && ANames[i][2] == c) return static_cast<int>(i) + 1;
  }
  return 0;
}

// At most ACount characters of AText from the 0-based AIndex; empty past the end.
std::string_view Copy(std::string_view AText, std::size_t AIndex, std::size_t ACount) {
  return AIndex >= AText.size() ? std::string_view() : AText.substr(AIndex, ACount);
}

// The day and month in either order: the delimiter is "-" when the text starts like 06-Nov-94,
// otherwise a blank; whichever part names a month comes first is the month.
struct TDayMonth {
  std::int32_t Day;
  std::int32_t Month;
};

TDayMonth TakeDayAndMonth(std::string& VText) {
  const std::size_t dash = TextPos("-", VText);
  const std::size_t blank = TextPos(" ", VText);
  const std::string_view delimiter = dash > 1 && dash < blank ? "-" : " ";
  const auto take = [&] {
    std::string part = SplitOff(VText, delimiter);
    VText = TrimLeft(VText);
    return part;
  };
  const auto readDay = [](std::string_view APart) { return StrToIntDef(APart, 1); };
  if (MonthNameIndex(SplitOff(VText, delimiter, false)) != 0) {
    const std::int32_t month = MonthNameIndex(take());
    return {readDay(take()), month};
  }
  const std::int32_t day = readDay(take());
  return {day, MonthNameIndex(take())};
}

// The year, also from the form that writes the time before it (Sun Nov 6 08:49:37 1994): a first
// part that does not read as a year is put back as the text, and the rest of the text is the year.
// Two-digit years below 80 are in the 2000s. A negative year is none (the year is unsigned).
std::optional<std::int32_t> TakeYear(std::string& VText) {
  std::string part = SplitOff(VText, " ");
  std::int32_t year = StrToIntDef(part, 1900);
  if (year == 1900) {
    year = StrToIntDef(VText, 1900);
    VText = std::move(part);
  }
  if (year < 0) return std::nullopt;
  if (year < 80) return year + 2000;
  if (year < 100) return year + 1900;
  return year;
}

// The time of day written h:m:s at the front of VText, each part 0 when it is not a number.
std::optional<TDateTime> TakeTime(std::string& VText) {
  std::string part = SplitOff(VText, " ");
  const std::int32_t hours = StrToIntDef(SplitOff(part, ":"), 0);
  const std::int32_t minutes = StrToIntDef(SplitOff(part, ":"), 0);
  const std::int32_t seconds = StrToIntDef(SplitOff(part, " "), 0);
  return TryEncodeTime(hours, minutes, seconds, 0);
}

// The number written by ACount decimal digits at AIndex of AText, which holds them; none when a byte
// is no digit.
std::optional<std::int32_t> Digits(std::string_view AText, std::size_t AIndex, std::size_t ACount) {
  std::int32_t value = 0;
  for (std::size_t i = AIndex; i < AIndex + ACount; ++i) {
    const char c = AText[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The date and time of the one form servers send nearly always, "Sun, 06 Nov 1994 08:49:37 GMT", read
// in place. Anything else, and the years the general reading treats apart (below 100, and 1900), is
// none, so that the general reading decides; where this one answers, it gives what that one gives.
constexpr std::string_view FixedDateShape = "Ddd, 00 Mmm 0000 00:00:00 GMT";

std::optional<TDateTime> ReadFixedDate(std::string_view AText) {
  constexpr std::string_view shape = FixedDateShape;
  if (AText.size() != shape.size()) return std::nullopt;
  // The bytes that are the same in every such date: ", " after the day name, the blanks, the
  // colons and " GMT".
  for (const std::size_t i : {3u, 4u, 7u, 11u, 16u, 19u, 22u, 25u, 26u, 27u, 28u}) {
    if (AText[i] != shape[i]) return std::nullopt;
  }
  if (DayNameIndex(AText.substr(0, 3)) == 0) return std::nullopt;
  const int month = MonthNameIndex(AText.substr(8, 3));
  const std::optional<std::int32_t> day = Digits(AText, 5, 2);
  const std::optional<std::int32_t> year = Digits(AText, 12, 4);
  const std::optional<std::int32_t> hours = Digits(AText, 17, 2);
  const std::optional<std::int32_t> minutes = Digits(AText, 20, 2);
  const std::optional<std::int32_t> seconds = Digits(AText, 23, 2);
  if (month == 0 || !day || !year || !hours || !minutes || !seconds || *year < 100 || *year == 1900) {
    return std::nullopt;
  }
  const std::optional<TDateTime> date = TryEncodeDate(*year, month, *day);
  const std::optional<TDateTime> time = TryEncodeTime(*hours, *minutes, *seconds, 0);
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

// The dates of the common form read last on this thread, and what they read as. A server sends the
// same "Date" for a second and the same "Last-Modified" while the page stays the same, so most
// readings repeat one of the two.
class TFixedDateMemo {
 public:
  std::optional<TDateTime> Read(std::string_view AText) {
    for (const TEntry& entry : entries_) {
      if (entry.Used && AText.size() == entry.Text.size() &&
          std::memcmp(AText.data(), entry.Text.data(), entry.Text.size()) == 0) {
        return entry.Value;
      }
    }
    const std::optional<TDateTime> value = ReadFixedDate(AText);
    if (!value) return value;
    TEntry& entry = entries_[next_];
    std::memcpy(entry.Text.data(), AText.data(), entry.Text.size());  // a date of the form has its length
    entry.Value = *value;
    entry.Used = true;
    next_ = 1 - next_;
    return value;
  }

 private:
  struct TEntry {
    std::array<char, FixedDateShape.size()> Text{};
    TDateTime Value = 0;
    bool Used = false;
  };
  std::array<TEntry, 2> entries_{};
  std::size_t next_ = 0;
};

}  // namespace

TDateTime ParseInternetDate(std::string& VText) {
  VText = Trim(VText);
  if (VText.empty()) return 0;
  if (DayNameIndex(Copy(VText, 0, 3)) != 0) {  // drops "Sun," as well as "Sunday,"
    SplitOff(VText, " ");
    VText = TrimLeft(VText);
  }
  const TDayMonth dayMonth = TakeDayAndMonth(VText);
  const std::optional<std::int32_t> year = TakeYear(VText);
  if (!year) return 0;
  const std::optional<TDateTime> date = TryEncodeDate(*year, dayMonth.Month, dayMonth.Day);
  if (!date) return 0;
  TDateTime result = *date;
  if (TextPos(":", VText) != 0) {
    const std::optional<TDateTime> time = TakeTime(VText);
    if (!time) return 0;
    result += *time;
  }
  VText = TrimLeft(VText);
  return result;
}

TDateTime InternetDateToLocal(std::string_view AText) {
  return InternetDateToLocal(AText, LocalOffsetFromUTC());
}

TDateTime InternetDateToLocal(std::string_view AText, TDateTime ALocalOffset) {
  thread_local TFixedDateMemo memo;
  if (const std::optional<TDateTime> fixed = memo.Read(AText)) return *fixed + ALocalOffset;
  std::string text(AText);
  const TDateTime value = ParseInternetDate(text);
  const TDateTime offset = text.size() >= 5 ? ParseZoneOffset(text) : 0;
  return value - offset + ALocalOffset;
}

std::string FormatInternetDate(TDateTime AValue, bool AIsGMT) {
  std::uint16_t year, month, day, hour, minute, second, msec;
  DecodeDate(AValue, year, month, day);
  DecodeTime(AValue, hour, minute, second, msec);
  const std::string time = Format("%0.2d:%0.2d:%0.2d", {hour, minute, second});
  const std::string zone = FormatZoneOffset(LocalOffsetFromUTC(), AIsGMT);
  return Format("%s, %d %s %d %s %s", {OutputDayNames[static_cast<std::size_t>(DayOfWeek(AValue) - 1)], day,
                                       OutputMonthNames[month - 1u], year, time, zone});
}

TDateTime LocalOffsetFromUTC() {
  return LocalOffsetOfZoneBias(SystemTimeZoneBias());
}

TDateTime LocalOffsetOfZoneBias(std::optional<std::int32_t> AZoneBias) {
  if (!AZoneBias) throw EIdFailedToRetreiveTimeZoneInfo(std::string(IdResourceStrings::RSFailedTimeZoneInfo));
  const std::int32_t minutes = std::abs(*AZoneBias);
  const TDateTime offset = EncodeTime(minutes / 60, minutes % 60, 0, 0);
  return *AZoneBias > 0 ? -offset : offset;
}

std::string FormatZoneOffset(TDateTime AOffset, bool AIsGMT) {
  if (AOffset == 0 && AIsGMT) return "GMT";
  std::uint16_t hour, minute, second, msec;
  DecodeTime(std::fabs(AOffset), hour, minute, second, msec);
  std::string text = Format(" %0.2d%0.2d", {hour, minute});
  text[0] = AOffset < 0 ? '-' : '+';
  return text;
}

TDateTime ParseZoneOffset(std::string_view AText) {
  const std::string trimmed = Trim(AText);
  const std::string_view text = Copy(trimmed, 0, 5);
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return 0;
  const std::optional<std::int32_t> hours = TryStrToInt(Copy(text, 1, 2));
  const std::optional<std::int32_t> minutes = TryStrToInt(Copy(text, 3, 2));
  if (!hours || !minutes) return 0;
  const std::optional<TDateTime> offset = TryEncodeTime(*hours, *minutes, 0, 0);
  if (!offset) return 0;
  return text[0] == '-' ? -*offset : *offset;
}

int DayNameIndex(std::string_view AText) {
  return ThreeLetterIndex(AText, InputDayNames);
}

int MonthNameIndex(std::string_view AText) {
  return ThreeLetterIndex(AText, InputMonthNames);
}
