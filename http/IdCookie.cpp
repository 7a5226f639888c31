#include "http/IdCookie.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdGlobal.h"
#include "util/IdInternetDate.h"
#include "util/IdSysUtils.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// Splits a cookie text at ";" into trimmed entries, keeping empty ones. A text without ";" becomes
// its lines as they are.
TStringList SplitAttributes(const std::string& AText) {
  TStringList attributes;
  std::string rest = AText;
  while (TextPos(";", rest) > 0) {
    attributes.Add(Trim(SplitOff(rest, ";")));
    if (TextPos(";", rest) == 0 && !rest.empty()) attributes.Add(Trim(rest));
  }
  if (attributes.Count() == 0) attributes.SetText(rest);
  return attributes;
}

// Upper-cases every attribute name and gives each "name=value" entry the value of the first entry
// of that name, so that the first occurrence of a repeated attribute wins.
void NormaliseAttributes(TStringList& VAttributes) {
  for (int i = 0; i < VAttributes.Count(); ++i) {
    if (VAttributes[i].find('=') == std::string::npos) {
      VAttributes.Put(i, UpperCase(VAttributes[i]));
      continue;
    }
    const std::string name = VAttributes.NameOf(i);
    VAttributes.Put(i, UpperCase(name) + "=" + VAttributes.Values(name));
  }
}

// An attribute without a value: some entry equals AFlag without regard to case ("SECURE=1" is not
// the flag SECURE).
bool HasFlag(const TStringList& AAttributes, std::string_view AFlag) {
  return AAttributes.IndexOf(AFlag) >= 0;
}

bool IsBlank(char AChar) {
  return static_cast<unsigned char>(AChar) <= ' ';
}

// The items of a comma-separated list: commas or blanks separate them, double quotes group (a
// doubled double quote inside stands for one), and a comma at the end adds an empty item.
std::vector<std::string> SplitCommaText(std::string_view AText) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < AText.size() && IsBlank(AText[i])) ++i;
  };
  skipBlanks();
  while (i < AText.size()) {
    std::string item;
    if (AText[i] == '"') {
      for (++i; i < AText.size(); ++i) {
        if (AText[i] != '"') {
          item += AText[i];
        } else if (i + 1 < AText.size() && AText[i + 1] == '"') {
          item += AText[++i];
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < AText.size() && !IsBlank(AText[i]) && AText[i] != ',') item += AText[i++];
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (i < AText.size() && AText[i] == ',') {
      ++i;
      skipBlanks();
      if (i == AText.size()) items.emplace_back();
    }
  }
  return items;
}

// Seconds in ADays, truncated toward zero and held within the 64-bit range (no calendar date comes
// near its edges); -1, "none", for a difference that is not a number.
std::int64_t TruncatedSeconds(double ADays) {
  constexpr double kLimit = 9.2e18;  // just inside the range of std::int64_t
  const double seconds = std::trunc(ADays * kMillisecondsPerDay / 1000.0);
  if (std::isnan(seconds)) return -1;
  return static_cast<std::int64_t>(std::clamp(seconds, -kLimit, kLimit));
}

// A domain attribute such as ".test" or ".com": no dot after the leading one. Such a cookie would
// reach every host under that top-level domain, so no host may set it.
bool NamesTopLevelDomainOnly(std::string_view ADomain) {
  return !ADomain.empty() && ADomain.front() == '.' && ADomain.find('.', 1) == std::string_view::npos;
}

}  // namespace

std::string AppendAttribute(std::string_view AName, std::string_view AValue, std::string AText) {
  if (AValue.empty()) return AText;
  if (!AText.empty()) AText += "; ";
  AText += AName;
  AText += '=';
  AText += AValue;
  return AText;
}

std::string AppendFlag(std::string_view AFlag, std::string AText) {
  if (!AText.empty()) AText += "; ";
  AText += AFlag;
  return AText;
}

// ---- TIdNetscapeCookie

TIdNetscapeCookie::~TIdNetscapeCookie() {
  if (collection_ != nullptr) collection_->Unindex(*this);
}

