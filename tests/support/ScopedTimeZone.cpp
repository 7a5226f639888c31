#include "tests/support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

TScopedTimeZone::TScopedTimeZone(const char* AZone) {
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
