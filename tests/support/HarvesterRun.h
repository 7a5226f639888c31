// Runs the command-line program of the build for end-to-end tests (LH_BINARY_DIR is defined for
// the test programs).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

inline std::string HarvesterProgram() {
  return std::string(LH_BINARY_DIR) + "/bin/linkharvest";
}

// The program with AArguments after "--no-progress --timeout 10000", so that a test never waits
// for long and its stderr holds only what the test is about.
inline TProgramResult Harvest(const std::vector<std::string>& AArguments,
                              const std::optional<std::string>& AInput = std::nullopt) {
  std::vector<std::string> arguments = {"--no-progress", "--timeout", "10000"};
  arguments.insert(arguments.end(), AArguments.begin(), AArguments.end());
  return RunProgram(HarvesterProgram(), arguments, 60, AInput);
}
