// The URLs of one run, in order: the URL arguments, then the lines of the -i input (blank lines and
// "#" comments skipped). A file is read at the start, so the run knows its length; standard input
// is read a line at a time, so a pipe can feed a long run.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stack/IdException.h"

// The input cannot be read: "cannot read FILE: reason".
class EInputError : public EIdException {
 public:
  using EIdException::EIdException;
};

class TUrlSource {
 public:
  // AArguments are the caller's, and stay there for the source's life. AInput "-" reads AStdin.
  // Raises EInputError when the file cannot be read or holds a line past 1 MiB.
  TUrlSource(std::span<const std::string> AArguments, const std::optional<std::string>& AInput, std::FILE* AStdin);
  // The next URL, valid until the next call; none at the end. Raises EInputError as the
  // constructor does, for standard input.
  const std::string* Next();
  // The number of URLs of the run; none when standard input is read.
  std::optional<std::size_t> Count() const;

 private:
  std::span<const std::string> arguments_;
  std::vector<std::string> fileUrls_;  // of the lines of an input file
  std::size_t next_ = 0;               // counts through arguments_, then fileUrls_
  std::FILE* stream_ = nullptr;        // standard input, read as the run goes
  std::string line_;                   // the URL of its line read last
  std::size_t lineNumber_ = 0;         // its lines read so far
  bool countKnown_ = true;
};

// The URL of one input line (a UTF-8 byte order mark first dropped), or none for a blank line or a
// comment.
std::optional<std::string> UrlOfLine(std::string_view ALine);
