// TIdCustomHTTP, response reading: one body by length, by chunks or until the server closes.
#include "http/IdHTTP.h"

#include <limits>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

namespace {

// The value of one hexadecimal digit, or -1.
int HexDigit(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}

}  // namespace

void TIdCustomHTTP::ReadBody(TIdHTTPResponse& AResponse) {
  if (!AResponse.BodyStream) return;
  TStream& stream = *AResponse.BodyStream;
  if (AResponse.ContentLength() > 0) {
    try {
      ReceiveToStream(stream, AResponse.ContentLength(), false);
    } catch (const EIdConnClosedGracefully&) {
      // A body cut short by the server's close keeps what came.
    }
    return;
  }
  if (AResponse.HeaderLines.LookupValue("Transfer-Encoding").find("chunked") != std::string::npos) {
    // Chunked body:
    //   size-line  = hex-size [ " " anything ] CRLF
    //   chunk      = size-line data CRLF
    //   body       = *chunk "0" CRLF *trailer-line CRLF
    ReportStatus(hsStatusText, {IdResourceStrings::RSHTTPChunkStarted});
    for (std::int32_t size = ReadChunkSize(); size > 0; size = ReadChunkSize()) {
      ReceiveToStream(stream, size, false);
      ReceiveLine();  // the line end after the chunk's data
    }
    // The trailer lines up to the empty line that ends the message; left queued they would be
    // read as the next response on a kept-alive connection.
    while (!ReceiveLine().empty()) {
    }
    return;
  }
  if (!AResponse.ContentLengthKnown) ReceiveToStream(stream, -1, true);
}

std::int32_t TIdCustomHTTP::ReadChunkSize() {
  std::string line = ReceiveLine();
  const std::size_t space = line.find(' ');
  if (space != std::string::npos) line.resize(space);
  if (line.empty()) return 0;
  std::int64_t size = 0;
  for (const char c : line) {
    const int digit = HexDigit(c);
    if (digit < 0) return 0;  // not a size: the body ends here
    size = size * 16 + digit;
    if (size > std::numeric_limits<std::int32_t>::max()) {
      throw EIdException(std::string(IdResourceStrings::RSHTTPChunkSizeTooLarge));
    }
  }
  return static_cast<std::int32_t>(size);
}
