#include "http/IdHTTPAddress.h"

#include <string>

#include "stack/IdException.h"
#include "util/IdSysUtils.h"

void CheckHttpAddress(std::string_view AScheme, std::string_view AHostPort) {
  if (!SameText(AScheme, "http") && !SameText(AScheme, "https")) {
    throw EIdUnknownProtocol("Unsupported protocol: " + std::string(AScheme));
  }
  if (AHostPort.starts_with('[')) throw EIdException("IPv6 addresses are not supported");
  const std::size_t colon = AHostPort.rfind(':');
  if (colon == std::string_view::npos) return;
  const std::string port(AHostPort.substr(colon + 1));
  if (port.empty()) return;  // "host:" means the scheme's port
  if (port.find_first_not_of("0123456789") != std::string::npos) {
    throw EIdException("Port " + port + " is not a number");
  }
  if (port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) {
    throw EIdException("Port " + port + " is out of range (1-65535)");
  }
}
