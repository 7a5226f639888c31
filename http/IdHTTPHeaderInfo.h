// The typed records behind an HTTP message: the fields common to requests and responses, the
// request and response fields, and the proxy settings. A message record turns its fields into
// header lines before a request is written and its header lines into fields after a response is
// read; header names, their order and the formats of their values are fixed here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/IdAuthentication.h"
#include "http/IdHeaderList.h"
#include "util/IdComponentModel.h"
#include "util/IdDateTime.h"

class TIdEntityHeaderInfo : public TPersistent {
 public:
  TIdEntityHeaderInfo();

  // Sets the defaults; CacheControl, Pragma, CustomHeaders and ContentLengthKnown keep their values.
  virtual void ResetFields();
  // Rebuilds HeaderLines from the fields, custom lines last.
  virtual void BuildHeaderLines();
  // Reads the fields from HeaderLines at this moment (an "Expires" in seconds counts from now). One
  // question to the system about its time zone serves both the moment and the dates.
  void ParseHeaderLines();
  // As ParseHeaderLines with ANow as the current local time. An informational header that cannot
  // be read never fails the parse: an "Expires" number that is not a time of day reads as ANow
  // (already expired).
  void ParseHeaderLinesAt(TDateTime ANow);

  // The length as a signed 32-bit number: -1 for none, and also for one beyond 2147483647.
  std::int32_t ContentLength() const;
  // The length that frames the body, up to 2^63 - 1; -1 for none.
  std::int64_t ContentLength64() const { return contentLength_; }
  // Also sets ContentLengthKnown to (AValue >= 0).
  void SetContentLength(std::int64_t AValue);

  std::string CacheControl;   // written only, never read from a message
  TIdHeaderList HeaderLines;  // all header lines of the message; folded at column 1024
  std::string Connection;
  std::string ContentEncoding;
  std::string ContentLanguage;
  std::uint32_t ContentRangeEnd = 0;
  std::uint32_t ContentRangeStart = 0;
  std::string ContentType;
  std::string ContentVersion;
  TIdHeaderList CustomHeaders;  // appended as they are after the built lines
  TDateTime Date = 0;           // 0: not set
  TDateTime Expires = 0;
  TDateTime LastModified = 0;
  std::string Pragma;
  bool ContentLengthKnown = false;  // true when ContentLength was last set to 0 or more

 protected:
  // Into another message record: the header lines and the content fields. Anything else is refused
  // with EConvertError "Cannot assign a %s to a %s".
  void CopyFieldsTo(TPersistent& ADest) const override;

  // The parse, with AZoneBias the system's answer about its zone (SystemTimeZoneBias). Without an
  // answer it raises as LocalOffsetFromUTC does, where the first date is read.
  virtual void ParseFieldsAt(TDateTime ANow, std::optional<std::int32_t> AZoneBias);

  // The first line of each header the entity parse reads, by the order of EntityHeaderNames (an
  // absent one holds none). Found in one pass over the lines, together with a derived record's own.
  using TEntityLines = std::array<TIdHeaderAt, 10>;
  // Notes line AIndex in VLines when AName (its name) is an entity header seen for the first time;
  // whether it is an entity header at all.
  static bool NoteEntityLine(TEntityLines& VLines, std::string_view AName, int AIndex);
  // The entity parse, reading each field from the line ALines names.
  void ParseEntityLines(const TEntityLines& ALines, TDateTime ANow, std::optional<std::int32_t> AZoneBias);

 private:
  std::int64_t contentLength_ = -1;  // -1: no length
};

class TIdRequestHeaderInfo : public TIdEntityHeaderInfo {
 public:
  TIdRequestHeaderInfo();

  void ResetFields() override;
  void BuildHeaderLines() override;
  // The texts BuildHeaderLines writes into lines as they are, in the order of their lines.
  std::array<const std::string*, 16> HeaderTexts() const;

