// The command line's options as one table: each row names an option, says what its value is and
// how it is stored. The parser, the help text, the manual page, the shell completion and the
// blanking of passwords all read this table, so an option is added in one place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/CommandLine.h"

// What an option's value is, for the shell completion.
enum TOptionValue : std::uint8_t { ovNone, ovText, ovFile, ovDirectory };

struct TOptionSpec {
  char Short = '\0';           // '\0': no short form
  std::string_view Long;       // without the leading "--"
  std::string_view ValueName;  // "N", "FILE"; empty for an option that takes no value
  std::string_view Help;       // one sentence for --help and the manual page
  TOptionValue Value = ovNone;
  bool Secret = false;  // a USER:PASSWORD value whose password is blanked in the argument memory
  // Stores the option (with its value, when it takes one). Returns empty, or why the value is
  // refused: the text that follows the option's name in the usage error.
  std::string (*Apply)(TCommandLineOptions& AOptions, const std::string& AValue) = nullptr;

  bool TakesValue() const { return !ValueName.empty(); }
};

std::span<const TOptionSpec> OptionTable();
// The row of "--ALong" or "-AShort"; none for an unknown option.
const TOptionSpec* FindLongOption(std::string_view ALong);
const TOptionSpec* FindShortOption(char AShort);
