// Arbitrary text through the Internet date readers: nothing may raise, read out of bounds or leave a
// value the format cannot write back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/IdInternetDate.h"

// One zone for the whole run, an hour east of Greenwich, so that local times differ from UTC.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return setenv("TZ", "UTC-1", 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string input(reinterpret_cast<const char*>(AData), ASize);

  std::string rest = input;
  const TDateTime value = ParseInternetDate(rest);
  if (rest.size() > input.size()) std::abort();
  // A date that reads is one of the calendar, so it formats and reads back as itself; except in
  // 1900, a year that the reader takes as the sign of the form with the time before the year.
  std::uint16_t year = 0, month, day;
  if (value != 0) DecodeDate(value, year, month, day);
  if (value != 0 && year != 1900) {
    const TDateTime again = InternetDateToLocal(FormatInternetDate(value, false));
    if (std::fabs(again - value) > 1.0 / MSecsPerDay) std::abort();
  }
  InternetDateToLocal(input);

  const TDateTime offset = ParseZoneOffset(input);
  if (!(std::fabs(offset) < 1)) std::abort();
  if (ParseZoneOffset(FormatZoneOffset(offset, false)) != offset) std::abort();
  DayNameIndex(input);
  MonthNameIndex(input);
  return 0;
}
