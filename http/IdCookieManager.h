// The cookie jar of the HTTP client: it takes the "Set-cookie" and "Set-cookie2" values of each
// response with the host that sent them, keeps the cookies that host may set, forgets the ones
// whose expiry has passed, and builds the "Cookie" value for a request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/IdBaseComponent.h"
#include "http/IdCookie.h"
#include "util/IdDateTime.h"

class TIdCookieManager;
class TIdURI;

using TOnManagerEvent = std::function<void(TIdCookieManager& ASender, TIdCookies& ACookieCollection)>;
// VAccept is true on entry; setting it to false refuses the cookie.
using TOnNewCookieEvent = std::function<void(TIdCookieManager& ASender, TIdCookieRFC2109& ACookie, bool& VAccept)>;

class TIdCookieManager : public TIdBaseComponent {
 public:
  // AOnCreate becomes OnCreate before the end of construction raises it.
  explicit TIdCookieManager(TComponent* AOwner = nullptr, TOnManagerEvent AOnCreate = {});
  // Purges the expired cookies and raises OnDestroy; neither can report a failure from here, so a
  // failure of either is dropped.
  ~TIdCookieManager() override;

  TOnManagerEvent OnCreate;
  TOnManagerEvent OnDestroy;
  TOnNewCookieEvent OnNewCookie;  // asked before a new cookie is stored
  TIdCookies CookieStore{this};

  virtual void FireCreate();
  virtual void FireDestroy();
  // True unless OnNewCookie refuses ACookie.
  virtual bool FireNewCookie(TIdCookieRFC2109& ACookie);

  // Takes the value of a "Set-cookie" header sent by AHost; the cookie is an RFC 2109 one.
  // ADirectory is the directory of the request it came with ("/shop/"): the path of a cookie that
  // names none, so that it goes to that directory and those below it. Without one, such a cookie is
  // stored but never sent.
  void AddSetCookie(const std::string& AText, const std::string& AHost, TDateTime ANow,
                    std::string_view ADirectory = {});
  void AddSetCookie(const std::string& AText, const std::string& AHost) { AddSetCookie(AText, AHost, Now()); }
  // Takes the value of a "Set-cookie2" header; the cookie is an RFC 2965 one. A cookie whose Port
  // list holds an item that is not an integer is refused.
  void AddSetCookie2(const std::string& AText, const std::string& AHost, TDateTime ANow,
                     std::string_view ADirectory = {});
  void AddSetCookie2(const std::string& AText, const std::string& AHost) { AddSetCookie2(AText, AHost, Now()); }
  // Parses ACookie, a new cookie of CookieStore, gives it AHost as its domain and ADirectory as its
  // path when it names none, and stores it when it is readable, AHost may set it, its name and value
  // hold no control byte and OnNewCookie accepts it; otherwise (also when OnNewCookie raises)
  // destroys it.
  void AcceptServerCookie(TIdCookieRFC2109& ACookie, const std::string& AText, const std::string& AHost, TDateTime ANow,
                          std::string_view ADirectory = {});
  // The "Cookie" value for a request to AURI (its HostName and Directory); ASecure tells whether
  // the request goes over TLS. Empty when no cookie applies. Purges first.
  std::string BuildCookieHeader(const TIdURI& AURI, bool ASecure, TDateTime ANow);
  std::string BuildCookieHeader(const TIdURI& AURI, bool ASecure);
  // Destroys every stored cookie whose expiry lies before ANow.
  void PurgeExpired(TDateTime ANow);
  void PurgeExpired() { PurgeExpired(Now()); }

 private:
  // PurgeExpired with the write lock held; AIndex is the locked domain index.
  void PurgeExpiredLocked(const TIdCookieList& AIndex, TDateTime ANow);

  // The domain index entries that domain-match AHost, ascending, into domainsScratch_.
  void FindMatchingDomains(std::string_view AHost);

  std::vector<const TIdNetscapeCookie*> byPathScratch_;  // BuildCookieHeader's cookies, kept for its room
  std::vector<int> domainsScratch_;                      // FindMatchingDomains's answer, kept for its room
  // What the last purge that walked the cookies left: the store's ExpiryChanges then, the local
  // offset the dates were read with (none: no date was read), and the earliest expiry left (none: no
  // cookie has one). Until the store changes otherwise than through AcceptServerCookie, the offset
  // changes or that moment passes, a purge has nothing to destroy and skips its walk.
  struct TPurgeMemo {
    std::uint64_t Changes;
    std::optional<TDateTime> LocalOffset;
    std::optional<TDateTime> NextExpiry;
  };
  std::optional<TPurgeMemo> purgeMemo_;
};
