/*
 * Converts between calendar dates, times of day and TDateTime values, doing the calendar
 * arithmetic on whole 64-bit day counts. Encoding checks the ranges, counts the days from 1970 and
 * shifts them to the TDateTime epoch; the Encode functions wrap the Try ones and turn an empty
 * result into an exception. Decoding passes through ToTimeStamp, which rounds to milliseconds and
 * splits day from time, so the date, time and weekday of one value agree.
 */
#include "util/IdDateTime.h"

#include <chrono>
#include <cmath>

#include "util/IdSysUtils.h"
#include "util/IdTimeZone.h"

namespace {

constexpr std::int64_t UnixEpochDay = 25569;  // 1 January 1970 as a TDateTime
constexpr std::int64_t FirstDay = -693593;    // 1 January 0001
constexpr std::int64_t LastDay = 2958465;     // 31 December 9999

bool IsLeapYear(std::int32_t AYear) {
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

std::int32_t DaysInMonth(std::int32_t AYear, std::int32_t AMonth) {
  constexpr std::int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return AMonth == 2 && IsLeapYear(AYear) ? 29 : days[AMonth - 1];
}

// Days from 1 January 1970 to a date, counting in 400-year eras of 146097 days whose years begin on
// 1 March, so that the leap day falls at the end of a year.
std::int64_t DaysFromCivil(std::int64_t AYear, std::int64_t AMonth, std::int64_t ADay) {
  const std::int64_t y = AMonth <= 2 ? AYear - 1 : AYear;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // (153 * m + 2) / 5 is the number of days before month m, counted from March = 0: 31 for April,
  // 61 for May, 306 for January.
  const std::int64_t dayOfYear = (153 * (AMonth > 2 ? AMonth - 3 : AMonth + 9) + 2) / 5 + ADay - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the number of days from 1 March of year 0 to 1 January 1970. For 1 March 1970 this
  // gives 4 * 146097 + 135139 - 719468 = 59, the 31 + 28 days before it.
  return era * 146097 + dayOfEra - 719468;
}

struct TCivilDate {
  std::int64_t Year, Month, Day;
};

// The inverse of DaysFromCivil.
TCivilDate CivilFromDays(std::int64_t ADays) {
  const std::int64_t z = ADays + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  // Takes the leap days out before dividing by 365; the last term keeps the era's final day,
  // 146096, in year 399 instead of a year 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// A date-time as whole days since the epoch and milliseconds since that day's midnight.
struct TTimeStamp {
  std::int64_t Day;
  std::int32_t MSec;
};

TTimeStamp ToTimeStamp(TDateTime AValue) {
  // The first test also rejects NaN; within it the product fits a 64-bit integer exactly.
  if (!(AValue >= FirstDay - 1 && AValue < LastDay + 2)) throw EConvertError("Invalid argument to date decode");
  const auto total = static_cast<std::int64_t>(std::round(AValue * MSecsPerDay));
  std::int64_t day = total / MSecsPerDay;
  std::int64_t msec = total % MSecsPerDay;
  // For -1.25 the total is -108000000, which divides into day -1 and -21600000 ms; this step makes
  // it day -2 and 64800000 ms, which is 18:00.
  if (msec < 0) {  // rounds towards minus infinity, so that a day's milliseconds always count forward
    --day;
    msec += MSecsPerDay;
  }
  // The first test lets one extra day through at each end, so that a value just short of the first
  // midnight may still round up into range; the exact limits are applied here.
  if (day < FirstDay || day > LastDay) throw EConvertError("Invalid argument to date decode");
  return {day, static_cast<std::int32_t>(msec)};
}

}  // namespace

std::optional<TDateTime> TryEncodeDate(std::int32_t AYear, std::int32_t AMonth, std::int32_t ADay) {
  // The month must be checked before DaysInMonth, which uses it as an array index.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12) return std::nullopt;
  if (ADay < 1 || ADay > DaysInMonth(AYear, AMonth)) return std::nullopt;
  return static_cast<TDateTime>(DaysFromCivil(AYear, AMonth, ADay) + UnixEpochDay);
}

TDateTime EncodeDate(std::int32_t AYear, std::int32_t AMonth, std::int32_t ADay) {
  if (auto date = TryEncodeDate(AYear, AMonth, ADay)) return *date;
  throw EConvertError("Invalid argument to date encode");
}

std::optional<TDateTime> TryEncodeTime(std::int32_t AHour, std::int32_t AMin, std::int32_t ASec, std::int32_t AMSec) {
  if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 || AMSec > 999) {
    return std::nullopt;
  }
  const std::int32_t msec = ((AHour * 60 + AMin) * 60 + ASec) * 1000 + AMSec;
  return static_cast<TDateTime>(msec) / MSecsPerDay;
}

TDateTime EncodeTime(std::int32_t AHour, std::int32_t AMin, std::int32_t ASec, std::int32_t AMSec) {
  if (auto time = TryEncodeTime(AHour, AMin, ASec, AMSec)) return *time;
  throw EConvertError("Invalid argument to time encode");
}

void DecodeDate(TDateTime AValue, std::uint16_t& VYear, std::uint16_t& VMonth, std::uint16_t& VDay) {
  const TCivilDate date = CivilFromDays(ToTimeStamp(AValue).Day - UnixEpochDay);
  VYear = static_cast<std::uint16_t>(date.Year);
  VMonth = static_cast<std::uint16_t>(date.Month);
  VDay = static_cast<std::uint16_t>(date.Day);
}

void DecodeTime(TDateTime AValue, std::uint16_t& VHour, std::uint16_t& VMin, std::uint16_t& VSec,
                std::uint16_t& VMSec) {
  const std::int32_t msec = ToTimeStamp(AValue).MSec;
  VHour = static_cast<std::uint16_t>(msec / 3'600'000);
  VMin = static_cast<std::uint16_t>(msec / 60'000 % 60);
  VSec = static_cast<std::uint16_t>(msec / 1000 % 60);
  VMSec = static_cast<std::uint16_t>(msec % 1000);
}

int DayOfWeek(TDateTime AValue) {
  // Day 0, 30 December 1899, was a Saturday.
  const std::int64_t day = ToTimeStamp(AValue).Day;
  // Day 0 gives 6 + 1 = 7, Saturday. The second + 7 and % 7 serve days before the epoch, whose
  // remainder can be negative: day -8 gives -2, then 5, then 6 for Friday.
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

TDateTime Now() {
  return NowWithZoneBias(SystemTimeZoneBias());
}

TDateTime NowWithZoneBias(std::optional<std::int32_t> AZoneBias) {
  using namespace std::chrono;
  const auto msec = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const TDateTime utc = UnixEpochDay + static_cast<TDateTime>(msec) / MSecsPerDay;
  // The bias is in minutes and is what must be added to local time to reach UTC: -60 puts the
  // result one hour ahead of UTC.
  return utc - static_cast<TDateTime>(AZoneBias.value_or(0)) / (24 * 60);
}
