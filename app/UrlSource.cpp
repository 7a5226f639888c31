#include "app/UrlSource.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "util/IdSysUtils.h"

namespace {

// Far above any URL a server takes (they refuse request lines past some KiB), so that an endless
// line (-i /dev/zero) cannot take the memory.
constexpr std::size_t MaxLineBytes = 1024 * 1024;

// The next line of AStream without its line end; none at the end of the stream. AName and
// ALineNumber (counted here) name the line in an error.
std::optional<std::string> ReadLine(std::FILE* AStream, const std::string& AName, std::size_t& ALineNumber) {
  std::string line;
  int c = 0;
  ++ALineNumber;
  while ((c = std::fgetc(AStream)) != EOF && c != '\n') {
    if (line.size() == MaxLineBytes) {
      throw EInputError("cannot read " + AName + ": line " + std::to_string(ALineNumber) + " is longer than " +
                        std::to_string(MaxLineBytes) + " bytes");
    }
    line += static_cast<char>(c);
  }
  if (std::ferror(AStream)) throw EInputError("cannot read " + AName + ": " + std::strerror(errno));
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

}  // namespace

std::optional<std::string> UrlOfLine(std::string_view ALine) {
  std::string url = Trim(ALine);  // also drops the CR of a CR LF line end
  if (url.empty() || url[0] == '#') return std::nullopt;
  return url;
}

TUrlSource::TUrlSource(std::vector<std::string> AUrls, const std::optional<std::string>& AInput, std::FILE* AStdin)
    : urls_(std::move(AUrls)) {
  if (!AInput) return;
  if (*AInput == "-") {
    stream_ = AStdin;
    countKnown_ = false;
    return;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(AInput->c_str(), "rb"), &std::fclose);
  if (!file) throw EInputError("cannot read " + *AInput + ": " + std::strerror(errno));
  std::size_t lineNumber = 0;
  while (const std::optional<std::string> line = ReadLine(file.get(), *AInput, lineNumber)) {
    if (std::optional<std::string> url = UrlOfLine(*line)) urls_.push_back(std::move(*url));
  }
}

std::optional<std::string> TUrlSource::Next() {
  if (next_ < urls_.size()) return urls_[next_++];
  while (stream_) {
    const std::optional<std::string> line = ReadLine(stream_, "standard input", lineNumber_);
    if (!line) {
      stream_ = nullptr;
      break;
    }
    if (std::optional<std::string> url = UrlOfLine(*line)) return url;
  }
  return std::nullopt;
}

std::optional<std::size_t> TUrlSource::Count() const {
  if (!countKnown_) return std::nullopt;
  return urls_.size();
}
