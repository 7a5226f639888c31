// Pins the process's time zone (the TZ variable) for the life of the object and puts back what was
// there before, so that tests of local time give the same results on every machine.
#pragma once

#include <optional>
#include <string>

class TScopedTimeZone {
 public:
  // AZone in the POSIX form: "UTC-1" is one hour east of Greenwich, "EST5" five hours west.
  explicit TScopedTimeZone(const char* AZone);
  ~TScopedTimeZone();
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};
