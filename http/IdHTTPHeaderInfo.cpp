#include "http/IdHTTPHeaderInfo.h"

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "util/IdGlobal.h"
#include "util/IdInternetDate.h"
#include "util/IdSysUtils.h"
#include "util/IdTimeZone.h"

namespace {

// Writes a record's header lines from the first line on, as Clear followed by StoreValue for each
// header would. Where the list neither folds nor uses another separator, a list built from distinct
// names holds no line of the next name yet, so each header is written in place without a search;
// a line that already holds the text it gets is kept as it is, so a record rebuilt for every
// request with the same fields makes no string at all.
class THeaderLineWriter {
 public:
  explicit THeaderLineWriter(TIdHeaderList& ALines)
      : lines_(ALines), inPlace_(!ALines.WrapLongValues && ALines.NameSeparator == ": ") {
    if (!inPlace_) lines_.Clear();
  }

  // StoreValue of a header no earlier line names; nothing for an empty value.
  void Store(std::string_view AName, std::string_view AValue) {
    if (!AValue.empty()) StoreSet(AName, AValue);
  }
  void StoreDate(std::string_view AName, TDateTime AValue) {
    if (AValue > 0) Store(AName, FormatInternetDate(AValue, false));
  }
  // Appends ALines as they are (their text split again at line ends); a later header may replace
  // one of them, so from here on every header is stored through the list's own search.
  void AppendLines(const TStringList& ALines) {
    Finish();
    lines_.SetText(lines_.Text() + ALines.Text());
    inPlace_ = false;
  }
  // Drops the lines of an earlier build past the last one written.
  void Finish() {
    if (!inPlace_) return;
    while (lines_.Count() > next_) lines_.Delete(lines_.Count() - 1);
  }

 private:
  void StoreSet(std::string_view AName, std::string_view AValue) {
    if (inPlace_) {
      Put(AName, AValue);
    } else {
      lines_.StoreValue(AName, AValue);
    }
  }
  void Put(std::string_view AName, std::string_view AValue) {
    constexpr std::string_view separator = ": ";
    if (next_ < lines_.Count()) {
      const std::string_view line = lines_.Get(next_);
      const bool same = line.size() == AName.size() + separator.size() + AValue.size() && line.starts_with(AName) &&
                        line.substr(AName.size(), separator.size()) == separator && line.ends_with(AValue);
      if (!same) lines_.Put(next_, Line(AName, separator, AValue));
    } else {
      lines_.Add(Line(AName, separator, AValue));
    }
    ++next_;
  }
  static std::string Line(std::string_view AName, std::string_view ASeparator, std::string_view AValue) {
    std::string line;
    line.reserve(AName.size() + ASeparator.size() + AValue.size());
    line.append(AName).append(ASeparator).append(AValue);
    return line;
  }

