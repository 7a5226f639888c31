// The question the Windows zone bias asks the system, kept in a variable so that tests can answer
// it: Wine reads the zone once when the process starts, so one process cannot be moved between zones.
#pragma once

#include <windows.h>

using TTimeZoneQuery = DWORD(WINAPI*)(LPTIME_ZONE_INFORMATION);
// GetTimeZoneInformation unless a test has put its own.
extern TTimeZoneQuery TimeZoneQuery;
