#include "util/IdInternetDate.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedTimeZone.h"
#include "util/IdSysUtils.h"

namespace {

constexpr double OneMSec = 1.0 / MSecsPerDay;
constexpr double Hour = 1.0 / 24;

TDateTime At(int AYear, int AMonth, int ADay, int AHour = 0, int AMin = 0, int ASec = 0) {
  return EncodeDate(AYear, AMonth, ADay) + EncodeTime(AHour, AMin, ASec, 0);
}

}  // namespace

TEST(IdInternetDate, ParseReadsTheInternetFormsAndLeavesTheZone) {
  struct Case {
    const char* text;
    TDateTime want;
    const char* rest;
  };
  const TDateTime rfc = At(1994, 11, 6, 8, 49, 37);
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", rfc, "GMT"},
      {"  Sun, 06 Nov 1994 08:49:37 +0100  ", rfc, "+0100"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", rfc, "GMT"},
      {"Sun Nov 6 08:49:37 1994", rfc, ""},
      {"Sun Nov  6 08:49:37 1994", rfc, ""},
      {"06 Nov 1994 08:49:37", rfc, ""},
      {"Wed, 09-Jun-2021 10:18:14 GMT", At(2021, 6, 9, 10, 18, 14), "GMT"},
      {"Sun, 06 Nov 05 08:49:37 GMT", At(2005, 11, 6, 8, 49, 37), "GMT"},
      {"Sun, 06 Nov 85 08:49:37 GMT", At(1985, 11, 6, 8, 49, 37), "GMT"},
      {"Sun, 06 Nov 0 08:49", At(2000, 11, 6, 8, 49, 0), ""},
      {"Sun, 06 Nov 1994", At(1994, 11, 6), ""},
      // A day that is not a number is day 1, also one too large for an integer.
      {"Sun, xx Nov 1994 08:49:37 GMT", At(1994, 11, 1, 8, 49, 37), "GMT"},
      {"99999999999 Nov 1994", At(1994, 11, 1), ""},
      // A year of 1900 is read from the rest of the text, so this one loses its time of day.
      {"01 Jan 1900 10:00:00", At(1900, 1, 1), "1900"},
      // Failures give 0 and leave the text as far as the parse had got.
      {"Sun, 06 November 1994 08:49:37 GMT", 0, "08:49:37 GMT"},
      {"Sun, 31 Feb 1994 08:49:37 GMT", 0, "08:49:37 GMT"},
      {"Sun, 06 Nov 1994 24:00:00 GMT", 0, "GMT"},
      {"Sun, 06 Nov 1994 -1:00:00 GMT", 0, "GMT"},
      {"Sun, 06 Nov -5 08:49:37 GMT", 0, "08:49:37 GMT"},
      {"Sun, 06 Nov 10000 08:49:37 GMT", 0, "08:49:37 GMT"},
      {"Sunday", 0, ""},
      {"", 0, ""},
      {" \t ", 0, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_NEAR(ParseInternetDate(text), c.want, OneMSec) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(IdInternetDate, ParseZoneOffsetReadsOnlySignedHoursAndMinutes) {
  struct Case {
    const char* text;
    TDateTime want;
  };
  const Case cases[] = {{"+0100", Hour},
                        {"-0530", -5.5 * Hour},
                        {" +0100 (CET)", Hour},
                        {"+2460", 0},
                        {"+0060", 0},
                        {"EST", 0},
                        {"GMT", 0},
                        {"+01", 0},
                        {"+", 0},
                        {"", 0},
                        {"+0a00", 0},
                        {"-0000", 0},
                        {"+2359", 23 * Hour + Hour / 60 * 59}};
  for (const Case& c : cases) EXPECT_NEAR(ParseZoneOffset(c.text), c.want, OneMSec) << c.text;
}

TEST(IdInternetDate, LocalOffsetFollowsTheSystemZone) {
  struct Case {
    const char* zone;
    TDateTime want;
  };
  const Case cases[] = {{"UTC0", 0}, {"UTC-1", Hour}, {"EST5", -5 * Hour}, {"IST-5:30", 5.5 * Hour}};
  for (const Case& c : cases) {
    const TScopedTimeZone zone(c.zone);
    EXPECT_NEAR(LocalOffsetFromUTC(), c.want, OneMSec) << c.zone;
  }
}

TEST(IdInternetDate, ToLocalMovesByTheTextsZoneAndThenTheLocalOne) {
  const TScopedTimeZone zone("UTC-1");
  struct Case {
    const char* text;
    TDateTime want;
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", At(1994, 11, 6, 9, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 +0100", At(1994, 11, 6, 8, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 -0530", At(1994, 11, 6, 15, 19, 37)},
      {"Sun, 06 Nov 1994 08:49:37 EST", At(1994, 11, 6, 9, 49, 37)},  // a zone name counts as UTC
      {"Sun Nov 6 08:49:37 1994", At(1994, 11, 6, 9, 49, 37)},
      {"not a date", Hour},  // 0, moved by the local offset
  };
  for (const Case& c : cases) EXPECT_NEAR(InternetDateToLocal(c.text), c.want, OneMSec) << c.text;
}

TEST(IdInternetDate, ToLocalReadsTheCommonFormAsTheGeneralReadingDoes) {
  const TScopedTimeZone zone("UTC-1");
  // Texts of the common form's shape, read by the shortcut or handed on; either way the result is the
  // general reading's: the date, moved by the zone when that is +hhmm or -hhmm, then by the local one.
  const char* const texts[] = {
      "Tue, 22 Dec 2026 11:21:14 GMT", "tue, 22 dec 2026 11:21:14 GMT", "Sun, 06 Nov 1994 08:49:37 GMT",
      "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 00 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:60:37 GMT", "Sun, 01 Jan 1900 10:00:00 GMT", "Sun, 06 Nov 0085 08:49:37 GMT",
      "Sun, 06 Nov 0005 08:49:37 GMT", "Sun, 0x Nov 1994 08:49:37 GMT", "Sun, 06 Nov 19x4 08:49:37 GMT",
      "Xyz, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nop 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 gmt",
      "Sun, 06 Nov 1994 08:49:37 UTC", "Sun; 06 Nov 1994 08:49:37 GMT", "Sun, 06-Nov-1994 08:49:37 GMT",
      "Sun, 06 Nov 1994 08:49:3x GMT",
  };
  const auto general = [](const char* AText) {
    std::string rest = AText;
    const TDateTime parsed = ParseInternetDate(rest);
    return parsed - (rest.size() >= 5 ? ParseZoneOffset(rest) : 0) + Hour;
  };
  // Each text read again after another one, as a "Date" and a "Last-Modified" come by turns: a
  // reading the shortcut remembers gives the same as the first.
  for (const char* text : texts) {
    for (const char* read : {text, texts[2], text, text, texts[0]}) {
      EXPECT_NEAR(InternetDateToLocal(read), general(read), OneMSec) << read << " after " << text;
    }
  }
}

TEST(IdInternetDate, FormatWritesTheMachinesZone) {
  const TDateTime value = At(1994, 11, 6, 8, 49, 37);
  {
    const TScopedTimeZone zone("UTC-1");
    EXPECT_EQ(FormatInternetDate(value, false), "Sun, 6 Nov 1994 08:49:37 +0100");
    EXPECT_EQ(FormatInternetDate(At(2021, 6, 9, 0, 0, 5), false), "Wed, 9 Jun 2021 00:00:05 +0100");
    // What the format writes reads back as the same local time.
    EXPECT_NEAR(InternetDateToLocal(FormatInternetDate(value, false)), value, OneMSec);
  }
  {
    const TScopedTimeZone zone("EST5");
    EXPECT_EQ(FormatInternetDate(value, false), "Sun, 6 Nov 1994 08:49:37 -0500");
  }
  {
    const TScopedTimeZone zone("UTC0");
    EXPECT_EQ(FormatInternetDate(value, false), "Sun, 6 Nov 1994 08:49:37 +0000");
    EXPECT_EQ(FormatInternetDate(value, true), "Sun, 6 Nov 1994 08:49:37 GMT");
  }
  EXPECT_THROW(FormatInternetDate(1e300, false), EConvertError);
}

TEST(IdInternetDate, FormatZoneOffsetSignsTheMagnitude) {
  struct Case {
    TDateTime offset;
    bool isGMT;
    const char* want;
  };
  const Case cases[] = {{0, true, "GMT"},
                        {0, false, "+0000"},
                        {Hour, true, "+0100"},
                        {-5 * Hour, false, "-0500"},
                        {5.5 * Hour, false, "+0530"},
                        {-(5.5 * Hour), true, "-0530"}};
  for (const Case& c : cases) EXPECT_EQ(FormatZoneOffset(c.offset, c.isGMT), c.want) << c.offset;
}

TEST(IdInternetDate, NameIndexesMatchOnlyThreeLetterNames) {
  EXPECT_EQ(DayNameIndex("sun"), 1);
  EXPECT_EQ(DayNameIndex("SAT"), 7);
  EXPECT_EQ(DayNameIndex("Sun,"), 0);
  EXPECT_EQ(DayNameIndex("Sunday"), 0);
  EXPECT_EQ(DayNameIndex(""), 0);
  EXPECT_EQ(MonthNameIndex("may"), 5);
  EXPECT_EQ(MonthNameIndex("Dec"), 12);
  EXPECT_EQ(MonthNameIndex("November"), 0);
}
