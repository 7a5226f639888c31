// One HTTP exchange: the request and response records of the client and the engine that ties them
// together. The engine writes the request head, reads the response head and decides by the status
// what the request loop does next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/IdHTTPHeaderInfo.h"
#include "util/IdGlobal.h"
#include "util/IdStreams.h"

class TIdCustomHTTP;
class TIdURI;

enum TIdHTTPMethod : std::uint8_t { hmHead, hmGet, hmPost, hmOptions, hmTrace, hmPut, hmDelete, hmConnect };

enum TIdHTTPOption : std::uint8_t { hoInProcessAuth, hoKeepOrigProtocol, hoForceEncodeParams };
using TIdHTTPOptions = TIdSet<TIdHTTPOption>;

enum TIdHTTPProtocolVersion : std::uint8_t { pv1_0, pv1_1 };

// What a response leads to.
enum TIdResponseStep : std::uint8_t {
  rsFollow,           // send another exchange (a followed redirect, or a retry on a new connection)
  rsDone,             // the call ends normally
  rsUnresolved,       // a success whose body can no longer be read
  rsRetryAuthorized,  // resend to the call's own URL on the same connection with credentials
};

// The kind of connection one exchange uses.
enum TIdConnectionKind : std::uint8_t {
  ckDirect,    // plain, to the origin server
  ckTls,       // TLS, to the origin server
  ckProxy,     // plain, through an HTTP proxy; the request line carries the absolute URL
  ckTlsProxy,  // a CONNECT tunnel through an HTTP proxy, then TLS inside it
};

// The bound on the heads of one exchange (status lines, header and continuation lines, interim
// responses included), and on the number of interim responses.
inline constexpr std::int64_t MaxResponseHeadBytes = std::int64_t{1} << 20;
inline constexpr std::int32_t MaxResponseHeadLines = 10000;
inline constexpr std::int32_t MaxInterimResponses = 100;

// What a response is, by its status and whether it names a "Location".
enum TIdResponseKind : std::uint8_t {
  rkRedirect,            // a 3xx other than 304, or any status with a "Location"
  rkSuccess,             // a 2xx
  rkAuthorization,       // a 401
  rkProxyAuthorization,  // a 407
  rkRefused,             // anything else: 1xx, 304, other 4xx, 5xx, an unreadable status
};
TIdResponseKind ResponseKindOf(std::int32_t AStatus, bool AHasLocation);

// What happens to a response's body.
enum TIdBodyAction : std::uint8_t {
  baRead,   // into the caller's stream
  baDrain,  // read and dropped
  baNone,   // not read: the connection is gone
  baRaise,  // read as text into the status error that is raised
};

// Everything the step of one response depends on, gathered by the I/O code (which asks the hooks
// that apply to the kind) before the decision.
struct TIdStepFacts {
  TIdResponseKind Kind = rkRefused;
  bool HandleRedirects = false;
  bool RedirectsLeft = true;       // ExchangeCount is below RedirectMaximum
  bool RedirectConfirmed = false;  // ConfirmRedirect's answer
  bool Authorized = false;         // an attempt was left and TryAuthorize (TryProxyAuthorize) granted it
  bool InProcessAuth = false;      // hoInProcessAuth is set
  bool Connected = false;          // the connection is still open
};

struct TIdStepDecision {
  TIdResponseStep Step = rsUnresolved;
  TIdBodyAction Body = baNone;
};

// The step a response leads to and what becomes of its body; no I/O.
TIdStepDecision DecideResponseStep(const TIdStepFacts& AFacts);

// "1.0" and "1.1", as request and status lines write them.
std::string_view ProtocolVersionText(TIdHTTPProtocolVersion AVersion);
// The request-line word of AMethod, with its trailing space ("GET ").
std::string_view MethodWord(TIdHTTPMethod AMethod);
// Raises EIdException when AText holds a control byte other than TAB: CR or LF in a header value
// would start a header line (or a second request) that nobody wrote.
void CheckHeaderText(std::string_view AText);

// The size a chunk-size line announces: hexadecimal digits, then an ignored extension after ";"
// or after a blank. Raises EIdException "Invalid chunk size line: ..." (the line cut to 64 bytes)
// for anything else, and for a size beyond 2^63 - 1.
std::int64_t ParseChunkSizeLine(std::string_view ALine);

class TIdHTTPRequest : public TIdRequestHeaderInfo {
 public:
  explicit TIdHTTPRequest(TIdCustomHTTP& AClient) : Client(AClient) {}

  TIdCustomHTTP& Client;
  std::string TargetURL;  // the URL of the call, then the request-line target
  TIdHTTPMethod RequestMethod = hmGet;
  TStream* UploadStream = nullptr;  // the caller's; sent as the body of a POST or PUT
  TIdConnectionKind ConnectionKind = ckDirect;
};

class TIdHTTPResponse : public TIdResponseHeaderInfo {
 public:
  explicit TIdHTTPResponse(TIdCustomHTTP& AClient) : Client(AClient) {}