  std::string Accept;
  std::string AcceptCharSet;
  std::string AcceptEncoding;
  std::string AcceptLanguage;
  std::string From;
  std::string Password;
  std::string Referer;
  std::string UserAgent;
  std::string Username;
  std::string Host;
  bool BasicAuthentication = false;
  std::string ProxyConnection;
  // Composes "Authorization". Made from Username and Password when BasicAuthentication is set and
  // none exists; it then keeps those credentials until someone drops it.
  std::unique_ptr<TIdAuthentication> Authenticator;

 protected:
  void ParseFieldsAt(TDateTime ANow, std::optional<std::int32_t> AZoneBias) override;
  // Into another request record only the client's own settings (no entity field, no Host); into any
  // other message record as an entity record.
  void CopyFieldsTo(TPersistent& ADest) const override;
};

// What a request record's header lines were last built from, and the lines it then held: whether
// a build now would leave the record's lines as they are.
class TIdRequestBuildKeep {
 public:
  // Whether a build of ARecord depends on nothing but what Take keeps: not when a date is set (its
  // text depends on the zone at the moment) or an authenticator composes a value (afresh each time).
  static bool Keepable(const TIdRequestHeaderInfo& ARecord);
  // Keepable, and ARecord's texts, numbers, custom lines, list settings and lines are those taken.
  bool Holds(const TIdRequestHeaderInfo& ARecord) const;
  // Keeps what a Keepable ARecord was built from and the lines it holds now.
  void Take(const TIdRequestHeaderInfo& ARecord);
  void Drop() { kept_ = false; }

 private:
  struct TNumbers {
    std::int64_t ContentLength = -1;
    std::uint32_t RangeStart = 0;
    std::uint32_t RangeEnd = 0;
    std::int32_t WrapColumn = 0;
    bool JoinContinuations = false;
    bool WrapLongValues = false;
    friend bool operator==(const TNumbers&, const TNumbers&) = default;
  };
  static TNumbers NumbersOf(const TIdRequestHeaderInfo& ARecord);

  bool kept_ = false;
  TNumbers numbers_;
  std::array<std::string, 16> texts_;
  std::string separator_;
  std::vector<std::string> customLines_;
  std::vector<std::string> lines_;
};

class TIdResponseHeaderInfo : public TIdEntityHeaderInfo {
 public:
  TIdResponseHeaderInfo();

  void ResetFields() override;

  std::string Location;
  std::string Server;
  std::string ProxyConnection;  // kept by ResetFields
  TIdHeaderList ProxyAuthenticate;
  TIdHeaderList WWWAuthenticate;

 protected:
  // A "Content-Range" whose start or end is not an unsigned 32-bit number is ignored.
  void ParseFieldsAt(TDateTime ANow, std::optional<std::int32_t> AZoneBias) override;
};

class TIdProxyConnectionInfo : public TPersistent {
 public:
  // Sets ProxyServer, ProxyUsername, ProxyPassword and ProxyPort; the Authenticator stays.
  void ResetFields();
  // Stores "Proxy-Authorization" in AHeaders, from the Authenticator or, with BasicAuthentication,
  // from one made of ProxyUsername and ProxyPassword.
  void AddProxyAuthorization(TIdHeaderList& AHeaders);

  std::int32_t ProxyPort() const { return proxyPort_; }
  // A different port drops the Authenticator.
  void SetProxyPort(std::int32_t AValue);
  const std::string& ProxyServer() const { return proxyServer_; }
  // A different name (letter case ignored) drops the Authenticator.
  void SetProxyServer(std::string AValue);

  std::unique_ptr<TIdAuthentication> Authenticator;
  std::string ProxyPassword;
  std::string ProxyUsername;
  bool BasicAuthentication = false;

 protected:
  // Into another proxy record; the Authenticator is not copied, and the destination's goes when
  // the server name differs.
  void CopyFieldsTo(TPersistent& ADest) const override;

 private:
  std::int32_t proxyPort_ = 0;
  std::string proxyServer_;
};
