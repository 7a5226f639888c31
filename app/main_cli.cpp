// The command-line harvester:  linkharvest [OPTIONS] [URL...]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Harvester.h"
#include "app/OptionDocs.h"
#include "util/IdConsole.h"

namespace {

// Writes AText to standard output and closes it; 1 with a message when that fails.
int Print(const std::string& AText) {
  if (std::fputs(AText.c_str(), stdout) < 0 || std::fclose(stdout) != 0) {
    std::fprintf(stderr, "linkharvest: write error: %s\n", WriteErrorText(errno).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output stays as it came: a closed one is reported below as a write error.
  KeepDescriptorTaken(stdin);
  KeepDescriptorTaken(stderr);
  const TParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  HideCredentials(argc, argv);
  // Items and messages keep their exact bytes: no line end is rewritten on the way out.
  UseBinaryOutput(stdout);
  UseBinaryOutput(stderr);
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "linkharvest: %s\n%s\n", parsed.Error.c_str(), UsageLine);
    return 2;
  }
  if (parsed.Options.Help) return Print(HelpText());
  if (parsed.Options.Version) return Print(std::string("linkharvest ") + LH_VERSION + "\n");
  if (const int error = DescriptorError(stdout)) {
    std::fprintf(stderr, "linkharvest: write error: %s\n", std::strerror(error));
    return 1;
  }
  return RunHarvester(parsed.Options, stdin, stdout, stderr);
}
