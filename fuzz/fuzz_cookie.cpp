// Arbitrary cookie texts and hosts through the cookie manager. The input is a list of lines:
//   1host<TAB>text   a "Set-cookie" value sent by host
//   2host<TAB>text   a "Set-cookie2" value sent by host
//   Hhost<TAB>dir    the "Cookie" value for a request to host and directory; S for a TLS request
// Each line happens a minute after the one before, so max-ages run out on the way. Only the
// system's own exceptions may come out, and the index must keep referring to stored cookies only,
// with no name twice in a domain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/IdCookieManager.h"
#include "http/IdURI.h"
#include "util/IdSysUtils.h"

namespace {

bool IsStored(const TIdCookies& ACookies, const TIdNetscapeCookie* ACookie) {
  for (int i = 0; i < ACookies.Count(); ++i) {
    if (&ACookies.Items(i) == ACookie) return true;
  }
  return false;
}

void CheckIndex(TIdCookies& ACookies) {
  TIdDomainIndexLock lock(ACookies, lkRead);
  for (int domain = 0; domain < lock.Index().Count(); ++domain) {
    const TIdCookieList& cookies = *lock.Index().DomainListAt(domain);
    for (int i = 0; i < cookies.Count(); ++i) {
      if (!IsStored(ACookies, cookies.CookieAt(i))) std::abort();
      if (cookies.IndexOf(cookies.Strings(i)) != i) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  static const bool zonePinned = [] { return setenv("TZ", "UTC-1", 1) == 0; }();
  (void)zonePinned;
  std::string input(reinterpret_cast<const char*>(AData), ASize);
  TDateTime now = EncodeDate(2030, 6, 1) + EncodeTime(12, 0, 0, 0);
  TIdCookieManager manager;
  while (!input.empty()) {
    std::string line = input.substr(0, input.find('\n'));
    input.erase(0, line.size() + 1);
    if (line.empty()) continue;
    const char kind = line[0];
    line.erase(0, 1);
    const std::size_t tab = line.find('\t');
    const std::string host = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    now += 1.0 / (24 * 60);
    try {
      if (kind == '1') manager.AddSetCookie(rest, host, now);
      if (kind == '2') manager.AddSetCookie2(rest, host, now);
      if (kind == 'H' || kind == 'S') {
        TIdURI uri;
        uri.HostName = host;
        uri.Directory = rest;
        manager.BuildCookieHeader(uri, kind == 'S', now);
      }
    } catch (const Exception&) {
      // A bad Port list, for instance: the caller hears of it and the jar stays usable.
    }
    CheckIndex(manager.CookieStore);
  }
  return 0;
}
