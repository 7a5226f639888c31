/*
 * Hooks the connection's intercept: Sent applies the header edits to an outgoing request head and
 * then reports it line by line, and Received reports the answering head from blocks that may be
 * cut anywhere. Sent arms awaitingHead_, and Received disarms it at the blank line that ends a
 * final response, so that body bytes are not shown. BeginUrl must set the origin before a URL's
 * requests: credential edits are applied only while the current address still has that origin.
 */
#include "app/ExchangeTap.h"

#include <algorithm>

#include "util/IdSysUtils.h"

namespace {

// A response head line longer than this is shown cut: -v must not hold a hostile server's bytes.
constexpr std::size_t MaxShownLine = 8192;

std::string_view NameOf(std::string_view ALine) {
  return ALine.substr(0, ALine.find(':'));
}

bool IsCredentialHeader(std::string_view AName) {
  return SameText(AName, "Authorization") || SameText(AName, "Proxy-Authorization") || SameText(AName, "Cookie");
}

std::string ReadAll(TStream& AStream) {
  std::string bytes(static_cast<std::size_t>(AStream.Size()), '\0');
  AStream.SetPosition(0);
  bytes.resize(static_cast<std::size_t>(AStream.Read(bytes.data(), AStream.Size())));
  // Rewound again, so that whoever uses the stream next starts at its first byte.
  AStream.SetPosition(0);
  return bytes;
}

}  // namespace

std::optional<THeaderEdit> ReadHeaderEdit(std::string_view AArgument) {
  const std::size_t colon = AArgument.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  THeaderEdit edit{std::string(AArgument.substr(0, colon)), std::nullopt};
  if (edit.Name.find_first_of(" \t") != std::string::npos) return std::nullopt;
  const std::string value = Trim(AArgument.substr(colon + 1));
  if (!value.empty()) edit.Value = value;
  return edit;
}

std::string EditRequestHead(std::string_view AHead, const std::vector<THeaderEdit>& AEdits, bool AToOrigin) {
  struct TLine {
    std::string Text;
    bool Replaceable;  // a line of the head that no edit has replaced yet
  };
  std::vector<TLine> lines;
  while (!AHead.empty()) {
    const std::size_t end = AHead.find("\r\n");
    const std::string_view line = AHead.substr(0, end);
    AHead = end == std::string_view::npos ? std::string_view() : AHead.substr(end + 2);
    if (line.empty()) break;
    lines.push_back({std::string(line), !lines.empty()});  // the request line is no header
  }
  for (const THeaderEdit& edit : AEdits) {
    if (!AToOrigin && IsCredentialHeader(edit.Name)) continue;
    // A line set by an edit is no longer Replaceable, so two edits "X: 1" and "X: 2" both go out,
    // the second replacing another X line of the head or being appended. A later removal spares
    // them too.
    const auto named = [&](const TLine& ALine) { return ALine.Replaceable && SameText(NameOf(ALine.Text), edit.Name); };
    if (!edit.Value) {
      std::erase_if(lines, named);
      continue;
    }
    const std::string text = edit.Name + ": " + *edit.Value;
    if (const auto found = std::find_if(lines.begin(), lines.end(), named); found != lines.end()) {
      *found = {text, false};
    } else {
      lines.push_back({text, false});
    }
  }
  std::string head;
  for (const TLine& line : lines) head.append(line.Text).append("\r\n");
  return head + "\r\n";
}

std::string MaskedHeaderLine(std::string_view ALine) {
  const std::string_view name = NameOf(ALine);
  if (name.size() == ALine.size() || !(SameText(name, "Authorization") || SameText(name, "Proxy-Authorization"))) {
    return std::string(ALine);
  }
  const std::string value = Trim(ALine.substr(name.size() + 1));
  const std::size_t blank = value.find(' ');
  // "Basic abc" becomes "Basic *****"; a value without a blank has no scheme word to keep and is
  // masked whole.
  const std::string scheme = blank == std::string::npos ? std::string() : value.substr(0, blank + 1);
  return std::string(name) + ": " + scheme + "*****";
}

std::string OriginOf(const TIdURI& AURI) {
  const std::string scheme = LowerCase(AURI.Scheme.empty() ? "http" : AURI.Scheme);
  std::string port = AURI.PortText;
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return scheme + "://" + LowerCase(AURI.HostName) + ":" + port;
}

TExchangeTap::TExchangeTap(const TIdURI& ACurrent, std::vector<THeaderEdit> AEdits, TLineEvent AOnLine)
    : current_(ACurrent), edits_(std::move(AEdits)), onLine_(std::move(AOnLine)) {
  // Both callbacks capture this, so the tap must stay at its address while the intercept is in
  // use.
  intercept_.OnSend = [this](TIdConnectionIntercept&, TStream& AStream) { Sent(AStream); };
  intercept_.OnReceive = [this](TIdConnectionIntercept&, TStream& AStream) { Received(AStream); };
}

void TExchangeTap::Sent(TStream& AStream) {
  std::string block = ReadAll(AStream);
  const std::size_t lineEnd = block.find("\r\n");
  // Only a request head is looked at (the client sends each head as one block).
  if (lineEnd == std::string::npos || block.find(" HTTP/1.") > lineEnd) return;
  // A CONNECT request goes to the proxy, not to the site the headers are meant for.
  if (!edits_.empty() && !block.starts_with("CONNECT ")) {
    // Compared afresh for each request: once a redirect has moved current_ to another scheme, host
    // or port, the credential edits stay out.
    block = EditRequestHead(block, edits_, OriginOf(current_) == origin_);
    // Emptied first, or a head made shorter by a removal would keep the tail of the old one.
    AStream.SetSize(0);
    AStream.WriteText(block);
    AStream.SetPosition(0);
  }
  awaitingHead_ = true;
  firstLine_ = true;
  partial_.clear();
  if (!onLine_) return;
  std::string_view head = block;
  while (!head.empty()) {
    const std::size_t end = head.find("\r\n");
    onLine_(end == 0 ? std::string(">") : "> " + MaskedHeaderLine(head.substr(0, end)));
    if (end == 0 || end == std::string_view::npos) break;
    head.remove_prefix(end + 2);
  }
}

void TExchangeTap::Received(TStream& AStream) {
  if (!awaitingHead_ || !onLine_) return;
  for (const char c : ReadAll(AStream)) {
    if (c != '\n') {
      // Bytes past the limit are dropped, but the scan goes on to the line feed, so the next line
      // still starts in the right place.
      if (partial_.size() < MaxShownLine) partial_ += c;
      continue;
    }
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    onLine_(partial_.empty() ? std::string("<") : "< " + partial_);
    // The status code follows the nine characters of "HTTP/1.1 ", so index 9 is its first digit:
    // "1" for 100, whose blank line then leads to another status line, "2" for 200, whose blank
    // line ends the watch.
    if (firstLine_) interim_ = partial_.size() > 9 && partial_.compare(9, 1, "1") == 0;
    firstLine_ = partial_.empty();
    if (partial_.empty() && !interim_) {
      awaitingHead_ = false;
      return;
    }
    partial_.clear();
  }
}
