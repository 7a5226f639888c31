/*
 * Pins the date arithmetic, in which a moment is a double: whole days since 30 December 1899, plus
 * the time of day as a fraction. Known dates are encoded and decoded back, then values just inside
 * and just outside the calendar from year 1 to 9999 are tried. Refused input must raise a
 * conversion error with an exact text, which ConvertErrorOf hands back for comparison. The last
 * test holds Now against the system clock in a fixed time zone.
 */
#include "util/IdDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/Raising.h"
#include "tests/support/ScopedTimeZone.h"
#include "util/IdSysUtils.h"

namespace {

// One millisecond as a fraction of a day, about 1.16e-8.
constexpr double OneMSec = 1.0 / MSecsPerDay;

struct TParts {
  std::uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
  bool operator==(const TParts&) const = default;
};

// The date and the time are decoded by separate calls, so the comparisons also show whether both
// round the same way. The date goes first, so a value outside the calendar fails with the date's
// message.
TParts Decode(TDateTime AValue) {
  TParts p{};
  DecodeDate(AValue, p.Year, p.Month, p.Day);
  DecodeTime(AValue, p.Hour, p.Min, p.Sec, p.MSec);
  return p;
}

}  // namespace

TEST(IdDateTime, EncodeDateCountsDaysFromTheEpoch) {
  struct Case {
    int year, month, day;
    double want;
  };
  // Day 0 is 30 December 1899, so 1 January 1900 is 2, and 25569 is 1 January 1970, the Unix
  // epoch. The last two rows are the calendar's limits.
  const Case cases[] = {{1899, 12, 30, 0},    {1900, 1, 1, 2},       {1970, 1, 1, 25569}, {1994, 11, 6, 34644},
                        {2000, 2, 29, 36585}, {1600, 3, 1, -109511}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.want) << c.year << "-" << c.month << "-" << c.day;
    const TParts parts = Decode(c.want);
    EXPECT_EQ((TParts{static_cast<std::uint16_t>(c.year), static_cast<std::uint16_t>(c.month),
                      static_cast<std::uint16_t>(c.day), 0, 0, 0, 0}),
              parts)
        << "decoding " << c.want;
  }
}

TEST(IdDateTime, DatesOutsideTheCalendarFailToEncode) {
  struct Case {
    int year, month, day;
  };
  // 1900 is no leap year, as it divides by 100 but not by 400; 2000 is one. Year 65537 would turn
  // into year 1 if it were cut to 16 bits before the range check.
  const Case cases[] = {{1900, 2, 29}, {2001, 2, 29}, {2000, 4, 31}, {2000, 13, 1},
                        {2000, 0, 1},  {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1},
                        {-1, 1, 1},    {2000, 1, -5}, {65537, 1, 1}, {std::numeric_limits<int>::min(), 1, 1}};
  for (const Case& c : cases) {
    EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day)) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(c.year, c.month, c.day); }), "Invalid argument to date encode");
  }
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29));
}

TEST(IdDateTime, EncodeTimeTakesOnlyATimeOfDay) {
  EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // 0 and 0.5 are exact in binary, so they are compared exactly above; this fraction is not and
  // needs a tolerance.
  EXPECT_NEAR(EncodeTime(23, 59, 59, 999), 1 - OneMSec, 1e-12);
  // Each row has one field just past its range. Second 60 is refused too, so a leap second cannot
  // be encoded.
  const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, -1, 0}};
  for (const auto& t : bad) {
    EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(t[0], t[1], t[2], t[3]); }), "Invalid argument to time encode")
        << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3];
  }
}

TEST(IdDateTime, DecodeCountsOnBeforeTheEpochAndRoundsToTheMillisecond) {
  // Before the epoch the value is the same count, so a date plus a time of day is that moment.
  EXPECT_EQ(Decode(-1.25), (TParts{1899, 12, 28, 18, 0, 0, 0}));
  // -0.75 is day -1 plus 0.25, so 06:00 on the 29th. Cutting toward zero would give day 0, the
  // 30th.
  EXPECT_EQ(Decode(-0.75), (TParts{1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_EQ(Decode(EncodeDate(1800, 1, 2) + EncodeTime(14, 0, 0, 0)), (TParts{1800, 1, 2, 14, 0, 0, 0}));
  // At this distance from the epoch neighbouring doubles are about 10 microseconds apart, so a
  // single millisecond still survives the sum.
  EXPECT_EQ(Decode(-693593 + EncodeTime(0, 0, 0, 1)), (TParts{1, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Decode(34644 + EncodeTime(8, 49, 37, 250)), (TParts{1994, 11, 6, 8, 49, 37, 250}));
  // Just under midnight rounds up into the next day, date and time alike.
  EXPECT_EQ(Decode(34644 + 1 - OneMSec / 4), (TParts{1994, 11, 7, 0, 0, 0, 0}));
  // The last millisecond of the calendar must decode as itself, without rounding up into year
  // 10000.
  EXPECT_EQ(Decode(2958465 + 1 - OneMSec), (TParts{9999, 12, 31, 23, 59, 59, 999}));
}

TEST(IdDateTime, ValuesOutsideTheCalendarFailToDecode) {
  // The first two values lie just outside the limits: a millisecond before year 1, and midnight
  // after the last day of 9999. NaN compares false with both limits, so a check for "below or
  // above" alone would let it through.
  const double bad[] = {-693593 - OneMSec,
                        2958466,
                        1e300,
                        -1e300,
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double value : bad) {
    EXPECT_EQ(ConvertErrorOf([&] { Decode(value); }), "Invalid argument to date decode") << value;
    EXPECT_EQ(ConvertErrorOf([&] { DayOfWeek(value); }), "Invalid argument to date decode") << value;
  }
}

TEST(IdDateTime, DayOfWeekCountsFromSunday) {
  EXPECT_EQ(DayOfWeek(0), 7);              // 30 December 1899, a Saturday
  // The fraction does not matter. 34644 divided by 7 leaves 1, one day on from the Saturday of day
  // 0: Sunday.
  EXPECT_EQ(DayOfWeek(34644.9), 1);        // 6 November 1994, a Sunday
  EXPECT_EQ(DayOfWeek(44356), 4);          // 9 June 2021, a Wednesday
  // In C++ -693593 % 7 is -5, which has to be brought up to 2 to give Monday.
  EXPECT_EQ(DayOfWeek(-693593), 2);        // 1 January 0001, a Monday
  EXPECT_EQ(DayOfWeek(-109511 + 0.5), 4);  // 1 March 1600, a Wednesday
}

TEST(IdDateTime, NowIsTheClockInTheLocalZone) {
  // In this POSIX notation the sign is reversed: "UTC-1" is one hour ahead of UTC, hence the added
  // hour below.
  const TScopedTimeZone zone("UTC-1");
  // Read with the clock Now reads: time() may come from a coarser clock that runs a little ahead
  // of it at a second's boundary.
  const auto seconds = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  // Now is read between two clock readings, so its value must lie between them however slowly the
  // test runs. The bounds are widened by a millisecond on each side to allow for rounding.
  const double before = seconds();
  const TDateTime now = Now();
  const double after = seconds();
  const double unixDay = 25569, hour = 1.0 / 24, millisecond = 1.0 / 86400000;
  EXPECT_GE(now, unixDay + before / 86400 + hour - millisecond);
  EXPECT_LE(now, unixDay + after / 86400 + hour + millisecond);
}
