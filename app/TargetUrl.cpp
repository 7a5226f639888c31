#include "app/TargetUrl.h"

#include <cstring>

#include "app/UrlReference.h"
#include "http/IdHTTPAddress.h"

namespace {

// Where the parts of a URL argument stand in its text.
struct TUrlLayout {
  std::string_view Scheme;         // empty: none given, http is meant
  std::size_t AuthorityStart = 0;  // just after "://", or 0 without a scheme
  std::size_t AuthorityEnd = 0;    // at the first "/", "?" or "#" after it, or the end
  std::size_t HostStart = 0;       // after the credentials' "@", or AuthorityStart
};

bool IsAuthorityEnd(char c) {
  return c == '/' || c == '?' || c == '#';
}

TUrlLayout LayoutOf(std::string_view AText) {
  TUrlLayout layout;
  // "://" makes a scheme only after a valid scheme name: "host/?next=http://x" has none.
  const std::size_t separator = AText.find("://");
  if (separator != std::string_view::npos && HasScheme(AText.substr(0, separator + 1))) {
    layout.Scheme = AText.substr(0, separator);
    layout.AuthorityStart = separator + 3;
  }
  // One pass over the bytes (find_first_of searches the set once per byte).
  layout.AuthorityEnd = layout.AuthorityStart;
  while (layout.AuthorityEnd < AText.size() && !IsAuthorityEnd(AText[layout.AuthorityEnd])) ++layout.AuthorityEnd;
  const std::string_view authority = AText.substr(layout.AuthorityStart, layout.AuthorityEnd - layout.AuthorityStart);
  const std::size_t at = authority.rfind('@');
  layout.HostStart = layout.AuthorityStart + (at == std::string_view::npos ? 0 : at + 1);
  return layout;
}

// The range of the password inside the credentials ("bob:pw@"), empty when there is none.
std::pair<std::size_t, std::size_t> PasswordRange(std::string_view AText, const TUrlLayout& ALayout) {
  if (ALayout.HostStart == ALayout.AuthorityStart) return {0, 0};
  const std::string_view userinfo =
      AText.substr(ALayout.AuthorityStart, ALayout.HostStart - 1 - ALayout.AuthorityStart);
  const std::size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return {0, 0};
  return {ALayout.AuthorityStart + colon + 1, ALayout.HostStart - 1};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view AText) {
  std::string text;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '%' && i + 2 < AText.size() && HexValue(AText[i + 1]) >= 0 && HexValue(AText[i + 2]) >= 0) {
      text += static_cast<char>(HexValue(AText[i + 1]) * 16 + HexValue(AText[i + 2]));
      i += 2;
    } else {
      text += AText[i];
    }
  }
  return text;
}

}  // namespace

TTargetUrl ReadTargetUrl(std::string_view AArgument) {
  const TUrlLayout layout = LayoutOf(AArgument);
  const std::string scheme = layout.Scheme.empty() ? std::string("http") : std::string(layout.Scheme);
  const std::string_view hostAndRest = AArgument.substr(layout.HostStart);
  CheckHttpAddress(scheme, AArgument.substr(layout.HostStart, layout.AuthorityEnd - layout.HostStart));
  TTargetUrl target;
  target.Url = scheme + "://" + std::string(hostAndRest);
  if (layout.HostStart != layout.AuthorityStart) {
    const std::string_view userinfo =
        AArgument.substr(layout.AuthorityStart, layout.HostStart - 1 - layout.AuthorityStart);
    const std::size_t colon = userinfo.find(':');
    target.Credentials =
        TCredentials{PercentDecoded(userinfo.substr(0, colon)),
                     colon == std::string_view::npos ? std::string() : PercentDecoded(userinfo.substr(colon + 1))};
  }
  return target;
}

std::string MaskCredentials(std::string_view AArgument) {
  const auto [start, end] = PasswordRange(AArgument, LayoutOf(AArgument));
  if (start == end) return std::string(AArgument);
  return std::string(AArgument.substr(0, start)) + "*****" + std::string(AArgument.substr(end));
}

void BlankUrlPassword(char* AArgument) {
  // Credentials end in "@": an argument without one (nearly every URL) has none to blank.
  if (!std::strchr(AArgument, '@')) return;
  const std::string_view text = AArgument;
  const auto [start, end] = PasswordRange(text, LayoutOf(text));
  std::memset(AArgument + start, '*', end - start);
}
