// Runs a program of the build with arguments and collects its exit status, stdout and stderr.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TProgramResult {
  int ExitStatus = -1;  // -1 when it did not end normally
  std::string Out;
  std::string Err;
};

// AProgram is a path; it is ended (SIGKILL) if it runs longer than ATimeoutSeconds. AInput is
// written to its standard input, which is then closed (without it, standard input is inherited).
TProgramResult RunProgram(const std::string& AProgram, const std::vector<std::string>& AArguments,
                          int ATimeoutSeconds = 60, const std::optional<std::string>& AInput = std::nullopt);
