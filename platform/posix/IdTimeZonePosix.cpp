#include "util/IdTimeZone.h"

#include <ctime>

std::optional<std::int32_t> SystemTimeZoneBias() {
  // localtime_r need not look at TZ again; tzset makes a changed TZ count, as localtime would.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return std::nullopt;
  constexpr long secondsPerDay = 24 * 60 * 60;
  if (local.tm_gmtoff <= -secondsPerDay || local.tm_gmtoff >= secondsPerDay) return std::nullopt;
  return static_cast<std::int32_t>(-(local.tm_gmtoff / 60));
}
