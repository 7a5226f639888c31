#include "app/CommandLine.h"

#include <cstring>
#include <string_view>

#include "app/OptionTable.h"
#include "app/TargetUrl.h"

namespace {

// One step through the arguments: an option with the place of its value, or an operand (a URL).
struct TArgumentItem {
  const TOptionSpec* Option = nullptr;  // none: an operand, whose text is the value
  std::string Name;                     // the option as written: "--timeout", "-v"
  int ValueIndex = -1;                  // the argument that holds the value; -1: none
  std::size_t ValueOffset = 0;          // where the value starts in that argument
  std::string Error;                    // a usage error
};

// Walks AArguments as options and operands: "--name value", "--name=value", bundled short options
// ("-0v"; a short option that takes a value takes the rest of its argument or the next one), "--"
// ending the options. AVisit returns false to stop the walk; after a usage error the walk goes on
// as if the faulty option took no value, so that the passwords after it are still found.
template <class Visit>
void WalkArguments(const std::vector<std::string_view>& AArguments, Visit&& AVisit) {
  const int count = static_cast<int>(AArguments.size());
  bool optionsEnded = false;
  for (int i = 0; i < count; ++i) {
    const std::string_view argument = AArguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      if (!AVisit(TArgumentItem{nullptr, {}, i, 0, {}})) return;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument.starts_with("--")) {
      const std::size_t eq = argument.find('=');
      TArgumentItem item;
      item.Name = std::string(argument.substr(0, eq));
      item.Option = FindLongOption(std::string_view(item.Name).substr(2));
      if (!item.Option) {
        item.Error = "unknown option " + item.Name;
      } else if (eq != std::string_view::npos) {
        if (item.Option->TakesValue()) {
          item.ValueIndex = i;
          item.ValueOffset = eq + 1;
        } else {
          item.Error = item.Name + " takes no value";
        }
      } else if (item.Option->TakesValue()) {
        if (i + 1 < count) {
          item.ValueIndex = ++i;
        } else {
          item.Error = item.Name + " needs a value";
        }
      }
      if (!AVisit(item)) return;
      continue;
    }
    for (std::size_t j = 1; j < argument.size(); ++j) {
      TArgumentItem item;
      item.Name = std::string("-") + argument[j];
      item.Option = FindShortOption(argument[j]);
      if (!item.Option) {
        item.Error = "unknown option " + item.Name;
      } else if (item.Option->TakesValue()) {
        if (j + 1 < argument.size()) {
          item.ValueIndex = i;
          item.ValueOffset = j + 1;
        } else if (i + 1 < count) {
          item.ValueIndex = ++i;
        } else {
          item.Error = item.Name + " needs a value";
        }
        j = argument.size();  // the value ends the bundle
      }
      if (!AVisit(item)) return;
    }
  }
}

std::string ValueOf(const std::vector<std::string_view>& AArguments, const TArgumentItem& AItem) {
  if (AItem.ValueIndex < 0) return {};
  return std::string(AArguments[AItem.ValueIndex].substr(AItem.ValueOffset));
}

// What the options say together that no single option can check.
std::string CheckCombination(const TCommandLineOptions& AOptions) {
  if (AOptions.ProxyUser && AOptions.Proxy != pkHttp) return "--proxy-user needs an HTTP proxy (--proxy)";
  if (AOptions.SocksUser && (AOptions.Proxy == pkNone || AOptions.Proxy == pkHttp)) {
    return "--socks-user needs a SOCKS proxy (--socks4, --socks4a or --socks5)";
  }
  return {};
}

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& AArguments) {
  const std::vector<std::string_view> arguments(AArguments.begin(), AArguments.end());
  TParsedCommandLine parsed;
  WalkArguments(arguments, [&](const TArgumentItem& AItem) {
    if (!AItem.Error.empty()) {
      parsed.Error = AItem.Error;
      return false;
    }
    std::string value = ValueOf(arguments, AItem);
    if (!AItem.Option) {
      if (value.empty() || value == "-") {
        parsed.Error = value.empty() ? "an empty argument is not a URL" : "- is not a URL";
        return false;
      }
      parsed.Options.Urls.push_back(std::move(value));
      return true;
    }
    const std::string why = AItem.Option->Apply(parsed.Options, value);
    if (!why.empty()) parsed.Error = AItem.Name + " " + why;
    return why.empty();
  });
  if (parsed.Error.empty()) parsed.Error = CheckCombination(parsed.Options);
  return parsed;
}

void HideCredentials(int AArgc, char** AArgv) {
  const std::vector<std::string_view> arguments(AArgv + 1, AArgv + AArgc);
  WalkArguments(arguments, [&](const TArgumentItem& AItem) {
    if (!AItem.Option && AItem.ValueIndex >= 0) {
      BlankUrlPassword(AArgv[AItem.ValueIndex + 1]);
    } else if (AItem.Option && AItem.Option->Secret && AItem.ValueIndex >= 0) {
      char* value = AArgv[AItem.ValueIndex + 1] + AItem.ValueOffset;
      if (char* colon = std::strchr(value, ':')) std::memset(colon + 1, '*', std::strlen(colon + 1));
    }
    return true;
  });
}
