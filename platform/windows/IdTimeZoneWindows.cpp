/*
 * Gives the zone's current offset in minutes, to be added to local time to get UTC, asked through
 * a replaceable function pointer.
 */
#include "platform/windows/IdTimeZoneWindows.h"

#include "util/IdTimeZone.h"

TTimeZoneQuery TimeZoneQuery = &::GetTimeZoneInformation;

std::optional<std::int32_t> SystemTimeZoneBias() {
  TIME_ZONE_INFORMATION zone{};
  switch (TimeZoneQuery(&zone)) {
    case TIME_ZONE_ID_UNKNOWN:
      return zone.Bias;
    case TIME_ZONE_ID_STANDARD:
      return zone.Bias + zone.StandardBias;
    case TIME_ZONE_ID_DAYLIGHT:
      // With Bias -60 and DaylightBias -60 this gives -120.
      return zone.Bias + zone.DaylightBias;
    default:  // TIME_ZONE_ID_INVALID, or an answer this program does not know
      return std::nullopt;
  }
}
