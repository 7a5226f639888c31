// The system's text for an errno value, for EIdWS2StubError.
#include <cstring>
#include <string>

#include "stack/IdException.h"

std::string SystemErrorMessage(std::int32_t ACode) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not be the buffer; both are thread-safe.
  const char* text = strerror_r(ACode, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}