void TIdNetscapeCookie::ParseCookie(const std::string& AText, TDateTime ANow) {
  if (AText == rawText_) return;
  rawText_ = AText;
  TStringList attributes = SplitAttributes(AText);
  CookieName.clear();
  CookieValue.clear();
  if (attributes.Count() > 0) {
    CookieName = attributes.NameOf(0);
    CookieValue = attributes.Values(CookieName);
    attributes.Delete(0);
  }
  NormaliseAttributes(attributes);
  ApplyAttributes(attributes, ANow);
}

std::string TIdNetscapeCookie::BuildServerForm() const {
  std::string text = AppendAttribute(CookieName, CookieValue, {});
  text = AppendAttribute("path", CookiePath, std::move(text));
  if (Dialect == cdNetscape) text = AppendAttribute("expires", expiryText_, std::move(text));
  text = AppendAttribute("domain", CookieDomain, std::move(text));
  if (SecureOnly) text = AppendFlag("secure", std::move(text));
  return text;
}

void TIdNetscapeCookie::SetExpiryText(const std::string& AText, TDateTime) {
  expiryText_ = AText;
  expiryMemo_.reset();
  if (collection_ != nullptr) ++collection_->expiryChanges_;
}

TDateTime TIdNetscapeCookie::LocalExpiry(TDateTime ALocalOffset) {
  if (!expiryMemo_ || expiryMemo_->LocalOffset != ALocalOffset) {
    expiryMemo_ = TExpiryMemo{ALocalOffset, InternetDateToLocal(expiryText_, ALocalOffset)};
  }
  return expiryMemo_->Expiry;
}

std::string TIdNetscapeCookie::ClientForm() const {
  return CookieName + "=" + CookieValue;
}

void TIdNetscapeCookie::ApplyAttributes(const TStringList& AAttributes, TDateTime ANow) {
  CookiePath = AAttributes.Values("PATH");
  if (!CookiePath.empty() && CookiePath.front() == '"') CookiePath.erase(0, 1);
  if (!CookiePath.empty() && CookiePath.back() == '"') CookiePath.pop_back();
  SetExpiryText(AAttributes.Values("EXPIRES"), ANow);
  CookieDomain = AAttributes.Values("DOMAIN");
  SecureOnly = HasFlag(AAttributes, "SECURE");
}

bool TIdNetscapeCookie::IsAcceptableFor(std::string_view AHost) const {
  if (NamesTopLevelDomainOnly(CookieDomain)) return false;
  if (IsValidIPv4(AHost)) return CookieDomain == AHost;
  if (IsHostNameText(AHost)) {
    // A host name sets its own cookies, or those of the domain it lies in directly.
    if (IsHostNameText(CookieDomain)) return CookieDomain == AHost;
    return CookieDomain == DomainPart(AHost);
  }
  return SameText(CookieDomain, DomainPart(AHost));
}

void TIdNetscapeCookie::Assign(const TIdNetscapeCookie& ASource, TDateTime ANow) {
  const auto* source = dynamic_cast<const TIdCookieRFC2109*>(&ASource);
  if (source == nullptr) return;
  ParseCookie(source->BuildServerForm(), ANow);
  Dialect = source->Dialect;
  // The server form of an RFC 2109 or RFC 2965 cookie drops an expires date: the lifetime is taken
  // over as it is, so that an update keeps its expiry (and one dated in the past removes the cookie).
  expiryText_ = source->expiryText_;
  expiryMemo_.reset();
  if (collection_ != nullptr) ++collection_->expiryChanges_;
  if (auto* self = dynamic_cast<TIdCookieRFC2109*>(this)) self->LifetimeSeconds = source->LifetimeSeconds;
}

// ---- TIdCookieRFC2109

std::string TIdCookieRFC2109::BuildServerForm() const {
  std::string text = TIdNetscapeCookie::BuildServerForm();
  if (LifetimeSeconds >= 0 && ExpiryText().empty()) {
    text = AppendAttribute("max-age", std::to_string(LifetimeSeconds), std::move(text));
  }
  text = AppendAttribute("comment", CommentText, std::move(text));
  return AppendAttribute("version", VersionText, std::move(text));
}

void TIdCookieRFC2109::SetExpiryText(const std::string& AText, TDateTime ANow) {
  if (!AText.empty()) {
    try {
      LifetimeSeconds = TruncatedSeconds(InternetDateToLocal(AText) - ANow);
    } catch (const Exception&) {
      // The time zone could not be read: the lifetime keeps its old value.
    }
  }
  TIdNetscapeCookie::SetExpiryText(AText, ANow);
}

