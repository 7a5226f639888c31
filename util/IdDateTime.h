// The run time's date-time type and its calendar. A TDateTime counts days since 30 December 1899
// 00:00, the fraction being the time of day. Before the epoch it is the same plain count, so -1.25
// is 28 December 1899 18:00: adding a time of day or an offset to any date moves it by that much.
// The calendar is the Gregorian one, carried back, from 1 January 0001 to 31 December 9999.
#pragma once

#include <cstdint>
#include <optional>

using TDateTime = double;

inline constexpr std::int32_t MSecsPerDay = 86'400'000;

// The date, or std::nullopt when it does not exist in the calendar.
std::optional<TDateTime> TryEncodeDate(std::int32_t AYear, std::int32_t AMonth, std::int32_t ADay);
// As TryEncodeDate; raises EConvertError "Invalid argument to date encode" for a date that does not exist.
TDateTime EncodeDate(std::int32_t AYear, std::int32_t AMonth, std::int32_t ADay);

// The time of day, or std::nullopt unless hours are 0..23, minutes and seconds 0..59 and
// milliseconds 0..999.
std::optional<TDateTime> TryEncodeTime(std::int32_t AHour, std::int32_t AMin, std::int32_t ASec, std::int32_t AMSec);
// As TryEncodeTime; raises EConvertError "Invalid argument to time encode" for a time out of range.
TDateTime EncodeTime(std::int32_t AHour, std::int32_t AMin, std::int32_t ASec, std::int32_t AMSec);

// The parts of a date-time, rounded to the millisecond (so 23:59:59.9999 decodes as the next day's
// 00:00:00.000). A value outside the calendar, or not a number, raises EConvertError
// "Invalid argument to date decode".
void DecodeDate(TDateTime AValue, std::uint16_t& VYear, std::uint16_t& VMonth, std::uint16_t& VDay);
void DecodeTime(TDateTime AValue, std::uint16_t& VHour, std::uint16_t& VMin, std::uint16_t& VSec, std::uint16_t& VMSec);
// 1 for Sunday to 7 for Saturday; raises as DecodeDate.
int DayOfWeek(TDateTime AValue);

// The current local date and time, read from the system clock and time zone (UTC when the system
// cannot tell its zone). Code that compares with "now" takes it as a parameter and is handed this.
TDateTime Now();
// As Now, with AZoneBias taken for the system's answer about its zone (SystemTimeZoneBias).
TDateTime NowWithZoneBias(std::optional<std::int32_t> AZoneBias);
