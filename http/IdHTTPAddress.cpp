#include "http/IdHTTPAddress.h"

#include <algorithm>
#include <string>

#include "stack/IdException.h"
#include "util/IdSysUtils.h"

void CheckHttpAddress(std::string_view AScheme, std::string_view AHostPort) {
  if (!SameText(AScheme, "http") && !SameText(AScheme, "https")) {
    throw EIdUnknownProtocol("Unsupported protocol: " + std::string(AScheme));
  }
  if (AHostPort.starts_with('[')) throw EIdException("IPv6 addresses are not supported");
  // The port is all after the first ":", as the URI parser splits it ("h:80:99" has the port "80:99").
  const std::size_t colon = AHostPort.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view port = AHostPort.substr(colon + 1);
  if (port.empty()) return;  // "host:" means the scheme's port
  if (std::any_of(port.begin(), port.end(), [](char AByte) { return AByte < '0' || AByte > '9'; })) {
    throw EIdException("Port " + std::string(port) + " is not a number");
  }
  std::int32_t value = 0;
  // Six or more digits leave value at 0, which the range check rejects, so the sum cannot
  // overflow: "00080" gives 80, "000080" throws.
  if (port.size() <= 5) {
    for (const char digit : port) value = value * 10 + (digit - '0');
  }
  if (value < 1 || value > 65535) throw EIdException("Port " + std::string(port) + " is out of range (1-65535)");
}

namespace {

void FoldInPlace(char* AFirst, char* ALast) {
  for (char* c = AFirst; c != ALast; ++c) {
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  }
}

}  // namespace

void AssignFolded(std::string& VText, std::string_view AText) {
  VText.assign(AText);
  FoldInPlace(VText.data(), VText.data() + VText.size());
}

void AssignOrigin(std::string& VOrigin, std::string_view AScheme, std::string_view AHost, std::string_view APort) {
  VOrigin.assign(AScheme).append("://").append(AHost);
  FoldInPlace(VOrigin.data(), VOrigin.data() + VOrigin.size());
  VOrigin.append(":").append(APort);
}

bool IsOrigin(std::string_view AOrigin, std::string_view AScheme, std::string_view AHost, std::string_view APort) {
  // Compared piece by piece with the text AssignOrigin would write, so nothing is built.
  bool same = true;
  const auto take = [&](std::string_view APiece, bool AFolded) {
    if (!same) return;
    // Must precede remove_prefix, which is undefined beyond the view's length.
    same = AOrigin.size() >= APiece.size();
    if (!same) return;
    const std::string_view head = AOrigin.substr(0, APiece.size());
    same = head == APiece || (AFolded && SameText(head, APiece));
    AOrigin.remove_prefix(APiece.size());
  };
  take(AScheme, true);
  take("://", false);
  take(AHost, true);
  take(":", false);
  take(APort, false);
  // Leftover text means a mismatch: port "80" matches the start of a stored "8080" but leaves
  // "80".
  return same && AOrigin.empty();
}
