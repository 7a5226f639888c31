/*
 * Holds the table of command-line options and the functions that check and store their values.
 * Each row carries the option's names, its help, the kind of its value and a function that writes
 * into TCommandLineOptions. Such a function returns an empty string on success, or a phrase saying
 * why the value is refused, in which case the options stay as they were. Lookups by long or short
 * name return pointers into the table, and the help texts read the same rows.
 */
#include "app/OptionTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "util/IdSysUtils.h"

namespace {

using TApply = std::string (*)(TCommandLineOptions& AOptions, const std::string& AValue);

// A decimal number, possibly negative; none when AText is anything else. Digits past the 64-bit
// range saturate, so a huge number still reads as out of range rather than as no number.
std::optional<std::int64_t> ReadDecimal(std::string_view AText) {
  // The sign is taken off first, so "-5" reads as -5, while "-" alone leaves nothing and gives no
  // number, as do "", "+5" and "5 ".
  const bool negative = AText.starts_with('-');
  if (negative) AText.remove_prefix(1);
  if (AText.empty() || !std::all_of(AText.begin(), AText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  constexpr std::int64_t ceiling = std::int64_t{1} << 60;
  std::int64_t value = 0;
  for (const char c : AText) value = std::min(ceiling, value * 10 + (c - '0'));
  return negative ? -value : value;
}

std::string OutOfRange(const std::string& AText, std::int64_t AMax) {
  return AText + " is out of range (0-" + std::to_string(AMax) + ")";
}

// A whole number of 0 to AMax into VValue, or why not.
std::string ReadCount(const std::string& AText, std::int64_t AMax, std::int32_t& VValue) {
  // The two refusals differ: "abc" is no number, while "-1" is one and is reported as out of
  // range. VValue is written only on success. The cast loses nothing as long as AMax fits in 32
  // bits, which callers must see to.
  const std::optional<std::int64_t> value = ReadDecimal(AText);
  if (!value) return "needs a number of 0 or more";
  if (*value < 0 || *value > AMax) return OutOfRange(AText, AMax);
  VValue = static_cast<std::int32_t>(*value);
  return {};
}

std::optional<TEndpoint> ReadEndpoint(const std::string& AText) {
  // The last colon separates the port, so a host may hold colons itself: "[::1]:1080" gives host
  // "[::1]" and port 1080. An empty host (":8080") is refused.
  const std::size_t colon = AText.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  auto port = TryStrToInt(std::string_view(AText).substr(colon + 1));
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return TEndpoint{AText.substr(0, colon), *port};
}

std::optional<TCredentials> ReadCredentials(const std::string& AText) {
  // The first colon ends the name, so a password may hold colons: "ann:a:b" gives user "ann" and
  // password "a:b". "ann:" is accepted with an empty password; ":pw" is refused because the name
  // is empty.
  const std::size_t colon = AText.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  return TCredentials{AText.substr(0, colon), AText.substr(colon + 1)};
}

// One body serves every proxy kind. Kind and address are stored together, and only once the
// address has been read, so a later proxy option replaces both and never leaves the kind of one
// with the address of another.
template <TProxyKind Kind>
std::string ApplyProxy(TCommandLineOptions& AOptions, const std::string& AValue) {
  const std::optional<TEndpoint> endpoint = ReadEndpoint(AValue);
  if (!endpoint) return "needs HOST:PORT";
  AOptions.Proxy = Kind;
  AOptions.ProxyEndpoint = *endpoint;
  return {};
}

// The field to fill is a template argument, so each instance has the plain signature the table's
// function pointer needs. The refusal states the expected form without repeating the value, which
// may hold a password.
template <std::optional<TCredentials> TCommandLineOptions::*Field>
std::string ApplyCredentials(TCommandLineOptions& AOptions, const std::string& AValue) {
  std::optional<TCredentials> credentials = ReadCredentials(AValue);
  if (!credentials) return "needs USER:PASSWORD";
  AOptions.*Field = std::move(credentials);
  return {};
}

// Sets one field to a fixed value and ignores the option's text. "--follow" and "--no-follow" are
// two instances on the same field with opposite values, so whichever is applied last decides.
template <auto Field, auto Value>
std::string ApplyFlag(TCommandLineOptions& AOptions, const std::string&) {
  AOptions.*Field = Value;
  return {};
}

std::string ApplyMaxRedirects(TCommandLineOptions& AOptions, const std::string& AValue) {
  // The client counts exchanges, one more than the redirects: the count must stay a 32-bit number.
  return ReadCount(AValue, INT32_MAX - 1, AOptions.MaxRedirects);
}

std::string ApplyTimeout(TCommandLineOptions& AOptions, const std::string& AValue) {
  return ReadCount(AValue, INT32_MAX, AOptions.TimeoutMs);
}

// Seconds with an optional fraction ("1.5"), of 0 to 2147483, as milliseconds.
std::string ApplyMaxTime(TCommandLineOptions& AOptions, const std::string& AValue) {
  // Without a point, find gives npos and substr(0, npos) takes the whole text, so "30" has no
  // fraction.
  const std::size_t point = AValue.find('.');
  const std::string whole = AValue.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : AValue.substr(point + 1);
  // An empty whole part counts as 0 only when a fraction follows: ".5" is half a second, while ""
  // and "." are refused.
  const std::optional<std::int64_t> seconds = ReadDecimal(whole.empty() && !fraction.empty() ? "0" : whole);
  const bool digitsOnly = fraction.find_first_not_of("0123456789") == std::string::npos;
  // A point must be followed by digits alone, so "5." and "1.2.3" are refused.
  if (!seconds || !digitsOnly || (point != std::string::npos && fraction.empty())) {
    return "needs a number of seconds of 0 or more";
  }
  constexpr std::int64_t maxSeconds = INT32_MAX / 1000;
  if (*seconds < 0 || *seconds > maxSeconds) return OutOfRange(AValue, maxSeconds);
  // Padding with zeros and taking three digits turns the fraction into milliseconds: "5" gives
  // 500, "0019" gives 1 and no fraction gives 0. The digits have been checked, and there are
  // exactly three, so stoll cannot throw.
  const std::int64_t millis = std::stoll((fraction + "000").substr(0, 3));  // finer digits are dropped
  // The cap matters only for the largest second count: 2147483.999 would be 2147483999 ms, above
  // INT32_MAX, and becomes 2147483647.
  AOptions.MaxTimeMs = static_cast<std::int32_t>(std::min<std::int64_t>(INT32_MAX, *seconds * 1000 + millis));
  return {};
}

// A text that goes into a header line: control bytes would end the line or smuggle another.
bool HoldsControlBytes(const std::string& AText) {
  return std::any_of(AText.begin(), AText.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be taken for control
    // bytes; the cast lets UTF-8 and other 8-bit text through. Tab is allowed, DEL is not.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

std::string ApplyUserAgent(TCommandLineOptions& AOptions, const std::string& AValue) {
  if (HoldsControlBytes(AValue)) return "holds a control character";
  AOptions.UserAgent = AValue;
  return {};
}

std::string ApplyHeader(TCommandLineOptions& AOptions, const std::string& AValue) {
  if (HoldsControlBytes(AValue)) return "holds a control character";
  const std::size_t colon = AValue.find(':');
  // The name must be non-empty and free of blanks up to the colon, so ": x" and "My Name: x" are
  // refused; blanks after the colon are fine. "Name:" with nothing behind it passes as the
  // removing form.
  if (colon == 0 || colon == std::string::npos || AValue.find_first_of(" \t") < colon) {
    return "needs \"Name: value\" (or \"Name:\" to remove a header)";
  }
  // Appended rather than replaced, so repeated options add up in the order given.
  AOptions.Headers.push_back(AValue);
  return {};
}

std::string ApplyInput(TCommandLineOptions& AOptions, const std::string& AValue) {
  // Only an empty name is refused here; unlike the certificate files, the input is not opened at
  // this point.
  if (AValue.empty()) return "needs a file name (- for standard input)";
  AOptions.Input = AValue;
  return {};
}

std::string ApplyAbsolute(TCommandLineOptions& AOptions, const std::string&) {
  // Sets both fields, so the result is the same whether "--clean" comes before, after or not at
  // all.
  AOptions.Absolute = AOptions.Clean = true;
  return {};
}

// Why the file or folder APath cannot be read; empty when it can. A file is read up to its first
// byte, so that a folder named as a file is refused too.
std::string UnreadableBecause(const std::string& APath, TOptionValue AKind) {
  if (AKind == ovDirectory) {
    std::error_code error;
    // Opening the folder tests that it can be listed; the error_code overload reports a failure
    // here instead of throwing.
    const std::filesystem::directory_iterator folder(APath, error);
    return error ? error.message() : std::string();
  }
  // The pointer closes the file on every return path and does not call fclose when the open
  // failed.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(APath.c_str(), "rb"), &std::fclose);
  if (!file) return std::strerror(errno);
  // fgetc returns EOF both for an empty file and for a failed read; ferror tells them apart, so an
  // empty file passes. Opening a folder for reading can succeed on POSIX systems, and only this
  // read then fails.
  if (std::fgetc(file.get()) == EOF && std::ferror(file.get())) return std::strerror(errno);
  return {};
}

// A file or folder the TLS layer reads for each connection: one that cannot be read is refused at
// the start, before any URL is fetched.
template <std::string TCommandLineOptions::*Field, TOptionValue Kind>
std::string ApplyPath(TCommandLineOptions& AOptions, const std::string& AValue) {
  if (AValue.empty()) return Kind == ovDirectory ? "needs a folder name" : "needs a file name";
  // The check runs when the option is applied, and the path is stored only after it passes; the
  // file is closed again, so later use opens it by name.
  if (const std::string why = UnreadableBecause(AValue, Kind); !why.empty()) {
    return "cannot read " + AValue + ": " + why;
  }
  AOptions.*Field = AValue;
  return {};
}

std::string ApplyTlsMax(TCommandLineOptions& AOptions, const std::string& AValue) {
  // The text is compared exactly, so "1.20" or "TLS1.2" is refused.
  if (AValue == "1.2") {
    AOptions.TlsMax = sslvTLSv1_2;
  } else if (AValue == "1.3") {
    AOptions.TlsMax = sslvTLSv1_3;
  } else {
    return "needs 1.2 or 1.3";
  }
  return {};
}

std::string ApplyProgress(TCommandLineOptions& AOptions, const std::string&) {
  AOptions.Progress = true;
  return {};
}

std::string ApplyNoProgress(TCommandLineOptions& AOptions, const std::string&) {
  AOptions.Progress = false;
  return {};
}

using O = TCommandLineOptions;

// The row order is the order of the help, the manual page and the completion, and a new row
// appears in all three. '\0' means no short name, and an empty value name goes with ovNone. The
// boolean after the kind is true for just the three USER:PASSWORD options. Long and short names
// must stay unique, since a lookup stops at the first match.
const TOptionSpec Table[] = {
    {'i', "input", "FILE", "read URLs from FILE, one a line, after the URL arguments (-: standard input)", ovFile,
     false, ApplyInput},
    {'0', "null", "", "end each item with a NUL byte instead of a newline", ovNone, false,
     ApplyFlag<&O::NullTerminated, true>},
    {'\0', "clean", "", "print the attribute value a browser would take, without quotes", ovNone, false,
     ApplyFlag<&O::Clean, true>},
    {'\0', "absolute", "", "resolve each item against its page's final address (implies --clean)", ovNone, false,
     ApplyAbsolute},
    {'\0', "unique", "", "print each item once per run", ovNone, false, ApplyFlag<&O::Unique, true>},
    {'\0', "with-page", "", "print the page's URL and a tab before each item", ovNone, false,
     ApplyFlag<&O::WithPage, true>},
    {'\0', "json", "", "print one JSON object per item: page, final address, item and raw bytes", ovNone, false,
     ApplyFlag<&O::Json, true>},
    {'A', "user-agent", "TEXT", "send TEXT as the User-Agent", ovText, false, ApplyUserAgent},
    {'H', "header", "\"NAME: VALUE\"", "replace or add a request header (\"NAME:\" removes it)", ovText, false,
     ApplyHeader},
    {'\0', "user", "USER:PASSWORD", "Basic credentials for the site (sent only to the URL's own host and port)", ovText,
     true, ApplyCredentials<&O::User>},
    {'\0', "http1.0", "", "speak HTTP/1.0 instead of HTTP/1.1", ovNone, false, ApplyFlag<&O::Http10, true>},
    {'\0', "follow", "", "follow redirects (the default)", ovNone, false, ApplyFlag<&O::FollowRedirects, true>},
    {'\0', "no-follow", "", "report a redirect as a failure instead of following it", ovNone, false,
     ApplyFlag<&O::FollowRedirects, false>},
    {'\0', "max-redirects", "N", "follow at most N redirects (default 14); one more fails the URL", ovText, false,
     ApplyMaxRedirects},
    {'\0', "timeout", "MS", "read and connect time-out in milliseconds (default 30000; 0: none)", ovText, false,
     ApplyTimeout},
    {'\0', "max-time", "SECONDS", "the overall limit of one URL, fractions allowed (default 0: none)", ovText, false,
     ApplyMaxTime},
    {'\0', "proxy", "HOST:PORT", "send the requests through an HTTP proxy", ovText, false, ApplyProxy<pkHttp>},
    {'\0', "proxy-user", "USER:PASSWORD", "Basic credentials for the HTTP proxy", ovText, true,
     ApplyCredentials<&O::ProxyUser>},
    {'\0', "socks4", "HOST:PORT", "connect through a SOCKS 4 proxy", ovText, false, ApplyProxy<pkSocks4>},
    {'\0', "socks4a", "HOST:PORT", "connect through a SOCKS 4A proxy (the proxy resolves names)", ovText, false,
     ApplyProxy<pkSocks4A>},
    {'\0', "socks5", "HOST:PORT", "connect through a SOCKS 5 proxy", ovText, false, ApplyProxy<pkSocks5>},
    {'\0', "socks-user", "USER:PASSWORD", "the SOCKS 4 user id, or the SOCKS 5 user name and password", ovText, true,
     ApplyCredentials<&O::SocksUser>},
    {'\0', "cacert", "FILE", "trust the PEM certificates in FILE instead of the system's store", ovFile, false,
     ApplyPath<&O::CaCert, ovFile>},
    {'\0', "capath", "DIR", "trust the hashed certificates in DIR instead of the system's store", ovDirectory, false,
     ApplyPath<&O::CaPath, ovDirectory>},
    {'k', "insecure", "", "do not verify the server's certificate (a warning is printed)", ovNone, false,
     ApplyFlag<&O::Insecure, true>},
    {'\0', "cert", "FILE", "present the client certificate in FILE (PEM)", ovFile, false,
     ApplyPath<&O::ClientCert, ovFile>},
    {'\0', "key", "FILE", "the client certificate's key (PEM, no passphrase; default: in the --cert file)", ovFile,
     false, ApplyPath<&O::ClientKey, ovFile>},
    {'\0', "tls-max", "VERSION", "the newest TLS version to use: 1.2 or 1.3 (default 1.3; the oldest is 1.2)", ovText,
     false, ApplyTlsMax},
    {'v', "verbose", "", "show the exchange on standard error", ovNone, false, ApplyFlag<&O::Verbose, true>},
    {'\0', "progress", "", "show a progress bar on standard error (default: when it is a terminal)", ovNone, false,
     ApplyProgress},
    {'\0', "no-progress", "", "never show the progress bar", ovNone, false, ApplyNoProgress},
    {'h', "help", "", "show this help", ovNone, false, ApplyFlag<&O::Help, true>},
    {'\0', "version", "", "show the version", ovNone, false, ApplyFlag<&O::Version, true>},
};

}  // namespace

// The span refers to the static array, so it and pointers to its rows stay valid while the program
// runs.
std::span<const TOptionSpec> OptionTable() {
  return Table;
}

const TOptionSpec* FindLongOption(std::string_view ALong) {
  for (const TOptionSpec& option : Table) {
    // Only the full name matches, without its dashes; an abbreviation such as "prox" finds
    // nothing.
    if (option.Long == ALong) return &option;
  }
  return nullptr;
}

const TOptionSpec* FindShortOption(char AShort) {
  // Rows without a short name hold '\0'; without this test a NUL character would match the first
  // of them, "clean".
  if (AShort == '\0') return nullptr;
  for (const TOptionSpec& option : Table) {
    if (option.Short == AShort) return &option;
  }
  return nullptr;
}
