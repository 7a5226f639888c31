// Pins the process's time zone for the life of the object and puts back what was there before, so
// that tests of local time give the same results on every machine. On POSIX systems it sets the TZ
// variable; on Windows, where the zone is read when the process starts, it answers the zone query
// of the platform files with the zone's fixed bias.
#pragma once

#include <optional>
#include <string>

class TScopedTimeZone {
 public:
  // AZone in the POSIX form: "UTC-1" is one hour east of Greenwich, "EST5" five hours west. On
  // Windows only this form without daylight-saving rules is understood.
  explicit TScopedTimeZone(const char* AZone);
  ~TScopedTimeZone();
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};