  TIdHeaderList& lines_;
  bool inPlace_;
  int next_ = 0;  // the line the next header goes to while writing in place
};

// The header lines every message record writes, custom lines last.
void WriteEntityLines(const TIdEntityHeaderInfo& ARecord, THeaderLineWriter& ALines) {
  ALines.Store("Connection", ARecord.Connection);
  ALines.Store("Content-Version", ARecord.ContentVersion);
  ALines.Store("Content-Encoding", ARecord.ContentEncoding);
  ALines.Store("Content-Language", ARecord.ContentLanguage);
  ALines.Store("Content-Type", ARecord.ContentType);
  if (ARecord.ContentLength64() >= 0) ALines.Store("Content-Length", std::to_string(ARecord.ContentLength64()));
  ALines.Store("Cache-control", ARecord.CacheControl);
  ALines.StoreDate("Date", ARecord.Date);
  ALines.StoreDate("Expires", ARecord.Expires);
  ALines.Store("Pragma", ARecord.Pragma);
  if (ARecord.CustomHeaders.Count() > 0) ALines.AppendLines(ARecord.CustomHeaders);
}

// The value of an authorization header: from the existing authenticator, or from a Basic one made
// of AUser and APassword when ABasic is set and there is none yet; empty when there is neither.
std::string ComposedAuthorization(std::unique_ptr<TIdAuthentication>& VAuthenticator, bool ABasic,
                                  std::string_view AUser, std::string_view APassword) {
  if (!VAuthenticator) {
    if (!ABasic) return {};
    VAuthenticator = std::make_unique<TIdBasicAuthentication>();
    VAuthenticator->Parameters.StoreValue("Username", AUser);
    VAuthenticator->Parameters.StoreValue("Password", APassword);
  }
  return VAuthenticator->ComposeAuthorization();
}

// The headers the entity parse reads, in the order of TEntityLines.
constexpr std::array<std::string_view, 10> EntityHeaderNames = {"Connection",
                                                                "Content-Version",
                                                                "Content-Encoding",
                                                                "Content-Language",
                                                                "Content-Type",
                                                                "Content-Length",
                                                                "Date",
                                                                "Last-Modified",
                                                                "Expires",
                                                                "Pragma"};
enum TEntityHeader : std::uint8_t {
  ehConnection,
  ehContentVersion,
  ehContentEncoding,
  ehContentLanguage,
  ehContentType,
  ehContentLength,
  ehDate,
  ehLastModified,
  ehExpires,
  ehPragma,
};

// The headers the response parse reads besides the entity's; the first four are single fields.
constexpr std::array<std::string_view, 6> ResponseHeaderNames = {
    "Location", "Server", "Proxy-Connection", "Content-Range", "WWW-Authenticate", "Proxy-Authenticate"};
enum TResponseHeader : std::uint8_t {
  rhLocation,
  rhServer,
  rhProxyConnection,
  rhContentRange,
  rhWWWAuthenticate,
  rhProxyAuthenticate,
};

// The index in ANames of AName, letter case ignored; -1 for none. Runs for every line of every
// head: kept one small loop shared by both name tables, not a copy unrolled into each caller.
[[gnu::noinline]] int NameIndex(std::string_view AName, std::span<const std::string_view> ANames) {
  for (std::size_t i = 0; i < ANames.size(); ++i) {
    if (ANames[i].size() == AName.size() && SameText(ANames[i], AName)) return static_cast<int>(i);
  }
  return -1;
}
// A header's field is read from its first line, as a look-up by name finds it.
void NoteFirst(TIdHeaderAt& VLine, int AIndex, std::string_view AName) {
  if (VLine.Index < 0) VLine = {AIndex, AName};
}

}  // namespace

TIdEntityHeaderInfo::TIdEntityHeaderInfo() {
  HeaderLines.WrapColumn = 1024;
  TIdEntityHeaderInfo::ResetFields();
}

std::int32_t TIdEntityHeaderInfo::ContentLength() const {
  return contentLength_ > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(contentLength_);
}

void TIdEntityHeaderInfo::SetContentLength(std::int64_t AValue) {
  contentLength_ = AValue;
  ContentLengthKnown = AValue >= 0;
}

void TIdEntityHeaderInfo::ResetFields() {
  Connection.clear();
  ContentVersion.clear();
  ContentEncoding.clear();
  ContentLanguage.clear();
  ContentType = "text/html";
  contentLength_ = -1;
  ContentRangeStart = 0;
  ContentRangeEnd = 0;
  Date = 0;
  LastModified = 0;
  Expires = 0;
  HeaderLines.Clear();
}

void TIdEntityHeaderInfo::BuildHeaderLines() {
  THeaderLineWriter lines(HeaderLines);
  WriteEntityLines(*this, lines);
  lines.Finish();
}

bool TIdEntityHeaderInfo::NoteEntityLine(TEntityLines& VLines, std::string_view AName, int AIndex) {
  static_assert(std::tuple_size_v<TEntityLines> == EntityHeaderNames.size());
  const int header = NameIndex(AName, EntityHeaderNames);
  if (header < 0) return false;
  NoteFirst(VLines[static_cast<std::size_t>(header)], AIndex, AName);
  return true;
}

void TIdEntityHeaderInfo::ParseHeaderLines() {
  const std::optional<std::int32_t> bias = SystemTimeZoneBias();
  ParseFieldsAt(NowWithZoneBias(bias), bias);
}

void TIdEntityHeaderInfo::ParseHeaderLinesAt(TDateTime ANow) {
  ParseFieldsAt(ANow, SystemTimeZoneBias());
}

