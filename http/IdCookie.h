// Cookie records and the cookie collection. A record parses the value of one "Set-cookie" or
// "Set-cookie2" header into its name, value and attributes, decides whether the sending host may
// set it, and renders it back as text. The collection owns every record of one cookie manager and
// keeps an index from domain to cookie name, guarded by a many-readers/one-writer lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "util/IdDateTime.h"
#include "util/IdStringList.h"
#include "util/IdSync.h"

class TComponent;
class TIdCookies;
class TIdCookieList;

// Which expiry attribute a cookie's server form carries: "expires" only for cdNetscape.
enum TIdCookieDialect : std::uint8_t { cdNetscape, cdRFC2109, cdRFC2965 };

// AText with "; " (when AText is non-empty), AName, "=" and AValue appended; AText alone when
// AValue is empty.
std::string AppendAttribute(std::string_view AName, std::string_view AValue, std::string AText);
// AText with "; " (when AText is non-empty) and AFlag appended.
std::string AppendFlag(std::string_view AFlag, std::string AText);

// A cookie with the attributes every dialect knows. Made by a collection (TIdCookies::NewCookie)
// it belongs to that collection until it is detached; made on its own it belongs to none.
class TIdNetscapeCookie {
 public:
  TIdNetscapeCookie() = default;
  // Leaves the domain index of its collection, if it still belongs to one.
  virtual ~TIdNetscapeCookie();
  TIdNetscapeCookie(const TIdNetscapeCookie&) = delete;
  TIdNetscapeCookie& operator=(const TIdNetscapeCookie&) = delete;

  TIdCookies* Collection() const { return collection_; }

  // The text last parsed; parsing the same text again does nothing.
  const std::string& RawText() const { return rawText_; }
  // Parses a "Set-cookie" or "Set-cookie2" value into the fields. ANow is the local time that a
  // max-age counts from. Raises EConvertError for a Port list item that is not an integer.
  void ParseCookie(const std::string& AText, TDateTime ANow);
  void ParseCookie(const std::string& AText) { ParseCookie(AText, Now()); }

  std::string CookieDomain;                                      // the domain attribute, or the sending host
  const std::string& ExpiryText() const { return expiryText_; }  // an Internet date text, or empty
  std::string CookieName;
  std::string CookiePath;  // the path attribute without its surrounding double quotes
  bool SecureOnly = false;
  std::string CookieValue;
  TIdCookieDialect Dialect = cdNetscape;

  // The cookie as a "Set-cookie" value.
  virtual std::string BuildServerForm() const;
  // Stores the expiry text; the RFC 2109 level also derives the lifetime from it and ANow.
  virtual void SetExpiryText(const std::string& AText, TDateTime ANow);
  void SetExpiryText(const std::string& AText) { SetExpiryText(AText, Now()); }
  virtual std::string ServerForm() const { return BuildServerForm(); }
  // CookieName "=" CookieValue.
  virtual std::string ClientForm() const;
  // Fills the fields from the normalised attribute list that ParseCookie prepares.
  virtual void ApplyAttributes(const TStringList& AAttributes, TDateTime ANow);
  // Whether the host AHost may set this cookie, by CookieDomain.
  virtual bool IsAcceptableFor(std::string_view AHost) const;

  // Takes over an RFC 2109 or RFC 2965 cookie by re-parsing its server form and copying its
  // dialect and its expiry; any other source is ignored.
  void Assign(const TIdNetscapeCookie& ASource, TDateTime ANow);

  // InternetDateToLocal of ExpiryText with ALocalOffset as the local zone's offset. The answer for
  // the last offset asked is kept until the text changes, so a purge before every request reads
  // each date once.
  TDateTime LocalExpiry(TDateTime ALocalOffset);

 private:
  friend class TIdCookies;
  struct TExpiryMemo {
    TDateTime LocalOffset;
    TDateTime Expiry;
  };

