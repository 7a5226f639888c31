// The command-line harvester: fetches each URL with one shared HTTP client, as two clicks of the
// window would, and writes the harvested items to standard output.
#pragma once

#include <cstdio>

#include "app/CommandLine.h"

// Runs the harvest the options describe. URLs come from the arguments, then from -i (AIn for "-").
// Items go to AOut in the output form the options choose; AOut is closed at the end (a close is a
// write that can fail). Failures, -v and the progress bar go to AErr. Returns the exit status: 0
// when every URL was fetched and harvested, 1 when any failed or AOut could not be written, 2 when
// the input cannot be read.
int RunHarvester(const TCommandLineOptions& AOptions, std::FILE* AIn, std::FILE* AOut, std::FILE* AErr);
