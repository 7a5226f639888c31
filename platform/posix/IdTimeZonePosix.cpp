#include "util/IdTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The bias of one second under one TZ value. With TZ unset tzset reads the zone file again on each
// call, and one HTTP response asks several times (its date headers, the parse time); the zone of a
// second does not change within it, so the answer is kept until the second or TZ changes.
struct TZoneAnswer {
  std::time_t second = -1;
  bool hasTZ = false;
  std::string tz;
  std::optional<std::int32_t> bias;
};

std::optional<std::int32_t> AskSystem(std::time_t ANow) {
  // localtime_r need not look at TZ again; tzset makes a changed TZ count, as localtime would.
  tzset();
  std::tm local{};
  if (ANow == static_cast<std::time_t>(-1) || localtime_r(&ANow, &local) == nullptr) return std::nullopt;
  constexpr long secondsPerDay = 24 * 60 * 60;
  if (local.tm_gmtoff <= -secondsPerDay || local.tm_gmtoff >= secondsPerDay) return std::nullopt;
  return static_cast<std::int32_t>(-(local.tm_gmtoff / 60));
}

}  // namespace

std::optional<std::int32_t> SystemTimeZoneBias() {
  thread_local TZoneAnswer last;
  const std::time_t now = std::time(nullptr);
  const char* tz = std::getenv("TZ");
  const bool sameTZ = (tz != nullptr) == last.hasTZ && (tz == nullptr || last.tz == tz);
  if (now != static_cast<std::time_t>(-1) && now == last.second && sameTZ) return last.bias;
  last = {now, tz != nullptr, tz != nullptr ? tz : "", AskSystem(now)};
  return last.bias;
}
