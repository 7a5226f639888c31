// A URL split into named parts and composed back. Parsing never fails and decodes nothing;
// composing fails only when the scheme or the host is missing.
#pragma once

#include <cstdint>
#include <string>

#include "util/IdGlobal.h"

enum TIdURIPart : std::uint8_t { upCredentials, upFragment };
using TIdURIParts = TIdSet<TIdURIPart>;

class TIdURI {
public:
  explicit TIdURI(const std::string& AText = {});
  virtual ~TIdURI() = default;

  // Replaces every field from AText.
  void ParseText(const std::string& AText);
  // Builds a URL from the fields; raises EIdURIException when Scheme or HostName is empty.
  std::string ComposeWith(TIdURIParts AParts) const;
  // FullText := the URL with credentials and fragment; returns the URL without either.
  std::string ComposeText();
  // Turns every "\" into "/" (with a multi-byte code page, never inside a double-byte character).
  static void NormalizeSlashes(std::string& VText);

  std::string DocumentName;  // last path segment, without query and fragment
  std::string Scheme;        // the text before "://", case kept
  std::string FullText;      // the text last parsed, or the full composed form
  std::string PortText;      // the text after the host's ":"; never checked to be a number
  std::string Directory;     // the path up to and including its last "/"
  std::string HostName;
  std::string Fragment;  // after the first "#", without it
  std::string LoginName;
  std::string LoginPassword;
  std::string QueryText;  // the query including its first character ("?" or "=")
};