  TIdCookies* collection_ = nullptr;
  TIdCookieList* indexedIn_ = nullptr;  // the domain list whose entry refers to this cookie
  std::string rawText_;
  std::string expiryText_;
  std::optional<TExpiryMemo> expiryMemo_;  // LocalExpiry's last answer for expiryText_
};

// Adds the lifetime, version and comment; the collection's default kind.
class TIdCookieRFC2109 : public TIdNetscapeCookie {
 public:
  TIdCookieRFC2109() { Dialect = cdRFC2109; }

  std::int64_t LifetimeSeconds = -1;  // max-age in seconds; -1 when none
  std::string VersionText;
  std::string CommentText;

  using TIdNetscapeCookie::SetExpiryText;
  std::string BuildServerForm() const override;
  void SetExpiryText(const std::string& AText, TDateTime ANow) override;
  void ApplyAttributes(const TStringList& AAttributes, TDateTime ANow) override;
};

// Adds the comment link, the discard flag and the port list, none of which the server form writes.
class TIdCookieRFC2965 : public TIdCookieRFC2109 {
 public:
  TIdCookieRFC2965() { Dialect = cdRFC2965; }

  std::string CommentLink;
  bool DiscardAtEnd = false;
  std::vector<std::int32_t> PortNumbers;

  // Sets entry AIndex, appending it when AIndex is the number of entries; raises EIdException
  // "Index out of range." for an index below 0 or beyond that.
  void SetPortAt(int AIndex, std::int32_t APort);
  void ApplyAttributes(const TStringList& AAttributes, TDateTime ANow) override;
};

// A list of texts with an object each, used in two roles: the domain index (a domain, and the list
// of that domain's cookies, which the entry owns) and a domain's list (a cookie name, and the
// cookie, which the entry only refers to). Look-ups ignore ASCII letter case and find the first
// match. An unsorted list keeps insertion order; a sorted one keeps its texts in ascending order
// without regard to case, a new entry going before the entries equal to it.
class TIdCookieList {
 public:
  explicit TIdCookieList(bool ASorted = false) : sorted_(ASorted) {}
  TIdCookieList(const TIdCookieList&) = delete;
  TIdCookieList& operator=(const TIdCookieList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Strings(int AIndex) const { return Entry(AIndex).Text; }
  // The entry's cookie; none for an entry of the domain index.
  TIdNetscapeCookie* CookieAt(int AIndex) const;
  // The entry's domain list; none for an entry of a domain's list.
  TIdCookieList* DomainListAt(int AIndex) const;
  // Index of the first entry whose text equals AText without regard to ASCII case; -1 when none.
  int IndexOf(std::string_view AText) const;
  // Index of the entry that refers to ACookie; -1 when none.
  int IndexOfCookie(const TIdNetscapeCookie* ACookie) const;

  int AddCookie(std::string AText, TIdNetscapeCookie* ACookie);
  // Adds an entry holding a new, empty, unsorted list, and returns that list.
  TIdCookieList& AddDomainList(std::string AText);
  void Delete(int AIndex);

 private:
  struct TEntry {
    std::string Text;
    std::variant<TIdNetscapeCookie*, std::unique_ptr<TIdCookieList>> Object;
  };
  const TEntry& Entry(int AIndex) const { return entries_[static_cast<std::size_t>(AIndex)]; }
  int Add(TEntry AEntry);

  bool sorted_;
  std::vector<TEntry> entries_;
};

enum TIdCookieLockKind : std::uint8_t { lkRead, lkWrite };

// The most cookies a store keeps for one domain (the newest), and the longest "name=value" a cookie
// manager accepts: the figures of the browsers, above RFC 6265's least (50 and 4096).
inline constexpr int MaxCookiesPerDomain = 180;
inline constexpr std::size_t MaxCookieBytes = 4096;

// The cookies of one cookie manager. The collection owns them; the domain index only refers to the
// ones that were inserted. Only the index is guarded by the lock: making, detaching and destroying
// cookies happens on the thread that runs the requests.
class TIdCookies {
 public:
  explicit TIdCookies(TComponent* AOwner = nullptr) : owner_(AOwner) {}
  // Destroys every cookie (each leaves the index under the lock), then the index, then the lock.
  ~TIdCookies();
  TIdCookies(const TIdCookies&) = delete;
  TIdCookies& operator=(const TIdCookies&) = delete;

