// The addresses the HTTP client can reach: the checks every target passes before anything is
// sent, whether a caller gave it or a redirect named it.
#pragma once

#include <string>
#include <string_view>

// Raises EIdUnknownProtocol "Unsupported protocol: ftp" for a scheme other than http and https
// (letter case ignored), and EIdException for an IPv6 literal ("[::1]") and for a port that is no
// number or lies outside 1..65535. AHostPort is the host, optionally ":" and the port; an empty
// port means the scheme's own.
void CheckHttpAddress(std::string_view AScheme, std::string_view AHostPort);

// VText := AText with its ASCII letters folded to lower case, in VText's own room: the form host
// names are compared in.
void AssignFolded(std::string& VText, std::string_view AText);
// VOrigin := "scheme://host:port" with scheme and host folded, the form two origins are compared
// in: the credentials made for https on a host and port do not go to http on the same host and port.
void AssignOrigin(std::string& VOrigin, std::string_view AScheme, std::string_view AHost, std::string_view APort);
// Whether AOrigin, in the form AssignOrigin writes, is the origin of AScheme, AHost and APort.
bool IsOrigin(std::string_view AOrigin, std::string_view AScheme, std::string_view AHost, std::string_view APort);
