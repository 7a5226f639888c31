#include "app/UrlSource.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "util/IdSysUtils.h"

namespace {

// Far above any URL a server takes (they refuse request lines past some KiB), so that an endless
// line (-i /dev/zero) cannot take the memory.
constexpr std::size_t MaxLineBytes = 1024 * 1024;

[[noreturn]] void RaiseLineTooLong(const std::string& AName, std::size_t ALineNumber) {
  throw EInputError("cannot read " + AName + ": line " + std::to_string(ALineNumber) + " is longer than " +
                    std::to_string(MaxLineBytes) + " bytes");
}

void CheckRead(std::FILE* AStream, const std::string& AName) {
  if (std::ferror(AStream)) throw EInputError("cannot read " + AName + ": " + std::strerror(errno));
}

// The next line of AStream without its line end; none at the end of the stream. AName and
// ALineNumber (counted here) name the line in an error. A byte at a time, so that a pipe's lines
// are taken as they come.
std::optional<std::string> ReadLine(std::FILE* AStream, const std::string& AName, std::size_t& ALineNumber) {
  std::string line;
  int c = 0;
  ++ALineNumber;
  while ((c = std::fgetc(AStream)) != EOF && c != '\n') {
    if (line.size() == MaxLineBytes) RaiseLineTooLong(AName, ALineNumber);
    line += static_cast<char>(c);
  }
  CheckRead(AStream, AName);
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

// The URLs of the lines of a whole file, appended to VUrls. The file is read in blocks: a byte at a
// time would cost more than the rest of a URL's harvest.
void ReadUrlLines(std::FILE* AStream, const std::string& AName, std::vector<std::string>& VUrls) {
  std::string line;  // the bytes of the current line read so far
  std::size_t lineNumber = 1;
  const auto take = [&] {
    if (std::optional<std::string> url = UrlOfLine(line)) VUrls.push_back(std::move(*url));
  };
  constexpr std::size_t blockSize = 64 * 1024;
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(blockSize);
  while (const std::size_t count = std::fread(block.get(), 1, blockSize, AStream)) {
    std::string_view rest(block.get(), count);
    for (;;) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      if (line.size() + piece.size() > MaxLineBytes) RaiseLineTooLong(AName, lineNumber);
      line.append(piece);
      if (end == std::string_view::npos) break;
      take();
      line.clear();
      ++lineNumber;
      rest.remove_prefix(end + 1);
    }
  }
  CheckRead(AStream, AName);
  if (!line.empty()) take();
}

}  // namespace

std::optional<std::string> UrlOfLine(std::string_view ALine) {
  // A byte order mark that Windows editors put first in a file (or two joined files leave on a
  // line) is no part of a URL.
  constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
  if (ALine.starts_with(byteOrderMark)) ALine.remove_prefix(byteOrderMark.size());
  std::string url = Trim(ALine);  // also drops the CR of a CR LF line end
  if (url.empty() || url[0] == '#') return std::nullopt;
  return url;
}

TUrlSource::TUrlSource(std::span<const std::string> AArguments, const std::optional<std::string>& AInput,
                       std::FILE* AStdin)
    : arguments_(AArguments) {
  if (!AInput) return;
  if (*AInput == "-") {
    stream_ = AStdin;
    countKnown_ = false;
    return;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(AInput->c_str(), "rb"), &std::fclose);
  if (!file) throw EInputError("cannot read " + *AInput + ": " + std::strerror(errno));
  ReadUrlLines(file.get(), *AInput, fileUrls_);
}

const std::string* TUrlSource::Next() {
  if (next_ < arguments_.size()) return &arguments_[next_++];
  if (next_ < arguments_.size() + fileUrls_.size()) return &fileUrls_[next_++ - arguments_.size()];
  while (stream_) {
    const std::optional<std::string> line = ReadLine(stream_, "standard input", lineNumber_);
    if (!line) {
      stream_ = nullptr;
      break;
    }
    if (std::optional<std::string> url = UrlOfLine(*line)) {
      line_ = std::move(*url);
      return &line_;
    }
  }
  return nullptr;
}

std::optional<std::size_t> TUrlSource::Count() const {
  if (!countKnown_) return std::nullopt;
  return arguments_.size() + fileUrls_.size();
}