void TIdCookieRFC2109::ApplyAttributes(const TStringList& AAttributes, TDateTime ANow) {
  TIdNetscapeCookie::ApplyAttributes(AAttributes, ANow);
  LifetimeSeconds = TryStrToInt(AAttributes.Values("MAX-AGE")).value_or(-1);
  VersionText = AAttributes.Values("VERSION");
  CommentText = AAttributes.Values("COMMENT");
  if (!ExpiryText().empty()) return;
  // Without an expires attribute the cookie is written back in the Netscape form, with a max-age
  // turned into an expiry date. At most 2^31 - 1 seconds: about 68 years, well inside the dates.
  Dialect = cdNetscape;
  if (LifetimeSeconds >= 0) {
    const double days = static_cast<double>(LifetimeSeconds) * 1000.0 / kMillisecondsPerDay;
    SetExpiryText(FormatInternetDate(ANow + days, false), ANow);
  }
}

// ---- TIdCookieRFC2965

void TIdCookieRFC2965::SetPortAt(int AIndex, std::int32_t APort) {
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) > PortNumbers.size()) {
    throw EIdException(std::string(IdResourceStrings::RSIndexOutOfRange));
  }
  if (static_cast<std::size_t>(AIndex) == PortNumbers.size()) PortNumbers.push_back(0);
  PortNumbers[static_cast<std::size_t>(AIndex)] = APort;
}

void TIdCookieRFC2965::ApplyAttributes(const TStringList& AAttributes, TDateTime ANow) {
  TIdCookieRFC2109::ApplyAttributes(AAttributes, ANow);
  CommentLink = AAttributes.Values("CommentURL");
  DiscardAtEnd = HasFlag(AAttributes, "DISCARD");
  const std::string port = AAttributes.Values("Port");
  if (port.empty()) {
    SetPortAt(0, 80);
    return;
  }
  // Only a quoted list counts; a bare Port=8080 leaves the ports as they are.
  if (port.front() != '"' || port.back() != '"') return;
  const std::string_view inner = port.size() >= 2 ? std::string_view(port).substr(1, port.size() - 2) : "";
  const std::vector<std::string> items = SplitCommaText(inner);
  if (items.empty()) {
    SetPortAt(0, 80);
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) SetPortAt(static_cast<int>(i), StrToInt(items[i]));
}

// ---- TIdCookieList

TIdNetscapeCookie* TIdCookieList::CookieAt(int AIndex) const {
  TIdNetscapeCookie* const* cookie = std::get_if<TIdNetscapeCookie*>(&Entry(AIndex).Object);
  return cookie != nullptr ? *cookie : nullptr;
}

TIdCookieList* TIdCookieList::DomainListAt(int AIndex) const {
  const auto* list = std::get_if<std::unique_ptr<TIdCookieList>>(&Entry(AIndex).Object);
  return list != nullptr ? list->get() : nullptr;
}

int TIdCookieList::IndexOf(std::string_view AText) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(Strings(i), AText)) return i;
  }
  return -1;
}

int TIdCookieList::IndexOfCookie(const TIdNetscapeCookie* ACookie) const {
  for (int i = 0; i < Count(); ++i) {
    if (CookieAt(i) == ACookie) return i;
  }
  return -1;
}

int TIdCookieList::AddCookie(std::string AText, TIdNetscapeCookie* ACookie) {
  return Add({std::move(AText), ACookie});
}

TIdCookieList& TIdCookieList::AddDomainList(std::string AText) {
  auto list = std::make_unique<TIdCookieList>();
  TIdCookieList& result = *list;
  Add({std::move(AText), std::move(list)});
  return result;
}

void TIdCookieList::Delete(int AIndex) {
  entries_.erase(entries_.begin() + AIndex);
}

int TIdCookieList::Add(TEntry AEntry) {
  auto at = entries_.end();
  if (sorted_) {
    at = std::lower_bound(
        entries_.begin(), entries_.end(), AEntry.Text,
        [](const TEntry& AOld, const std::string& AText) { return CompareText(AOld.Text, AText) < 0; });
  }
  return static_cast<int>(entries_.insert(at, std::move(AEntry)) - entries_.begin());
}

// ---- TIdCookies

