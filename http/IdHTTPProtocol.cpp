#include "http/IdHTTPProtocol.h"

#include <array>

#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace {

// Read time-outs while a body is read for an error or dropped: a server that sends a short body
// and keeps the connection open must not hold the call for long.
constexpr std::int32_t StatusErrorReadTimeout = 2000;
constexpr std::int32_t DrainReadTimeout = 4000;

// Sets the connection's read time-out for a scope and restores it on every path.
class TReadTimeoutScope {
 public:
  TReadTimeoutScope(TIdTCPConnection& AConnection, std::int32_t ATimeout)
      : connection_(AConnection), saved_(AConnection.ReadTimeout) {
    connection_.ReadTimeout = ATimeout;
  }
  ~TReadTimeoutScope() { connection_.ReadTimeout = saved_; }
  TReadTimeoutScope(const TReadTimeoutScope&) = delete;
  TReadTimeoutScope& operator=(const TReadTimeoutScope&) = delete;

 private:
  TIdTCPConnection& connection_;
  std::int32_t saved_;
};

// Puts a scratch stream in the place of the caller's body stream for a scope.
class TBodyStreamSwap {
 public:
  TBodyStreamSwap(TIdHTTPResponse& AResponse, TStream& AScratch) : response_(AResponse), saved_(AResponse.BodyStream) {
    response_.BodyStream = &AScratch;
  }
  ~TBodyStreamSwap() { response_.BodyStream = saved_; }
  TBodyStreamSwap(const TBodyStreamSwap&) = delete;
  TBodyStreamSwap& operator=(const TBodyStreamSwap&) = delete;

 private:
  TIdHTTPResponse& response_;
  TStream* saved_;
};

// Bytes that may not travel raw in a request line: they would end the line early or split it.
bool IsTargetControl(unsigned char AByte) {
  return AByte < 0x21 || AByte == 0x7F;
}

// Every text the request record writes into a header line as it is. The header list splits a value
// at CR or LF into lines of their own, so they are checked before the lines are built.
void CheckRequestFields(const TIdHTTPRequest& ARequest) {
  const std::string* const fields[] = {
      &ARequest.Connection,     &ARequest.ContentVersion, &ARequest.ContentEncoding, &ARequest.ContentLanguage,
      &ARequest.ContentType,    &ARequest.CacheControl,   &ARequest.Pragma,          &ARequest.ProxyConnection,
      &ARequest.Host,           &ARequest.Accept,         &ARequest.AcceptCharSet,   &ARequest.AcceptEncoding,
      &ARequest.AcceptLanguage, &ARequest.From,           &ARequest.Referer,         &ARequest.UserAgent};
  for (const std::string* field : fields) CheckHeaderText(*field);
  for (const std::string& line : ARequest.CustomHeaders.Lines()) CheckHeaderText(line);
}

// The target with every byte that IsTargetControl names written as "%" and two hex digits.
std::string EncodeTarget(std::string_view ATarget) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(ATarget.size());
  for (const unsigned char c : ATarget) {
    if (!IsTargetControl(c)) {
      result += static_cast<char>(c);
      continue;
    }
    result += '%';
    result += hex[c >> 4];
    result += hex[c & 0x0F];
  }
  return result;
}

}  // namespace

void CheckHeaderText(std::string_view AText) {
  if (!IsHeaderText(AText)) throw EIdException(std::string(IdResourceStrings::RSHTTPHeaderControlCharacter));
}

std::string_view ProtocolVersionText(TIdHTTPProtocolVersion AVersion) {
  static constexpr std::array<std::string_view, 2> texts = {"1.0", "1.1"};
  return texts[AVersion];
}

std::string_view MethodWord(TIdHTTPMethod AMethod) {
  static constexpr std::array<std::string_view, 8> words = {"HEAD ",  "GET ", "POST ",   "OPTIONS ",
                                                            "TRACE ", "PUT ", "DELETE ", "CONNECT "};
  return words[AMethod];
}

std::int32_t TIdHTTPResponse::ParseStatusCode() {
  std::string rest = StatusLine;
  SplitOff(rest, " ");
  rest = Trim(rest);
  StatusCode = TryStrToInt(SplitOff(rest, " ", false)).value_or(-1);
  return StatusCode;
}

bool TIdHTTPResponse::EvaluateKeepAlive() {
  // Positions 6 to 8 of "HTTP/1.1 200 OK" hold the version.
  const std::string_view version = std::string_view(StatusLine).substr(std::min<std::size_t>(5, StatusLine.size()), 3);
  if (SameText(version, "1.0")) {
    StatusVersion = pv1_0;
  } else if (SameText(version, "1.1")) {
    StatusVersion = pv1_1;
  }
  Client.DetectDisconnect(false, false);
  KeepConnection = Client.IsConnected();
  if (!KeepConnection) return false;
  const std::string connection = Trim(Connection);
  const std::string proxyConnection = Trim(ProxyConnection);
  if (Client.ProtocolVersion == pv1_0) {
    KeepConnection = SameText(connection, "KEEP-ALIVE") || SameText(proxyConnection, "KEEP-ALIVE");
  } else {
    KeepConnection = !SameText(connection, "CLOSE") && !SameText(proxyConnection, "CLOSE");
  }
  return KeepConnection;
}

bool TIdHTTPResponse::IsRedirect() {
  const std::int32_t status = ParseStatusCode();
  return (status / 100 == 3 && status != 304) || !Location.empty();
}

