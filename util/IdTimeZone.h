// The one question the date code asks the operating system about its time zone; each platform
// folder answers it (the POSIX one from localtime_r, a Windows one from GetTimeZoneInformation).
#pragma once

#include <cstdint>
#include <optional>

// The local zone's bias in minutes at this moment, daylight saving included when it is in effect:
// UTC = local time + bias, so a zone one hour east of Greenwich gives -60. Always less than a day in
// magnitude; std::nullopt when the system cannot report its zone.
std::optional<std::int32_t> SystemTimeZoneBias();
