// The addresses the HTTP client can reach: the checks every target passes before anything is
// sent, whether a caller gave it or a redirect named it.
#pragma once

#include <string_view>

// Raises EIdUnknownProtocol "Unsupported protocol: ftp" for a scheme other than http and https
// (letter case ignored), and EIdException for an IPv6 literal ("[::1]") and for a port that is no
// number or lies outside 1..65535. AHostPort is the host, optionally ":" and the port; an empty
// port means the scheme's own.
void CheckHttpAddress(std::string_view AScheme, std::string_view AHostPort);
