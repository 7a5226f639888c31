#include "http/IdURI.h"

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

namespace {

// The text of VText before the first ADelimiter, which VText then loses with the delimiter; without
// one, all of VText, which becomes empty.
std::string_view SplitOffView(std::string_view& VText, std::string_view ADelimiter) {
  const std::size_t p = TextPos(ADelimiter, VText);
  std::string_view before = VText;
  if (p == 0) {
    VText = {};
    return before;
  }
  before = VText.substr(0, p - 1);
  VText.remove_prefix(p - 1 + ADelimiter.size());
  return before;
}

// Where the part after the host (or the whole text without a scheme) splits into directory,
// document and query. The directory ends at the last "/" before the first "?", or, without any "?",
// before the first "=", or else at the last "/" of all.
struct TPathSplit {
  std::string_view Directory, DocumentName, QueryText;
};
TPathSplit SplitPath(std::string_view AWork) {
  std::size_t q = TextPos("?", AWork);
  if (q == 0) q = TextPos("=", AWork);
  // The 1-based position of the last "/" before the query's first character; 0 when none.
  const std::size_t slash = AWork.substr(0, q > 0 ? q : AWork.size()).rfind('/');
  const std::size_t p = slash == std::string_view::npos ? 0 : slash + 1;
  TPathSplit split{AWork.substr(0, p), AWork, {}};
  if (q > 0) {
    split.DocumentName = AWork.substr(0, q - 1);
    split.QueryText = AWork.substr(q - 1);
  }
  split.DocumentName.remove_prefix(p);
  return split;
}

}  // namespace

TIdURI::TIdURI(const std::string& AText) {
  if (!AText.empty()) ParseText(AText);
}

void TIdURI::NormalizeSlashes(std::string& VText) {
  // Byte strings here are single-byte or UTF-8 text, where no byte starts a double-byte character,
  // so every backslash is a path separator.
  for (std::size_t at = VText.find('\\'); at != std::string::npos; at = VText.find('\\', at + 1)) VText[at] = '/';
}

void TIdURI::ParseText(const std::string& AText) {
  FullText = AText;
  NormalizeSlashes(FullText);
  // Every part is a view into FullText until it is assigned, each field in its own room.
  std::string_view work = FullText;
  std::string_view scheme, loginName, loginPassword, hostName, portText, fragment;
  TPathSplit path;
  const std::size_t s = TextPos("://", work);
  if (s > 0) {
    scheme = work.substr(0, s - 1);
    work.remove_prefix(s - 1 + 3);
    std::string_view host = SplitOffView(work, "/");
    // Credentials come before the first "@": user name, optional ":" and password.
    const std::size_t a = TextPos("@", host);
    if (a > 0) {
      loginPassword = host.substr(0, a - 1);
      host.remove_prefix(a);
    }
    loginName = SplitOffView(loginPassword, ":");
    if (loginName.empty()) loginPassword = {};
    hostName = SplitOffView(host, ":");
    portText = host;
    path = SplitPath(work);
    fragment = path.DocumentName;
    path.DocumentName = SplitOffView(fragment, "#");
  } else {
    path = SplitPath(work);
  }
  if (fragment.empty()) {
    fragment = path.QueryText;
    path.QueryText = SplitOffView(fragment, "#");
  }
  Scheme.assign(scheme);
  LoginName.assign(loginName);
  LoginPassword.assign(loginPassword);
  HostName.assign(hostName);
  PortText.assign(portText);
  Directory.assign(s > 0 ? "/" : "").append(path.Directory);
  DocumentName.assign(path.DocumentName);
  QueryText.assign(path.QueryText);
  Fragment.assign(fragment);
}

std::string TIdURI::ComposeWith(TIdURIParts AParts) const {
  if (Scheme.empty()) throw EIdURIException(std::string(IdResourceStrings::RSURINoProto));
  std::string text;
  text.reserve(Scheme.size() + LoginName.size() + LoginPassword.size() + HostName.size() + PortText.size() +
               Directory.size() + DocumentName.size() + QueryText.size() + Fragment.size() + 8);
  text.append(Scheme).append("://");
  if (!LoginName.empty() && AParts.Contains(upCredentials)) {
    text += LoginName;
    if (!LoginPassword.empty()) text.append(":").append(LoginPassword);
    text += '@';
  }
  if (HostName.empty()) throw EIdURIException(std::string(IdResourceStrings::RSURINoHost));
  text += HostName;
  if (!PortText.empty()) text.append(":").append(PortText);
  text.append(Directory).append(DocumentName).append(QueryText);
  if (!Fragment.empty() && AParts.Contains(upFragment)) text.append("#").append(Fragment);
  return text;
}

std::string TIdURI::ComposeText() {
  std::string full = ComposeWith({upCredentials, upFragment});
  std::string plain = ComposeWith({});
  FullText = std::move(full);
  return plain;
}