  TIdCustomHTTP& Client;
  std::int32_t StatusCode = 0;    // -1 when the status line holds no number
  std::string StatusLine;         // as received, without its line end
  bool KeepConnection = false;    // the answer of the last EvaluateKeepAlive
  TStream* BodyStream = nullptr;  // the caller's; none means the body is not read
  TIdHTTPProtocolVersion StatusVersion = pv1_0;

  // The number after the status line's first word; -1 when there is none. Stored in StatusCode.
  std::int32_t ParseStatusCode();
  // Whether the connection may stay open after this response: not when a "close" token is among
  // the "Connection" and "Proxy-Connection" values, and, when the client or the response speaks
  // HTTP/1.0, only with a "keep-alive" token there. Stored in KeepConnection.
  bool EvaluateKeepAlive();
  // A 3xx other than 304, or any status with a "Location".
  bool IsRedirect();
};

class TIdHTTPProtocol {
 public:
  explicit TIdHTTPProtocol(TIdCustomHTTP& AClient) : Client(AClient), ResponseInfo(AClient), RequestInfo(AClient) {}

  TIdCustomHTTP& Client;
  TIdHTTPResponse ResponseInfo;  // declared first so that the request record goes first
  TIdHTTPRequest RequestInfo;

  // Starts the bound on the heads of one exchange afresh.
  void BeginExchange();
  // Reads the final response head of the exchange: status line, header block and cookies, reading
  // past every interim 1xx response other than 101. More than MaxInterimResponses of them, or
  // heads beyond the bound, raise EIdException.
  void ReadResponseHead();
  // One line of a response head, counted against the bound of the exchange.
  std::string ReceiveHeadLine();
  // ReceiveHeadLine into VLine, whose memory is reused; after an exception VLine may hold anything.
  void ReceiveHeadLineInto(std::string& VLine);
  // No byte of a response has arrived in this exchange yet.
  bool NothingReceived() const;
  // Reads the header lines after the status line and parses them into ResponseInfo. A close by
  // the peer after the first header line ends the block quietly and closes the connection.
  void ReadHeaderBlock();
  // Decides by the status what comes next; reads or drops the body on the way, or raises
  // EIdHTTPProtocolException with the body read as text.
  TIdResponseStep DecideNextStep();
  // Writes the request line, the header lines and the blank line in one send. With AURI the
  // cookies for it are added.
  void WriteRequestHead(const TIdURI* AURI);
  // Raises EIdHTTPProtocolException for ResponseInfo after reading its body as text.
  [[noreturn]] void RaiseStatusError();
  // Reads the body into a scratch stream that is then discarded.
  void DrainBody();

 private:
  // Raises EIdException with AFormat filled with ALimit: the heads of the exchange are too large.
  [[noreturn]] void RaiseHeadTooLarge(std::string_view AFormat, std::int64_t ALimit);
  // DrainBody with a 4000 ms read time-out; whatever fails while draining is dropped.
  void DrainBodyQuietly();
  // False for a response that by its status or the request's method has no body. AKnownStatus,
  // when given, is the status code as read from the status line, which has not changed since.
  bool ResponseCarriesBody(std::optional<std::int32_t> AKnownStatus);
  // Client.ReadBody of ResponseInfo when the response carries a body.
  void ReadBodyIfAny(std::optional<std::int32_t> AKnownStatus = std::nullopt);
  // Whether the kept head is the one WriteRequestHead(AURI) would write now, the cookies aside:
  // made from the record's fields and lines as they are, for the same request line, the same
  // destination of the credentials and no proxy credentials.
  bool HeadKeptFor(const TIdURI* AURI) const;
  // Keeps the head just written for AURI with what it was made from, when nothing else went in.
  void KeepHead(const TIdURI* AURI, std::string ACookies);

  // What is left of the bound on the heads of the current exchange.
  std::int64_t headBytesLeft_ = MaxResponseHeadBytes;
  std::int32_t headLinesLeft_ = MaxResponseHeadLines;
  // Strings whose memory the next head's lines reuse: the lines of the header block before, and
  // the status line before the last one.
  std::vector<std::string> spareLines_;
  std::string statusScratch_;
  std::string head_;                       // the request head being written, kept for the next one
  std::vector<std::string> passedFields_;  // the request fields' texts as they last passed their check
  // What head_ was made from besides the record: the request line, where the credentials go, and
  // the "Cookie" value. Valid while keptRecord_ holds.
  struct TKeptHeadParts {
    std::string Target;
    std::string Cookies;
    TIdHTTPMethod Method = hmGet;
    TIdHTTPProtocolVersion Version = pv1_1;
    TIdConnectionKind Kind = ckDirect;
    bool ToOrigin = false;
    bool CredentialsApply = false;
  };
  TKeptHeadParts keptParts_;
  TIdRequestBuildKeep keptRecord_;
};
