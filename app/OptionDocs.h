// The texts made from the option table: the usage line, --help, the manual page and the bash
// completion, so that none of them can list an option the parser does not know or miss one.
#pragma once

#include <string>

extern const char* const UsageLine;
std::string HelpText();
// The manual page linkharvest.1 in roff.
std::string ManPage();
// A bash completion script for linkharvest.
std::string BashCompletion();