void TIdEntityHeaderInfo::ParseFieldsAt(TDateTime ANow, std::optional<std::int32_t> AZoneBias) {
  TEntityLines lines;
  for (int i = 0; i < HeaderLines.Count(); ++i) NoteEntityLine(lines, HeaderLines.NameViewAt(i), i);
  ParseEntityLines(lines, ANow, AZoneBias);
}

void TIdEntityHeaderInfo::ParseEntityLines(const TEntityLines& ALines, TDateTime ANow,
                                           std::optional<std::int32_t> AZoneBias) {
  // An absent header reads as empty text; the fields keep their memory from one message to the next.
  HeaderLines.ValueInto(ALines[ehConnection], Connection);
  HeaderLines.ValueInto(ALines[ehContentVersion], ContentVersion);
  HeaderLines.ValueInto(ALines[ehContentEncoding], ContentEncoding);
  HeaderLines.ValueInto(ALines[ehContentLanguage], ContentLanguage);
  HeaderLines.ValueInto(ALines[ehContentType], ContentType);
  std::string scratch;  // only for a value folded over continuation lines
  // Up to 2^63 - 1 frames the body (ContentLength reads -1 beyond 32 bits); any other text is no length.
  SetContentLength(TryStrToInt64(HeaderLines.ValueView(ALines[ehContentLength], scratch)).value_or(-1));
  // One moment for the three dates, an absent one included (it reads as the offset itself).
  const TDateTime offset = LocalOffsetOfZoneBias(AZoneBias);
  Date = InternetDateToLocal(HeaderLines.ValueView(ALines[ehDate], scratch), offset);
  LastModified = InternetDateToLocal(HeaderLines.ValueView(ALines[ehLastModified], scratch), offset);
  // "Expires" may be a number of seconds from now that makes a time of day; -1 is a date text. Any
  // other number reads as already expired.
  const std::string_view expires = HeaderLines.ValueView(ALines[ehExpires], scratch);
  const std::optional<std::int32_t> seconds = TryStrToInt(expires);
  if (seconds && *seconds != -1) {
    constexpr std::int32_t secondsPerDay = 24 * 3600;
    const bool timeOfDay = *seconds >= 0 && *seconds < secondsPerDay;
    Expires = timeOfDay ? ANow + EncodeTime(*seconds / 3600, *seconds % 3600 / 60, *seconds % 60, 0) : ANow;
  } else {
    Expires = InternetDateToLocal(expires, offset);
  }
  HeaderLines.ValueInto(ALines[ehPragma], Pragma);
}

void TIdEntityHeaderInfo::CopyFieldsTo(TPersistent& ADest) const {
  auto* dest = dynamic_cast<TIdEntityHeaderInfo*>(&ADest);
  if (dest == nullptr) return TPersistent::CopyFieldsTo(ADest);
  dest->HeaderLines.Assign(HeaderLines);
  dest->ContentEncoding = ContentEncoding;
  dest->ContentLanguage = ContentLanguage;
  dest->contentLength_ = contentLength_;
  dest->ContentRangeEnd = ContentRangeEnd;
  dest->ContentRangeStart = ContentRangeStart;
  dest->ContentType = ContentType;
  dest->ContentVersion = ContentVersion;
  dest->Date = Date;
  dest->Expires = Expires;
  dest->LastModified = LastModified;
}

TIdRequestHeaderInfo::TIdRequestHeaderInfo() {
  // Folding is obsolete in requests and servers refuse it: every request header stays on one line.
  HeaderLines.WrapLongValues = false;
  CustomHeaders.WrapLongValues = false;
  TIdRequestHeaderInfo::ResetFields();
}

void TIdRequestHeaderInfo::ResetFields() {
  Accept = "text/html, */*";
  AcceptCharSet.clear();
  UserAgent = "Mozilla/3.0 (compatible; NetStack Library)";
  BasicAuthentication = false;
  TIdEntityHeaderInfo::ResetFields();
}

