// The options of the command-line harvester:  linkharvest [OPTIONS] [URL...]
// Every option is a row of the option table (app/OptionTable), which drives the parsing here, the
// help text, the manual page, the shell completion and the blanking of passwords.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/IdSSLContext.h"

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
  std::vector<std::string> Urls;     // the URL arguments as given; none and no input: the start page
  std::optional<std::string> Input;  // -i: a file of URLs, one a line ("-": standard input)
  bool FollowRedirects = true;
  std::int32_t MaxRedirects = 14;  // redirects followed; the client counts exchanges, one more
  std::int32_t TimeoutMs = 30000;  // read and connect time-out; 0 means no limit
  std::int32_t MaxTimeMs = 0;      // the overall limit of one URL; 0 means no limit
  std::optional<TCredentials> User;
  TProxyKind Proxy = pkNone;  // the last of --proxy, --socks4, --socks4a and --socks5 wins
  TEndpoint ProxyEndpoint;
  std::optional<TCredentials> ProxyUser;  // the HTTP proxy's Basic credentials
  std::optional<TCredentials> SocksUser;  // the SOCKS 4 user id or the SOCKS 5 login
  std::optional<std::string> UserAgent;   // replaces the client's "User-Agent"
  std::vector<std::string> Headers;       // -H lines: "Name: value" sets, "Name:" removes
  bool Http10 = false;
  std::string CaCert;      // --cacert: trust these PEM certificates instead of the system's store
  std::string CaPath;      // --capath: a folder of hashed certificates, instead of the system's store
  bool Insecure = false;   // -k: no verification of the server's certificate
  std::string ClientCert;  // --cert: a client certificate (PEM)
  std::string ClientKey;   // --key: its key (PEM); empty: in the --cert file
  TIdSSLVersion TlsMax = sslvTLSv1_3;
  bool NullTerminated = false;
  bool Verbose = false;
  std::optional<bool> Progress;  // unset: on only when stderr is a terminal
  bool Clean = false;
  bool Absolute = false;
  bool Unique = false;
  bool WithPage = false;
  bool Json = false;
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
// text after the first ":" of their value) and of the credentials in URL arguments, so that other
// users do not read them in the process list once the options have been parsed.
void HideCredentials(int AArgc, char** AArgv);
