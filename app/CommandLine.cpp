#include "app/CommandLine.h"

#include <cstring>
#include <string_view>

#include "util/IdSysUtils.h"

const char* const UsageLine = "usage: linkharvest [OPTIONS] [URL...]  (linkharvest --help for the options)";

std::string HelpText() {
  return std::string(
             "usage: linkharvest [OPTIONS] [URL...]\n"
             "Downloads each URL (default: ") +
         LH_START_PAGE_URL +
         ") and prints the targets of its <a href= anchors that contain \"http\", one per line.\n"
         "\n"
         "  --follow               follow redirects (default)\n"
         "  --no-follow            do not follow redirects\n"
         "  --max-redirects N      most redirects to follow (default 15)\n"
         "  --timeout MS           read and connect time-out in milliseconds (default 30000, 0: none)\n"
         "  --user USER:PASSWORD   Basic credentials for the site\n"
         "  --proxy HOST:PORT      send the requests through an HTTP proxy\n"
         "  --proxy-user USER:PASSWORD\n"
         "                         Basic credentials for the HTTP proxy\n"
         "  --socks4 HOST:PORT     connect through a SOCKS 4 proxy\n"
         "  --socks4a HOST:PORT    connect through a SOCKS 4A proxy (the proxy resolves names)\n"
         "  --socks5 HOST:PORT     connect through a SOCKS 5 proxy\n"
         "  --socks-user USER:PASSWORD\n"
         "                         SOCKS user (SOCKS 4 user id; SOCKS 5 user name and password)\n"
         "  --http1.0              speak HTTP/1.0 instead of HTTP/1.1\n"
         "  -0, --null             end each link with a NUL byte instead of a newline\n"
         "  -v, --verbose          report the connection's progress on stderr\n"
         "  --progress             show a progress bar on stderr (default when stderr is a terminal)\n"
         "  --no-progress          never show the progress bar\n"
         "  -h, --help             show this help\n"
         "  --version              show the version\n"
         "  --                     end of the options\n"
         "\n"
         "Exit status: 0 when every URL was fetched and harvested, 1 when any failed, 2 for a usage error.\n";
}

namespace {

std::optional<std::int32_t> ReadCount(const std::string& AText) {
  auto value = TryStrToInt(AText);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

std::optional<TEndpoint> ReadEndpoint(const std::string& AText) {
  const std::size_t colon = AText.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  auto port = TryStrToInt(std::string_view(AText).substr(colon + 1));
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  return TEndpoint{AText.substr(0, colon), *port};
}

std::optional<TCredentials> ReadCredentials(const std::string& AText) {
  const std::size_t colon = AText.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  return TCredentials{AText.substr(0, colon), AText.substr(colon + 1)};
}

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& AArguments) {
  TParsedCommandLine parsed;
  TCommandLineOptions& o = parsed.Options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < AArguments.size(); ++i) {
    std::string argument = AArguments[i];
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      o.Urls.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value".
    std::optional<std::string> inlineValue;
    if (argument.starts_with("--")) {
      if (const std::size_t eq = argument.find('='); eq != std::string::npos) {
        inlineValue = argument.substr(eq + 1);
        argument.resize(eq);
      }
    }
    auto fail = [&](const std::string& AWhy) {
      parsed.Error = AWhy;
      return parsed;
    };
    auto takeValue = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= AArguments.size()) return std::nullopt;
      return AArguments[++i];
    };
    auto flag = [&](bool& AField, bool AValue) {
      AField = AValue;
      return !inlineValue;
    };

    bool ok = true;
    if (argument == "--follow") {
      ok = flag(o.FollowRedirects, true);
    } else if (argument == "--no-follow") {
      ok = flag(o.FollowRedirects, false);
    } else if (argument == "--http1.0") {
      ok = flag(o.Http10, true);
    } else if (argument == "-0" || argument == "--null") {
      ok = flag(o.NullTerminated, true);
    } else if (argument == "-v" || argument == "--verbose") {
      ok = flag(o.Verbose, true);
    } else if (argument == "--progress" || argument == "--no-progress") {
      o.Progress = argument == "--progress";
      ok = !inlineValue;
    } else if (argument == "-h" || argument == "--help") {
      ok = flag(o.Help, true);
    } else if (argument == "--version") {
      ok = flag(o.Version, true);
    } else if (argument == "--max-redirects" || argument == "--timeout") {
      auto value = takeValue();
      auto count = value ? ReadCount(*value) : std::nullopt;
      if (!count) return fail(argument + " needs a number of 0 or more");
      (argument == "--timeout" ? o.TimeoutMs : o.MaxRedirects) = *count;
    } else if (argument == "--user" || argument == "--proxy-user" || argument == "--socks-user") {
      auto value = takeValue();
      auto credentials = value ? ReadCredentials(*value) : std::nullopt;
      if (!credentials) return fail(argument + " needs USER:PASSWORD");
      (argument == "--user" ? o.User : o.ProxyUser) = *credentials;
    } else if (argument == "--proxy" || argument == "--socks4" || argument == "--socks4a" || argument == "--socks5") {
      auto value = takeValue();
      auto endpoint = value ? ReadEndpoint(*value) : std::nullopt;
      if (!endpoint) return fail(argument + " needs HOST:PORT");
      o.ProxyEndpoint = *endpoint;
      o.Proxy = argument == "--proxy"     ? pkHttp
                : argument == "--socks4"  ? pkSocks4
                : argument == "--socks4a" ? pkSocks4A
                                          : pkSocks5;
    } else {
      return fail("unknown option " + argument);
    }
    if (!ok) return fail(argument + " takes no value");
  }
  return parsed;
}

void HideCredentials(int AArgc, char** AArgv) {
  const auto isCredentialOption = [](std::string_view AName) {
    return AName == "--user" || AName == "--proxy-user" || AName == "--socks-user";
  };
  const auto blankPassword = [](char* AValue) {
    if (char* colon = std::strchr(AValue, ':')) std::memset(colon + 1, '*', std::strlen(colon + 1));
  };
  for (int i = 1; i < AArgc; ++i) {
    const std::string_view argument = AArgv[i];
    if (argument == "--") return;
    if (isCredentialOption(argument) && i + 1 < AArgc) {
      blankPassword(AArgv[++i]);
    } else if (const std::size_t eq = argument.find('=');
               eq != std::string_view::npos && isCredentialOption(argument.substr(0, eq))) {
      blankPassword(AArgv[i] + eq + 1);
    }
  }
}