void TIdRequestHeaderInfo::BuildHeaderLines() {
  THeaderLineWriter lines(HeaderLines);
  WriteEntityLines(*this, lines);
  lines.Store("Proxy-Connection", ProxyConnection);
  lines.Store("Host", Host);
  lines.Store("Accept", Accept);
  lines.Store("Accept-Charset", AcceptCharSet);
  lines.Store("Accept-Encoding", AcceptEncoding);
  lines.Store("Accept-Language", AcceptLanguage);
  lines.Store("From", From);
  lines.Store("Referer", Referer);
  lines.Store("User-Agent", UserAgent);
  lines.StoreDate("If-Modified-Since", LastModified);
  if (ContentRangeStart != 0 || ContentRangeEnd != 0) {
    std::string range = "bytes=" + std::to_string(ContentRangeStart) + "-";
    if (ContentRangeEnd != 0) range += std::to_string(ContentRangeEnd);
    lines.Store("Range", range);
  }
  lines.Store("Authorization", ComposedAuthorization(Authenticator, BasicAuthentication, Username, Password));
  lines.Finish();
}

std::array<const std::string*, 16> TIdRequestHeaderInfo::HeaderTexts() const {
  return {&Connection,     &ContentVersion, &ContentEncoding, &ContentLanguage,
          &ContentType,    &CacheControl,   &Pragma,          &ProxyConnection,
          &Host,           &Accept,         &AcceptCharSet,   &AcceptEncoding,
          &AcceptLanguage, &From,           &Referer,         &UserAgent};
}

bool TIdRequestBuildKeep::Keepable(const TIdRequestHeaderInfo& ARecord) {
  return ARecord.Date <= 0 && ARecord.Expires <= 0 && ARecord.LastModified <= 0 && !ARecord.Authenticator &&
         !ARecord.BasicAuthentication;
}

TIdRequestBuildKeep::TNumbers TIdRequestBuildKeep::NumbersOf(const TIdRequestHeaderInfo& ARecord) {
  const TIdHeaderList& lines = ARecord.HeaderLines;
  return {ARecord.ContentLength64(), ARecord.ContentRangeStart, ARecord.ContentRangeEnd,
          lines.WrapColumn,          lines.JoinContinuations,   lines.WrapLongValues};
}

bool TIdRequestBuildKeep::Holds(const TIdRequestHeaderInfo& ARecord) const {
  if (!kept_ || !Keepable(ARecord) || !(NumbersOf(ARecord) == numbers_)) return false;
  const auto texts = ARecord.HeaderTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (*texts[i] != texts_[i]) return false;
  }
  return ARecord.HeaderLines.NameSeparator == separator_ && ARecord.CustomHeaders.Lines() == customLines_ &&
         ARecord.HeaderLines.Lines() == lines_;
}

void TIdRequestBuildKeep::Take(const TIdRequestHeaderInfo& ARecord) {
  numbers_ = NumbersOf(ARecord);
  const auto texts = ARecord.HeaderTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) texts_[i] = *texts[i];
  separator_ = ARecord.HeaderLines.NameSeparator;
  customLines_ = ARecord.CustomHeaders.Lines();
  lines_ = ARecord.HeaderLines.Lines();
  kept_ = true;
}

void TIdRequestHeaderInfo::ParseFieldsAt(TDateTime ANow, std::optional<std::int32_t> AZoneBias) {
  Accept = HeaderLines.LookupValue("Accept");
  AcceptCharSet = HeaderLines.LookupValue("Accept-Charset");
  AcceptEncoding = HeaderLines.LookupValue("Accept-Encoding");
  AcceptLanguage = HeaderLines.LookupValue("Accept-Language");
  Host = HeaderLines.LookupValue("Host");
  From = HeaderLines.LookupValue("From");
  Referer = HeaderLines.LookupValue("Referer");
  UserAgent = HeaderLines.LookupValue("User-Agent");
  std::string range = HeaderLines.LookupValue("Range");
  if (!range.empty()) {
    SplitOff(range, "=");
    ContentRangeStart = TryStrToUInt32(SplitOff(range, "-")).value_or(0);
    ContentRangeEnd = TryStrToUInt32(SplitOff(range, " ")).value_or(0);
  }
  TIdEntityHeaderInfo::ParseFieldsAt(ANow, AZoneBias);
}

void TIdRequestHeaderInfo::CopyFieldsTo(TPersistent& ADest) const {
  auto* dest = dynamic_cast<TIdRequestHeaderInfo*>(&ADest);
  if (dest == nullptr) return TIdEntityHeaderInfo::CopyFieldsTo(ADest);
  dest->Accept = Accept;
  dest->AcceptCharSet = AcceptCharSet;
  dest->AcceptEncoding = AcceptEncoding;
  dest->AcceptLanguage = AcceptLanguage;
  dest->From = From;
  dest->Password = Password;
  dest->Referer = Referer;
  dest->UserAgent = UserAgent;
  dest->Username = Username;
  dest->BasicAuthentication = BasicAuthentication;
}

