#include "app/Harvester.h"

#include <optional>
#include <string>

#include "app/HarvestClient.h"
#include "app/ItemOutput.h"
#include "app/Unit1.h"
#include "app/UrlSource.h"
#include "util/IdConsole.h"

namespace {

TOutputForm OutputFormOf(const TCommandLineOptions& AOptions) {
  return TOutputForm{AOptions.Clean,    AOptions.Absolute, AOptions.Unique,
                     AOptions.WithPage, AOptions.Json,     AOptions.NullTerminated ? '\0' : '\n'};
}

}  // namespace

int RunHarvester(const TCommandLineOptions& AOptions, std::FILE* AIn, std::FILE* AOut, std::FILE* AErr) {
  // Without a URL or an input, the build-time start page.
  std::vector<std::string> startPage;
  if (AOptions.Urls.empty() && !AOptions.Input) startPage.emplace_back(StartPageUrl);
  std::optional<TUrlSource> source;
  try {
    source.emplace(startPage.empty() ? AOptions.Urls : startPage, AOptions.Input, AIn);
  } catch (const EInputError& error) {
    std::fprintf(AErr, "linkharvest: %s\n", error.Message.c_str());
    return 2;
  }
  TOutputForm form = OutputFormOf(AOptions);
  // A terminal's reader waits for each item; a file or a pipe gets them in blocks.
  form.EachItemAtOnce = IsTerminal(AOut);
  TItemOutput output(AOut, form);
  THarvestClient client(AOptions, AErr);
  int status = 0;
  try {
    std::size_t index = 0;
    try {
      while (const std::string* url = source->Next()) {
        if (!client.Harvest(*url, TRunPlace{++index, source->Count()}, output)) status = 1;
      }
    } catch (const EInputError& error) {
      // Standard input failed during the run: a usage error only while nothing was fetched.
      std::fprintf(AErr, "linkharvest: %s\n", error.Message.c_str());
      status = index == 0 ? 2 : 1;
    }
    output.Close();
  } catch (const EWriteError& error) {
    std::fprintf(AErr, "linkharvest: write error: %s\n", error.Message.c_str());
    return 1;
  }
  return status;
}
