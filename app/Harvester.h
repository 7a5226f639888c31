// The command-line harvester: fetches each URL with one shared HTTP client, as two clicks of the
// window would, and writes the harvested items to standard output.
#pragma once

#include <cstdio>

#include "app/CommandLine.h"

// Runs the harvest the options describe. Items go to AOut, each followed by "\n" (or one NUL byte
// with -0); failures, status texts and the progress bar go to AErr. Returns the exit status:
// 0 when every URL was fetched and harvested, 1 when any failed.
int RunHarvester(const TCommandLineOptions& AOptions, std::FILE* AOut, std::FILE* AErr);
