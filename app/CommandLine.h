// The options of the command-line harvester:  linkharvest [OPTIONS] [URL...]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum TProxyKind : std::uint8_t { pkNone, pkHttp, pkSocks4, pkSocks4A, pkSocks5 };

struct TEndpoint {
  std::string Host;
  std::int32_t Port = 0;
};

struct TCredentials {
  std::string Username;
  std::string Password;
};

struct TCommandLineOptions {
  std::vector<std::string> Urls;  // empty: the build-time start page
  bool FollowRedirects = true;
  std::int32_t MaxRedirects = 15;
  std::int32_t TimeoutMs = 30000;  // read and connect time-out; 0 means no limit
  std::optional<TCredentials> User;
  TProxyKind Proxy = pkNone;
  TEndpoint ProxyEndpoint;
  std::optional<TCredentials> ProxyUser;  // HTTP proxy (--proxy-user) or SOCKS (--socks-user)
  bool Http10 = false;
  bool NullTerminated = false;
  bool Verbose = false;
  std::optional<bool> Progress;  // unset: on only when stderr is a terminal
  bool Help = false;
  bool Version = false;
};

// Either the options or the text of a usage error (unknown option, missing or bad value).
struct TParsedCommandLine {
  TCommandLineOptions Options;
  std::string Error;
};

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& AArguments);

// Overwrites, in the program's own argument memory, the passwords of the credential options (the
// text after the first ":" of --user, --proxy-user and --socks-user), so that other users do not
// read them in the process list once the options have been parsed.
void HideCredentials(int AArgc, char** AArgv);

// The one-line usage and the full help text.
extern const char* const UsageLine;
std::string HelpText();
