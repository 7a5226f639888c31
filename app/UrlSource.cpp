#include "app/UrlSource.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "util/IdSysUtils.h"

namespace {

// The next line of AStream without its line end; none at the end of the stream.
std::optional<std::string> ReadLine(std::FILE* AStream) {
  std::string line;
  int c = 0;
  while ((c = std::fgetc(AStream)) != EOF && c != '\n') line += static_cast<char>(c);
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
  while (const std::optional<std::string> line = ReadLine(file.get())) {
    if (std::optional<std::string> url = UrlOfLine(*line)) urls_.push_back(std::move(*url));
  }
  if (std::ferror(file.get())) throw EInputError("cannot read " + *AInput + ": " + std::strerror(errno));
}

std::optional<std::string> TUrlSource::Next() {
  if (next_ < urls_.size()) return urls_[next_++];
  while (stream_) {
    const std::optional<std::string> line = ReadLine(stream_);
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