TIdCookies::~TIdCookies() {
  // One at a time from the last, each out of the item list before its destructor leaves the index.
  while (!items_.empty()) {
    std::unique_ptr<TIdNetscapeCookie> last = std::move(items_.back());
    items_.pop_back();
    last.reset();
  }
}

template <class Cookie>
Cookie& TIdCookies::Adopt(std::unique_ptr<Cookie> ACookie) {
  Cookie& cookie = *ACookie;
  cookie.collection_ = this;
  items_.push_back(std::move(ACookie));
  return cookie;
}

TIdCookieRFC2109& TIdCookies::NewCookie() {
  return Adopt(std::make_unique<TIdCookieRFC2109>());
}

TIdCookieRFC2965& TIdCookies::NewCookie2() {
  return Adopt(std::make_unique<TIdCookieRFC2965>());
}

void TIdCookies::InsertCookie(TIdNetscapeCookie& ACookie, TDateTime ANow) {
  assert(ACookie.collection_ == this);
  TIdDomainIndexLock lock(*this, lkWrite);
  assert(ACookie.indexedIn_ == nullptr);
  ++expiryChanges_;
  const int domain = DomainEntryOf(ACookie.CookieDomain);
  if (domain < 0) domainEntries_.emplace(LowerCase(ACookie.CookieDomain), DomainIndex.Count());
  TIdCookieList& list =
      domain < 0 ? DomainIndex.AddDomainList(ACookie.CookieDomain) : *DomainIndex.DomainListAt(domain);
  const int stored = list.IndexOf(ACookie.CookieName);
  if (stored < 0) {
    list.AddCookie(ACookie.CookieName, &ACookie);
    ACookie.indexedIn_ = &list;
    // A server that sets ever new names cannot grow the store, and the time each look-up takes,
    // without bound: the domain's oldest cookie goes (RFC 6265 6.1).
    if (list.Count() > MaxCookiesPerDomain) Delete(*list.CookieAt(0));
    return;
  }
  list.CookieAt(stored)->Assign(ACookie, ANow);
  Detach(ACookie);
}

std::unique_ptr<TIdNetscapeCookie> TIdCookies::Detach(TIdNetscapeCookie& ACookie) {
  Unindex(ACookie);
  std::unique_ptr<TIdNetscapeCookie> owned = Extract(ACookie);
  ACookie.collection_ = nullptr;
  return owned;
}

void TIdCookies::Delete(TIdNetscapeCookie& ACookie) {
  Extract(ACookie).reset();
}

int TIdCookies::DomainEntryOf(std::string_view ADomain) const {
  const auto entry = domainEntries_.find(LowerCase(ADomain));
  return entry == domainEntries_.end() ? -1 : entry->second;
}

const TIdCookieList& TIdCookies::LockDomainIndex(TIdCookieLockKind AKind) {
  if (AKind == lkWrite) {
    IndexLock.BeginWrite();
  } else {
    IndexLock.BeginRead();
  }
  return DomainIndex;
}

void TIdCookies::UnlockDomainIndex(TIdCookieLockKind AKind) {
  if (AKind == lkWrite) {
    IndexLock.EndWrite();
  } else {
    IndexLock.EndRead();
  }
}

void TIdCookies::Unindex(TIdNetscapeCookie& ACookie) {
  // The entry is found by the cookie it refers to, not by name: a merge re-parses the stored
  // cookie, and a server form that starts with an attribute gives it another name.
  TIdDomainIndexLock lock(*this, lkWrite);
  if (ACookie.indexedIn_ == nullptr) return;
  const int entry = ACookie.indexedIn_->IndexOfCookie(&ACookie);
  if (entry >= 0) ACookie.indexedIn_->Delete(entry);
  ACookie.indexedIn_ = nullptr;
}

std::unique_ptr<TIdNetscapeCookie> TIdCookies::Extract(TIdNetscapeCookie& ACookie) {
  // From the last: the cookie detached is most often the one just made (a refusal or a merge).
  const auto last =
      std::find_if(items_.rbegin(), items_.rend(), [&](const auto& AItem) { return AItem.get() == &ACookie; });
  assert(last != items_.rend());
  if (last == items_.rend()) return nullptr;
  const auto it = std::next(last).base();
  std::unique_ptr<TIdNetscapeCookie> owned = std::move(*it);
  items_.erase(it);
  return owned;
}