void TIdHTTPProtocol::ReadHeaderBlock() {
  TIdHeaderList& lines = ResponseInfo.HeaderLines;
  lines.Clear();
  std::string line = Client.ReceiveLine();
  try {
    while (!line.empty()) {
      lines.Add(std::move(line));
      line = Client.ReceiveLine();
    }
  } catch (const EIdConnClosedGracefully&) {
    Client.CloseConnection();
  }
  ResponseInfo.ParseHeaderLines();
}

TIdResponseStep TIdHTTPProtocol::DecideNextStep() {
  const std::int32_t status = ResponseInfo.ParseStatusCode();
  if (ResponseInfo.IsRedirect()) {
    std::string location = ResponseInfo.Location;
    TIdHTTPMethod method = RequestInfo.RequestMethod;
    const bool follow = Client.HandleRedirects && Client.ExchangeCount < Client.RedirectMaximum;
    if (!Client.ConfirmRedirect(location, method, Client.ExchangeCount)) RaiseStatusError();
    if (follow) {
      RequestInfo.TargetURL = std::move(location);
      RequestInfo.RequestMethod = method;
    } else {
      ResponseInfo.Location = std::move(location);
    }
    if (Client.IsConnected()) DrainBodyQuietly();
    return follow ? rsFollow : rsDone;
  }

  TIdResponseStep step = rsUnresolved;
  bool retryInProcess = false;
  if (status / 100 != 2) {
    step = rsFollow;
    if (status == 401) {
      if (Client.AuthAttempts >= Client.AuthRetries || !Client.TryAuthorize(RequestInfo, ResponseInfo)) {
        if (RequestInfo.Authenticator) RequestInfo.Authenticator->ResetSteps();
        RaiseStatusError();
      }
    } else if (status == 407) {
      if (Client.ProxyAuthAttempts >= Client.AuthRetries || !Client.TryProxyAuthorize(RequestInfo, ResponseInfo)) {
        if (Client.ProxyParams.Authenticator) Client.ProxyParams.Authenticator->ResetSteps();
        RaiseStatusError();
      }
    } else {
      RaiseStatusError();
    }
    retryInProcess = Client.HTTPOptions.Contains(hoInProcessAuth);
  }
  if (!Client.IsConnected()) return step;
  if (retryInProcess) {
    DrainBodyQuietly();
    return rsRetryAuthorized;
  }
  ReadBodyIfAny();
  return rsDone;
}

void TIdHTTPProtocol::RaiseStatusError() {
  TStringStream text;
  {
    TReadTimeoutScope timeout(Client, StatusErrorReadTimeout);
    TBodyStreamSwap swap(ResponseInfo, text);
    ReadBodyIfAny();
  }
  throw EIdHTTPProtocolException::CreateWithBody(ResponseInfo.ParseStatusCode(), ResponseInfo.StatusLine,
                                                 text.TakeBytes());
}

void TIdHTTPProtocol::DrainBody() {
  TStringStream scratch;
  TBodyStreamSwap swap(ResponseInfo, scratch);
  ReadBodyIfAny();
}

void TIdHTTPProtocol::DrainBodyQuietly() {
  TReadTimeoutScope timeout(Client, DrainReadTimeout);
  try {
    DrainBody();
  } catch (const Exception&) {
    // The outcome is already decided; a body that cannot be dropped changes nothing about it. Its
    // unread rest would be taken for the next response, though: the connection goes.
    Client.CloseConnection();
  }
}

bool TIdHTTPProtocol::ResponseCarriesBody() {
  // A response to HEAD, and a 1xx, 204 or 304, ends with its header block whatever its
  // "Content-Length" says; reading on would wait for bytes that never come.
  if (RequestInfo.RequestMethod == hmHead) return false;
  const std::int32_t status = ResponseInfo.ParseStatusCode();
  return status / 100 != 1 && status != 204 && status != 304;
}

void TIdHTTPProtocol::ReadBodyIfAny() {
  if (ResponseCarriesBody()) Client.ReadBody(ResponseInfo);
}

void TIdHTTPProtocol::WriteRequestHead(const TIdURI* AURI) {
  TIdHeaderList& lines = RequestInfo.HeaderLines;
  CheckRequestFields(RequestInfo);
  RequestInfo.BuildHeaderLines();
  // The proxy's credentials go only to the proxy: with a plain request through it, or with the
  // CONNECT request (no URI). Inside a tunnel, or without a proxy, the request reaches the origin.
  if (AURI == nullptr || RequestInfo.ConnectionKind == ckProxy) Client.ProxyParams.AddProxyAuthorization(lines);
  if (AURI) {
    Client.AttachCookies(*AURI, RequestInfo);
    // Credentials go only to the host and port they were given for, not to a redirect's target.
    if (!Client.AuthorizationAppliesTo(*AURI)) lines.StoreValue("Authorization", "");
  }
  // Folding is obsolete in requests: a continuation line a program added goes out joined to its header.
  const std::vector<std::string> unfolded = lines.UnfoldedLines();
  for (const std::string& line : unfolded) CheckHeaderText(line);
  const std::string requestLine = std::string(MethodWord(RequestInfo.RequestMethod)) +
                                  EncodeTarget(RequestInfo.TargetURL) + " HTTP/" +
                                  std::string(ProtocolVersionText(Client.ProtocolVersion));
  Client.BeginSendBatch(-1);
  try {
    Client.SendLine(requestLine);
    for (const std::string& line : unfolded) Client.SendLine(line);
    Client.SendLine("");
  } catch (...) {
    Client.DiscardSendBatch();
    Client.EndSendBatch();
    throw;
  }
  Client.EndSendBatch();
}