TIdResponseHeaderInfo::TIdResponseHeaderInfo() {
  TIdResponseHeaderInfo::ResetFields();
}

void TIdResponseHeaderInfo::ResetFields() {
  TIdEntityHeaderInfo::ResetFields();
  Location.clear();
  Server.clear();
  ProxyAuthenticate.Clear();
  WWWAuthenticate.Clear();
}

void TIdResponseHeaderInfo::ParseFieldsAt(TDateTime ANow, std::optional<std::int32_t> AZoneBias) {
  TEntityLines entityLines;
  std::array<TIdHeaderAt, rhContentRange + 1> ownLines;
  WWWAuthenticate.Clear();
  ProxyAuthenticate.Clear();
  // One pass: each field's first line, and every challenge in line order.
  for (int i = 0; i < HeaderLines.Count(); ++i) {
    const std::string_view name = HeaderLines.NameViewAt(i);
    if (NoteEntityLine(entityLines, name, i)) continue;
    const int header = NameIndex(name, ResponseHeaderNames);
    if (header == rhWWWAuthenticate) {
      WWWAuthenticate.Add(HeaderLines.ValueAt(i));
    } else if (header == rhProxyAuthenticate) {
      ProxyAuthenticate.Add(HeaderLines.ValueAt(i));
    } else if (header >= 0) {
      NoteFirst(ownLines[static_cast<std::size_t>(header)], i, name);
    }
  }
  HeaderLines.ValueInto(ownLines[rhLocation], Location);
  HeaderLines.ValueInto(ownLines[rhServer], Server);
  HeaderLines.ValueInto(ownLines[rhProxyConnection], ProxyConnection);
  // "bytes 0-99/1000": the length after "/" is not kept.
  std::string range;
  HeaderLines.ValueInto(ownLines[rhContentRange], range);
  if (!range.empty()) {
    SplitOff(range, " ");
    // A range whose bounds are not both unsigned 32-bit numbers ("*/1000", negative or too large
    // ones) is ignored, as if the header were absent, rather than wrapped.
    const std::optional<std::uint32_t> start = TryStrToUInt32(SplitOff(range, "-"));
    const std::optional<std::uint32_t> end = TryStrToUInt32(SplitOff(range, "/"));
    if (start && end) {
      ContentRangeStart = *start;
      ContentRangeEnd = *end;
    }
  }
  ParseEntityLines(entityLines, ANow, AZoneBias);
}

void TIdProxyConnectionInfo::ResetFields() {
  proxyServer_.clear();
  ProxyUsername.clear();
  ProxyPassword.clear();
  proxyPort_ = 0;
}

void TIdProxyConnectionInfo::AddProxyAuthorization(TIdHeaderList& AHeaders) {
  const std::string value = ComposedAuthorization(Authenticator, BasicAuthentication, ProxyUsername, ProxyPassword);
  if (!value.empty()) AHeaders.StoreValue("Proxy-Authorization", value);
}

void TIdProxyConnectionInfo::SetProxyPort(std::int32_t AValue) {
  if (AValue != proxyPort_) Authenticator.reset();
  proxyPort_ = AValue;
}

void TIdProxyConnectionInfo::SetProxyServer(std::string AValue) {
  if (!SameText(AValue, proxyServer_)) Authenticator.reset();
  proxyServer_ = std::move(AValue);
}

void TIdProxyConnectionInfo::CopyFieldsTo(TPersistent& ADest) const {
  auto* dest = dynamic_cast<TIdProxyConnectionInfo*>(&ADest);
  if (dest == nullptr) return TPersistent::CopyFieldsTo(ADest);
  dest->ProxyPassword = ProxyPassword;
  dest->proxyPort_ = proxyPort_;
  dest->SetProxyServer(proxyServer_);  // another server drops the destination's authenticator
  dest->ProxyUsername = ProxyUsername;
  dest->BasicAuthentication = BasicAuthentication;
}
