// Internet dates: the forms HTTP headers and cookies carry (Sun, 06 Nov 1994 08:49:37 GMT and its
// relatives) read into local date-times, local date-times written in that form, and the local time
// zone's offset from UTC. Offsets are TDateTime differences in days, positive east of Greenwich.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/IdDateTime.h"

// Reads the date and time at the front of VText, which keeps what followed the time of day (the zone,
// such as "GMT" or "+0100") without its leading blanks. A text that does not read as a date gives 0.
TDateTime ParseInternetDate(std::string& VText);
// The date of AText in local time: moved by its zone when that is written +hhmm or -hhmm (a zone
// name counts as UTC), then by the local zone's offset.
TDateTime InternetDateToLocal(std::string_view AText);
// As InternetDateToLocal, with ALocalOffset taken for the local zone's offset (LocalOffsetFromUTC).
TDateTime InternetDateToLocal(std::string_view AText, TDateTime ALocalOffset);
// AValue (local time) as "Sun, 6 Nov 1994 08:49:37 +0100"; the zone is the machine's offset now.
std::string FormatInternetDate(TDateTime AValue, bool AIsGMT);

// The local zone's offset from UTC at this moment. Raises EIdFailedToRetreiveTimeZoneInfo when the
// system cannot report its zone.
TDateTime LocalOffsetFromUTC();
// The offset of a zone with AZoneBias (SystemTimeZoneBias's answer); no answer raises as above.
TDateTime LocalOffsetOfZoneBias(std::optional<std::int32_t> AZoneBias);
// "+hhmm" or "-hhmm"; "GMT" for an offset of exactly 0 when AIsGMT is set.
std::string FormatZoneOffset(TDateTime AOffset, bool AIsGMT);
// The offset written as +hhmm or -hhmm at the front of AText; 0 for anything else.
TDateTime ParseZoneOffset(std::string_view AText);

// 1 to 7 for the three-letter day names "SUN" to "SAT" in any ASCII case; 0 for anything else.
int DayNameIndex(std::string_view AText);
// 1 to 12 for the three-letter month names "JAN" to "DEC" in any ASCII case; 0 for anything else.
int MonthNameIndex(std::string_view AText);
