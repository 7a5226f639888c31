// The URLs the command line is given, read as addresses of their own: a missing scheme means
// http, the scheme and port are checked before anything is sent, and credentials written into
// the URL are taken out of it and never shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/CommandLine.h"

struct TTargetUrl {
  std::string Url;                          // what the client fetches: no credentials in it
  std::optional<TCredentials> Credentials;  // from "user:password@" (percent-decoded)
};

// AArgument as a target. Raises EIdException for a scheme other than http and https
// ("Unsupported protocol: ftp"), an IPv6 literal and a port outside 1..65535.
TTargetUrl ReadTargetUrl(std::string_view AArgument);

// AArgument as given, with the password of its credentials shown as "*****".
std::string MaskCredentials(std::string_view AArgument);

// Overwrites the password of the credentials in AArgument (in the argument memory) with "*".
void BlankUrlPassword(char* AArgument);