  TComponent* Owner() const { return owner_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TIdNetscapeCookie& Items(int AIndex) const { return *items_[static_cast<std::size_t>(AIndex)]; }

  // A new, empty cookie of this collection, not yet indexed.
  TIdCookieRFC2109& NewCookie();
  TIdCookieRFC2965& NewCookie2();
  // Indexes ACookie, a cookie of this collection that is not indexed yet, under its domain and
  // name. When its domain already holds a cookie of that name (ignoring case), the stored cookie
  // takes ACookie over (Assign, with ANow) and ACookie is destroyed instead.
  void InsertCookie(TIdNetscapeCookie& ACookie, TDateTime ANow);
  void InsertCookie(TIdNetscapeCookie& ACookie) { InsertCookie(ACookie, Now()); }
  // Takes ACookie out of the collection (and out of the index) without destroying it.
  std::unique_ptr<TIdNetscapeCookie> Detach(TIdNetscapeCookie& ACookie);
  // Destroys ACookie, a cookie of this collection; its destructor takes it out of the index.
  void Delete(TIdNetscapeCookie& ACookie);

  // Takes the lock, shared for lkRead and exclusive for lkWrite, and returns the domain index.
  // The writing thread may lock again; every lock needs its UnlockDomainIndex of the same kind.
  const TIdCookieList& LockDomainIndex(TIdCookieLockKind AKind);
  void UnlockDomainIndex(TIdCookieLockKind AKind);
  // The index of the domain index's entry equal to ADomain without regard to ASCII case (the first
  // such), or -1: IndexOf of the index, without a walk over every domain. Call with the lock held.
  int DomainEntryOf(std::string_view ADomain) const;
  // Counts the changes that may have moved a cookie's expiry earlier: a cookie indexed, or the
  // expiry text of one of the collection's cookies set. A purge that found nothing due until some
  // moment need not walk the cookies again before then while the count stays.
  std::uint64_t ExpiryChanges() const { return expiryChanges_; }

 private:
  friend class TIdNetscapeCookie;
  // Removes the index entry that refers to ACookie, if any.
  void Unindex(TIdNetscapeCookie& ACookie);
  // Moves ACookie's owner out of the item list.
  std::unique_ptr<TIdNetscapeCookie> Extract(TIdNetscapeCookie& ACookie);
  template <class Cookie>
  Cookie& Adopt(std::unique_ptr<Cookie> ACookie);

  TComponent* owner_;
  TReadWriteLock IndexLock;
  TIdCookieList DomainIndex;  // one entry per domain ever indexed, with that domain's list
  // Each domain of DomainIndex in lower case, with its entry's index (entries are never removed).
  std::unordered_map<std::string, int> domainEntries_;
  std::uint64_t expiryChanges_ = 0;
  std::vector<std::unique_ptr<TIdNetscapeCookie>> items_;
};

// Holds the domain index locked for one scope, so that every path releases it.
class TIdDomainIndexLock {
 public:
  TIdDomainIndexLock(TIdCookies& ACookies, TIdCookieLockKind AKind)
      : cookies_(ACookies), kind_(AKind), index_(ACookies.LockDomainIndex(AKind)) {}
  ~TIdDomainIndexLock() { cookies_.UnlockDomainIndex(kind_); }
  TIdDomainIndexLock(const TIdDomainIndexLock&) = delete;
  TIdDomainIndexLock& operator=(const TIdDomainIndexLock&) = delete;

  const TIdCookieList& Index() const { return index_; }

 private:
  TIdCookies& cookies_;
  TIdCookieLockKind kind_;
  const TIdCookieList& index_;
};
