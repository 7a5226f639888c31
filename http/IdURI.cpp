#include "http/IdURI.h"

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

namespace {

// Splits the part after the host (or the whole text without a scheme) into directory, document
// and query. The directory ends at the last "/" before the first "?", or, without any "?", before
// the first "=", or else at the last "/" of all.
void SplitPath(TIdURI& AURI, const std::string& AWork, const std::string& ADirectoryPrefix) {
  std::size_t q = TextPos("?", AWork);
  std::size_t p = 0;
  if (q > 0) {
    p = LastPos("/", AWork, static_cast<std::ptrdiff_t>(q));
  } else {
    q = TextPos("=", AWork);
    p = LastPos("/", AWork, q > 0 ? static_cast<std::ptrdiff_t>(q) : -1);
  }
  AURI.Directory = ADirectoryPrefix + AWork.substr(0, p);
  if (q > 0) {
    AURI.DocumentName = AWork.substr(0, q - 1);
    AURI.QueryText = AWork.substr(q - 1);
  } else {
    AURI.DocumentName = AWork;
  }
  AURI.DocumentName.erase(0, p);
}

}  // namespace

TIdURI::TIdURI(const std::string& AText) {
  if (!AText.empty()) ParseText(AText);
}

void TIdURI::NormalizeSlashes(std::string& VText) {
  // Byte strings here are single-byte or UTF-8 text, where no byte starts a double-byte character,
  // so every backslash is a path separator.
  for (char& c : VText) {
    if (c == '\\') c = '/';
  }
}

void TIdURI::ParseText(const std::string& AText) {
  FullText = AText;
  NormalizeSlashes(FullText);
  std::string work = FullText;
  HostName.clear();
  Scheme.clear();
  Directory.clear();
  DocumentName.clear();
  PortText.clear();
  Fragment.clear();
  LoginName.clear();
  LoginPassword.clear();
  QueryText.clear();

  const std::size_t s = TextPos("://", work);
  if (s > 0) {
    Scheme = work.substr(0, s - 1);
    work.erase(0, s - 1 + 3);
    std::string host = SplitOff(work, "/");
    // Credentials come before the first "@": user name, optional ":" and password.
    const std::size_t a = TextPos("@", host);
    if (a > 0) {
      LoginPassword = host.substr(0, a - 1);
      host.erase(0, a);
    }
    LoginName = SplitOff(LoginPassword, ":");
    if (LoginName.empty()) LoginPassword.clear();
    HostName = SplitOff(host, ":");
    PortText = host;
    SplitPath(*this, work, "/");
    Fragment = DocumentName;
    DocumentName = SplitOff(Fragment, "#");
  } else {
    SplitPath(*this, work, "");
  }
  if (Fragment.empty()) {
    Fragment = QueryText;
    QueryText = SplitOff(Fragment, "#");
  }
}

std::string TIdURI::ComposeWith(TIdURIParts AParts) const {
  if (Scheme.empty()) throw EIdURIException(std::string(IdResourceStrings::RSURINoProto));
  std::string text = Scheme + "://";
  if (!LoginName.empty() && AParts.Contains(upCredentials)) {
    text += LoginName;
    if (!LoginPassword.empty()) text += ":" + LoginPassword;
    text += "@";
  }
  if (HostName.empty()) throw EIdURIException(std::string(IdResourceStrings::RSURINoHost));
  text += HostName;
  if (!PortText.empty()) text += ":" + PortText;
  text += Directory;
  text += DocumentName;
  text += QueryText;
  if (!Fragment.empty() && AParts.Contains(upFragment)) text += "#" + Fragment;
  return text;
}

std::string TIdURI::ComposeText() {
  std::string full = ComposeWith({upCredentials, upFragment});
  std::string plain = ComposeWith({});
  FullText = std::move(full);
  return plain;
}
