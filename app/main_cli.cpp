// The command-line harvester:  linkharvest [OPTIONS] [URL...]
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Harvester.h"

int main(int argc, char** argv) {
  const TParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  HideCredentials(argc, argv);
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "linkharvest: %s\n%s\n", parsed.Error.c_str(), UsageLine);
    return 2;
  }
  if (parsed.Options.Help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.Options.Version) {
    std::printf("linkharvest %s\n", LH_VERSION);
    return 0;
  }
  return RunHarvester(parsed.Options, stdout, stderr);
}
