// The command line's view of the bytes on the connection: it applies the user's -H headers to each
// request head as it goes out and, with -v, shows the request heads ("> ") and the response heads
// ("< ") on standard error, the credentials of "Authorization" and "Proxy-Authorization" masked.
// It is the connection's intercept, so it sees exactly what goes over the wire.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/IdIntercept.h"
#include "http/IdURI.h"

// One -H header: "Name: value" sets it, "Name:" removes it.
struct THeaderEdit {
  std::string Name;
  std::optional<std::string> Value;  // none: remove
};

// The edit a -H argument asks for; none when it has no "Name:" part.
std::optional<THeaderEdit> ReadHeaderEdit(std::string_view AArgument);

// AHead (a request line, header lines and the blank line, each ending in CR LF) with AEdits
// applied in order: a header of the head with the same name (letter case ignored) is replaced in
// place, others are appended after the head's lines, a removal drops every line of that name.
// Without AToOrigin, edits of "Authorization", "Proxy-Authorization" and "Cookie" are left out.
std::string EditRequestHead(std::string_view AHead, const std::vector<THeaderEdit>& AEdits, bool AToOrigin);

// A header line as -v shows it: the credentials of "Authorization" and "Proxy-Authorization" as
// "*****" after their scheme word.
std::string MaskedHeaderLine(std::string_view ALine);

// "http://host:80", the form two addresses are compared in (scheme and host folded, the scheme's
// port filled in).
std::string OriginOf(const TIdURI& AURI);

class TExchangeTap {
 public:
  using TLineEvent = std::function<void(const std::string& ALine)>;
  // ACurrent is the client's current address, read when a request goes out. AOnLine, when set,
  // receives the lines that -v shows.
  TExchangeTap(const TIdURI& ACurrent, std::vector<THeaderEdit> AEdits, TLineEvent AOnLine);

  // The address of the URL whose exchanges follow; its credential headers go only there.
  void BeginUrl(std::string_view AOrigin) { origin_.assign(AOrigin); }
  TIdConnectionIntercept& Intercept() { return intercept_; }

 private:
  void Sent(TStream& AStream);
  void Received(TStream& AStream);

  const TIdURI& current_;
  std::vector<THeaderEdit> edits_;
  TLineEvent onLine_;
  std::string origin_;
  TIdConnectionIntercept intercept_;
  bool awaitingHead_ = false;  // a request went out and its response head has not ended
  bool firstLine_ = true;      // the next line of the response head is its status line
  bool interim_ = false;       // the response being shown is a 1xx: another head follows
  std::string partial_;        // the unfinished line of the response head
};
