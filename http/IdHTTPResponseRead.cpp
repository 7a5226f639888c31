// TIdCustomHTTP, response reading: one body by length, by chunks or until the server closes.
#include "http/IdHTTP.h"

#include <algorithm>
#include <limits>

#include "connection/IdSSLIOHandlerSocket.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace {

// The value of one hexadecimal digit, or -1.
int HexDigit(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}

[[noreturn]] void RaiseClosed() {
  throw EIdConnClosedGracefully(std::string(IdResourceStrings::RSConnectionClosedGracefully));
}

}  // namespace

std::int64_t ParseChunkSizeLine(std::string_view ALine) {
  // size-line = 1*HEXDIG [ BWS ";" extension ] / 1*HEXDIG SP anything
  constexpr std::size_t shownBytes = 64;
  const std::string_view digits = ALine.substr(0, ALine.find_first_of(" \t;"));
  if (digits.empty()) {
    throw EIdException(Format(IdResourceStrings::RSHTTPInvalidChunkSizeLine, {ALine.substr(0, shownBytes)}));
  }
  std::int64_t size = 0;
  for (const char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      throw EIdException(Format(IdResourceStrings::RSHTTPInvalidChunkSizeLine, {ALine.substr(0, shownBytes)}));
    }
    if (size > (std::numeric_limits<std::int64_t>::max() - digit) / 16) {
      throw EIdException(std::string(IdResourceStrings::RSHTTPChunkSizeTooLarge));
    }
    size = size * 16 + digit;
  }
  return size;
}

void TIdCustomHTTP::ReadBody(TIdHTTPResponse& AResponse) {
  if (!AResponse.BodyStream) return;
  TStream& stream = *AResponse.BodyStream;
  const std::int64_t start = stream.Position();
  // "chunked" frames the body whatever "Content-Length" says (RFC 9112 6.3): read by the length,
  // the chunks' rest would be taken for the next response on a kept-alive connection.
  const TIdHeaderList& headers = AResponse.HeaderLines;
  std::string scratch;  // only for a value folded over continuation lines
  if (headers.ValueView(headers.FindHeader("Transfer-Encoding"), scratch).find("chunked") != std::string_view::npos) {
    ReadChunkedBody(stream);
    return;
  }
  const std::int64_t length = AResponse.ContentLength64();
  if (length > 0) {
    try {
      ReceiveBodyPart(stream, length, false);
    } catch (const EIdConnClosedGracefully&) {
      throw EIdTruncatedBody(Format(IdResourceStrings::RSHTTPTruncatedBody, {stream.Position() - start, length}));
    }
    return;
  }
  if (AResponse.ContentLengthKnown) return;
  ReceiveBodyPart(stream, -1, true);
  // Over TLS a body that runs until the close ends with the peer's close_notify. A close without
  // it is a cut (a broken network, or someone on the path) that would pass a shortened page off
  // as whole.
  const auto* tls = dynamic_cast<const TIdSSLIOHandlerSocket*>(IOHandler());
  if (tls && tls->ClosedWithoutNotify()) {
    throw EIdTruncatedBody(Format(IdResourceStrings::RSHTTPTruncatedTlsBody, {stream.Position() - start}));
  }
}

void TIdCustomHTTP::ReadChunkedBody(TStream& AStream) {
  // Chunked body:
  //   size-line  = hex-size [ ";" extension | " " anything ] CRLF
  //   chunk      = size-line data CRLF
  //   body       = *chunk "0" CRLF *trailer-line CRLF
  ReportStatus(hsStatusText, {IdResourceStrings::RSHTTPChunkStarted});
  const std::int64_t start = AStream.Position();
  try {
    for (std::int64_t size = ReadChunkSize(); size > 0; size = ReadChunkSize()) {
      ReceiveBodyPart(AStream, size, false);
      ReceiveBodyLine();  // the line end after the chunk's data
    }
    // The trailer lines up to the empty line that ends the message; left queued they would be
    // read as the next response on a kept-alive connection. Bounded as a head is: a trailer that
    // never ends would hold the call for as long as it flows.
    std::int64_t trailerBytes = 0;
    for (std::string line = ReceiveBodyLine(); !line.empty(); line = ReceiveBodyLine()) {
      trailerBytes += static_cast<std::int64_t>(line.size());
      if (trailerBytes > MaxResponseHeadBytes) {
        throw EIdException(Format(IdResourceStrings::RSHTTPTrailerTooLarge, {MaxResponseHeadBytes}));
      }
    }
  } catch (const EIdConnClosedGracefully&) {
    throw EIdTruncatedBody(Format(IdResourceStrings::RSHTTPTruncatedChunkedBody, {AStream.Position() - start}));
  }
}

void TIdCustomHTTP::ReceiveBodyPart(TStream& AStream, std::int64_t AByteCount, bool AUntilClose) {
  const std::int64_t start = AStream.Position();
  try {
    ReceiveToStream(AStream, AByteCount, AUntilClose);
  } catch (...) {
    // Never more than the part still lacks: what follows it is no part of it.
    TIdManagedBuffer& queue = InputQueue();
    const std::int64_t lacking = AUntilClose ? queue.Size() : AByteCount - (AStream.Position() - start);
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(queue.Size(), lacking));
    if (count > 0) {
      AStream.WriteBuffer(queue.UnreadData(), count);
      queue.DropBytes(count);
    }
    throw;
  }
}

std::string TIdCustomHTTP::ReceiveBodyLine() {
  std::string line = ReceiveLine();
  // A close with an unfinished line queued ends the read with an empty line: the body is cut short.
  if (LineEndedEarly()) RaiseClosed();
  return line;
}

std::int64_t TIdCustomHTTP::ReadChunkSize() {
  return ParseChunkSizeLine(ReceiveBodyLine());
}
