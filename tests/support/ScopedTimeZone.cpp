/*
 * Each object remembers the setting it replaces and its destructor restores it, so objects may
 * nest if they end in reverse order. The setting belongs to the whole process: a bias behind
 * TimeZoneQuery on Windows, the TZ variable elsewhere.
 */
#include "tests/support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <cctype>
#include <stdexcept>

#include "platform/windows/IdTimeZoneWindows.h"

namespace {

// The bias of the zone in force, in minutes west of Greenwich.
long zoneBias = 0;

DWORD WINAPI FixedZone(LPTIME_ZONE_INFORMATION VZone) {
  *VZone = {};
  VZone->Bias = zoneBias;
  return TIME_ZONE_ID_UNKNOWN;
}

// "UTC-1", "EST5", "IST-5:30": a name, then hours (and minutes) west of Greenwich.
long BiasOf(const char* AZone) {
  const char* at = AZone;
  while (std::isalpha(static_cast<unsigned char>(*at))) ++at;
  char* end = nullptr;
  const long hours = std::strtol(at, &end, 10);
  long minutes = 0;
  if (end != at && *end == ':') minutes = std::strtol(end + 1, &end, 10);
  if (end == at || *end != '\0') throw std::invalid_argument(std::string("zone not understood: ") + AZone);
  // The sign is taken from the text, as "-0:30" has zero hours. "IST-5:30" gives -300 - 30 = -330.
  return hours * 60 + (*at == '-' ? -minutes : minutes);
}

}  // namespace

TScopedTimeZone::TScopedTimeZone(const char* AZone) {
  // A bias is saved only when an outer object has already put FixedZone in place; otherwise the
  // destructor restores the system's query.
  if (TimeZoneQuery == &FixedZone) saved_ = std::to_string(zoneBias);
  zoneBias = BiasOf(AZone);
  TimeZoneQuery = &FixedZone;
}

TScopedTimeZone::~TScopedTimeZone() {
  if (saved_) {
    zoneBias = std::stol(*saved_);
  } else {
    TimeZoneQuery = &::GetTimeZoneInformation;
  }
}

#else

TScopedTimeZone::TScopedTimeZone(const char* AZone) {
  // Copied before setenv, which may invalidate the pointer.
  if (const char* current = std::getenv("TZ")) saved_ = current;
  setenv("TZ", AZone, 1);
  tzset();
}

TScopedTimeZone::~TScopedTimeZone() {
  if (saved_) {
    setenv("TZ", saved_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

#endif
