#include "http/IdCookieManager.h"

#include <algorithm>
#include <optional>

#include "http/IdHeaderList.h"
#include "http/IdURI.h"
#include "util/IdInternetDate.h"
#include "util/IdSysUtils.h"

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
  const std::uint64_t changesBefore = CookieStore.ExpiryChanges();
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
  // When this cookie is the only change since the last purge's walk (no handler could have made
  // others), its expiry joins the walk's answer and the next purge need not walk again. Taken
  // before the insert, which destroys a cookie that merges into a stored one of its name.
  const bool keepsMemo = purgeMemo_ && purgeMemo_->Changes == changesBefore && !OnNewCookie;
  if (keepsMemo && !ACookie.ExpiryText().empty()) {
    if (!purgeMemo_->LocalOffset) purgeMemo_->LocalOffset = LocalOffsetFromUTC();
    const TDateTime expiry = ACookie.LocalExpiry(*purgeMemo_->LocalOffset);
    purgeMemo_->NextExpiry = purgeMemo_->NextExpiry ? std::min(*purgeMemo_->NextExpiry, expiry) : expiry;
  }
  CookieStore.InsertCookie(ACookie, ANow);
  if (keepsMemo) purgeMemo_->Changes = CookieStore.ExpiryChanges();
}

void TIdCookieManager::PurgeExpired(TDateTime ANow) {
  TIdDomainIndexLock lock(CookieStore, lkWrite);
  PurgeExpiredLocked(lock.Index(), ANow);
}

void TIdCookieManager::PurgeExpiredLocked(const TIdCookieList& AIndex, TDateTime ANow) {
  // A purge before every request must not walk every cookie of every site a long run has met: when
  // nothing changed since the last walk, no cookie is due before the earliest expiry it left.
  if (purgeMemo_ && purgeMemo_->Changes == CookieStore.ExpiryChanges()) {
    if (!purgeMemo_->NextExpiry) return;
    if (!(ANow > *purgeMemo_->NextExpiry) && LocalOffsetFromUTC() == *purgeMemo_->LocalOffset) return;
  }
  // The local zone's offset, asked of the system once per purge, at the first expiry to read.
  std::optional<TDateTime> localOffset;
  std::optional<TDateTime> nextExpiry;
  for (int domain = 0; domain < AIndex.Count(); ++domain) {
    const TIdCookieList& cookies = *AIndex.DomainListAt(domain);
    // From the last entry down, so that the entry a destroyed cookie removes leaves the rest in place.
    for (int i = cookies.Count() - 1; i >= 0; --i) {
      TIdNetscapeCookie& cookie = *cookies.CookieAt(i);
      if (cookie.ExpiryText().empty()) continue;
      if (!localOffset) localOffset = LocalOffsetFromUTC();
      const TDateTime expiry = cookie.LocalExpiry(*localOffset);
      if (!(ANow > expiry)) {
        nextExpiry = nextExpiry ? std::min(*nextExpiry, expiry) : expiry;
        continue;
      }
      CookieStore.Delete(cookie);  // its destructor takes the write lock again to leave the index
    }
  }
  purgeMemo_ = TPurgeMemo{CookieStore.ExpiryChanges(), localOffset, nextExpiry};
}

void TIdCookieManager::FindMatchingDomains(std::string_view AHost) {
  // An entry matches the host it names, and an entry that begins with "." every host ending in it:
  // the host itself and each of its tails from a dot are all the entries that can match.
  std::vector<int>& domains = domainsScratch_;
  domains.clear();
  const auto take = [&](std::string_view AEntry) {
    const int entry = CookieStore.DomainEntryOf(AEntry);
    if (entry >= 0) domains.push_back(entry);
  };
  take(AHost);
  for (std::size_t dot = AHost.find('.', 1); dot != std::string_view::npos; dot = AHost.find('.', dot + 1)) {
    take(AHost.substr(dot));
  }
  std::sort(domains.begin(), domains.end());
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
  FindMatchingDomains(AURI.HostName);
  for (const int domain : domainsScratch_) {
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
