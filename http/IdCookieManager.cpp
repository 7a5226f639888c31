#include "http/IdCookieManager.h"

#include <algorithm>
#include <optional>

#include "http/IdHeaderList.h"
#include "http/IdURI.h"
#include "util/IdInternetDate.h"
#include "util/IdSysUtils.h"

namespace {

// A domain entry serves the host it names, and an entry ".shop.test" every host ending in it.
bool DomainMatches(std::string_view ADomain, std::string_view AHost) {
  if (SameText(AHost, ADomain)) return true;
  return !ADomain.empty() && ADomain.front() == '.' && AHost.size() >= ADomain.size() &&
         SameText(AHost.substr(AHost.size() - ADomain.size()), ADomain);
}

}  // namespace

TIdCookieManager::TIdCookieManager(TComponent* AOwner, TOnManagerEvent AOnCreate)
    : TIdBaseComponent(AOwner), OnCreate(std::move(AOnCreate)) {
  FireCreate();
}

TIdCookieManager::~TIdCookieManager() {
  try {
    PurgeExpired();
    FireDestroy();
  } catch (const Exception&) {
    // Nobody can receive the failure of a destructor; the store goes away regardless.
  }
}

void TIdCookieManager::FireCreate() {
  if (OnCreate) OnCreate(*this, CookieStore);
}

void TIdCookieManager::FireDestroy() {
  if (OnDestroy) OnDestroy(*this, CookieStore);
}

bool TIdCookieManager::FireNewCookie(TIdCookieRFC2109& ACookie) {
  bool accept = true;
  if (OnNewCookie) OnNewCookie(*this, ACookie, accept);
  return accept;
}

void TIdCookieManager::AddSetCookie(const std::string& AText, const std::string& AHost, TDateTime ANow,
                                    std::string_view ADirectory) {
  AcceptServerCookie(CookieStore.NewCookie(), AText, AHost, ANow, ADirectory);
}

void TIdCookieManager::AddSetCookie2(const std::string& AText, const std::string& AHost, TDateTime ANow,
                                     std::string_view ADirectory) {
  AcceptServerCookie(CookieStore.NewCookie2(), AText, AHost, ANow, ADirectory);
}

void TIdCookieManager::AcceptServerCookie(TIdCookieRFC2109& ACookie, const std::string& AText, const std::string& AHost,
                                          TDateTime ANow, std::string_view ADirectory) {
  try {
    ACookie.ParseCookie(AText, ANow);
  } catch (const EConvertError&) {
    // An unreadable cookie (a Port list item that is no number) is refused like any other.
    CookieStore.Detach(ACookie);
    return;
  }
  if (ACookie.CookieDomain.empty()) ACookie.CookieDomain = AHost;
  if (ACookie.CookiePath.empty()) ACookie.CookiePath = ADirectory;
  // A refused cookie never reaches the index, so a stored cookie of its name stays as it is. One
  // that holds a control byte would make every later request to its domain unwritable.
  bool accepted = false;
  try {
    // Past MaxCookieBytes a cookie is refused, as browsers do: every later request would carry it.
    const std::string form = ACookie.ClientForm();
    accepted =
        ACookie.IsAcceptableFor(AHost) && form.size() <= MaxCookieBytes && IsHeaderText(form) && FireNewCookie(ACookie);
  } catch (...) {
    CookieStore.Detach(ACookie);
    throw;
  }
  if (!accepted) {
    CookieStore.Detach(ACookie);
    return;
  }
  CookieStore.InsertCookie(ACookie, ANow);
}

void TIdCookieManager::PurgeExpired(TDateTime ANow) {
  TIdDomainIndexLock lock(CookieStore, lkWrite);
  PurgeExpiredLocked(lock.Index(), ANow);
}

void TIdCookieManager::PurgeExpiredLocked(const TIdCookieList& AIndex, TDateTime ANow) {
  // The local zone's offset, asked of the system once per purge, at the first expiry to read.
  std::optional<TDateTime> localOffset;
  for (int domain = 0; domain < AIndex.Count(); ++domain) {
    const TIdCookieList& cookies = *AIndex.DomainListAt(domain);
    // From the last entry down, so that the entry a destroyed cookie removes leaves the rest in place.
    for (int i = cookies.Count() - 1; i >= 0; --i) {
      TIdNetscapeCookie& cookie = *cookies.CookieAt(i);
      if (cookie.ExpiryText().empty()) continue;
      if (!localOffset) localOffset = LocalOffsetFromUTC();
      if (!(ANow > cookie.LocalExpiry(*localOffset))) continue;
      CookieStore.Delete(cookie);  // its destructor takes the write lock again to leave the index
    }
  }
}

std::string TIdCookieManager::BuildCookieHeader(const TIdURI& AURI, bool ASecure) {
  // An empty store sends nothing and has nothing to purge: no clock, no lock.
  if (CookieStore.Count() == 0) return {};
  return BuildCookieHeader(AURI, ASecure, Now());
}

std::string TIdCookieManager::BuildCookieHeader(const TIdURI& AURI, bool ASecure, TDateTime ANow) {
  std::string result;
  if (CookieStore.Count() == 0) return result;
  // One exclusive take for the purge and the look-up that follows it.
  TIdDomainIndexLock lock(CookieStore, lkWrite);
  const TIdCookieList& index = lock.Index();
  PurgeExpiredLocked(index, ANow);
  if (index.Count() == 0) return result;
  // Sorted by path, letter case ignored, each cookie going before the ones of an equal path; walked
  // backwards below, so longer paths come first and, among equal paths, the cookie added last here
  // (an earlier domain, or within a domain the earlier indexed) comes last. The list keeps its room.
  std::vector<const TIdNetscapeCookie*>& byPath = byPathScratch_;
  byPath.clear();
  for (int domain = 0; domain < index.Count(); ++domain) {
    if (!DomainMatches(index.Strings(domain), AURI.HostName)) continue;
    const TIdCookieList& cookies = *index.DomainListAt(domain);
    for (int i = cookies.Count() - 1; i >= 0; --i) {
      const TIdNetscapeCookie& cookie = *cookies.CookieAt(i);
      // A cookie without a path is never sent, nor one without a value.
      if (cookie.CookiePath.empty() || !AURI.Directory.starts_with(cookie.CookiePath)) continue;
      if (cookie.SecureOnly && !ASecure) continue;
      if (cookie.CookieValue.empty()) continue;
      const auto at = std::lower_bound(byPath.begin(), byPath.end(), &cookie, [](const auto* AOld, const auto* ANew) {
        return CompareText(AOld->CookiePath, ANew->CookiePath) < 0;
      });
      byPath.insert(at, &cookie);
    }
  }
  for (auto cookie = byPath.rbegin(); cookie != byPath.rend(); ++cookie) {
    if (!result.empty()) result += "; ";
    result += (*cookie)->ClientForm();
  }
  return result;
}
