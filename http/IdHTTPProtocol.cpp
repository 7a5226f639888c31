#include "http/IdHTTPProtocol.h"

#include <algorithm>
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
// The most of an error status's body that its exception keeps: as much as a head may hold.
constexpr std::int64_t MaxErrorBodyBytes = MaxResponseHeadBytes;

// The body of an error status, kept up to MaxErrorBodyBytes: a write past them keeps what fits and
// fails, which ends the read (a peer may send an endless body behind a 404), and the connection goes.
class TErrorBodyStream : public TStringStream {
 public:
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    const std::int64_t room = std::max<std::int64_t>(0, MaxErrorBodyBytes - Position());
    if (ACount <= room) return TStringStream::Write(ABuffer, ACount);
    TStringStream::Write(ABuffer, room);
    throw EIdException("The body of an error status is longer than it is kept");
  }
};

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
// at CR or LF into lines of their own, so they are checked before the lines are built. VPassed holds
// each field's text as it last passed: a field that holds the same text again passes without a look
// at its bytes, so the fields of a run of requests are looked at once.
void CheckRequestFields(const TIdHTTPRequest& ARequest, std::vector<std::string>& VPassed) {
  const auto fields = ARequest.HeaderTexts();
  VPassed.resize(std::size(fields));
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const std::string& field = *fields[i];
    if (field.empty() || field == VPassed[i]) continue;
    CheckHeaderText(field);
    VPassed[i] = field;
  }
  for (const std::string& line : ARequest.CustomHeaders.Lines()) CheckHeaderText(line);
}

// Appends ATarget with every byte that IsTargetControl names written as "%" and two hex digits.
void AppendEncodedTarget(std::string& VHead, std::string_view ATarget) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::size_t plain = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < ATarget.size(); ++i) {
    const auto c = static_cast<unsigned char>(ATarget[i]);
    if (!IsTargetControl(c)) continue;
    VHead.append(ATarget.substr(plain, i - plain));
    const char escape[] = {'%', hex[c >> 4], hex[c & 0x0F]};
    VHead.append(escape, sizeof escape);
    plain = i + 1;
  }
  VHead.append(ATarget.substr(plain));
}

// Whether every line of ARequest's header lines is one "name: value" line of a text already
// checked or made here (a number, a date), apart from the credentials' lines: so it is when the
// list neither folds nor uses another separator and no custom line went in.
bool HoldsOnlyBuiltLines(const TIdHTTPRequest& ARequest) {
  const TIdHeaderList& lines = ARequest.HeaderLines;
  return ARequest.CustomHeaders.Count() == 0 && !lines.WrapLongValues && lines.NameSeparator == ": ";
}

// The lines whose value an authentication scheme composed: nothing has checked their text yet.
bool IsCredentialLine(std::string_view ALine) {
  if (ALine.empty() || (ALine.front() != 'A' && ALine.front() != 'P')) return false;
  return ALine.starts_with("Authorization: ") || ALine.starts_with("Proxy-Authorization: ");
}

// Appends the non-empty header lines to VHead, each continuation line joined to the line above it
// by one space (folding is obsolete in requests: a continuation line a program added goes out
// joined to its header), each line ended by CR LF. AChecked says which lines need no check for
// control bytes; every other joined line is checked before it is ended.
template <class Checked>
void AppendUnfoldedLines(std::string& VHead, const TIdHeaderList& ALines, Checked&& AChecked) {
  std::size_t start = std::string::npos;  // where the open line begins in VHead
  bool check = false;
  const auto endLine = [&] {
    if (start == std::string::npos) return;
    if (check) CheckHeaderText(std::string_view(VHead).substr(start));
    VHead.append("\r\n");
  };
  for (const std::string& line : ALines.Lines()) {
    if (line.empty()) continue;
    if (IsContinuationLine(line) && start != std::string::npos) {
      while (VHead.size() > start && static_cast<unsigned char>(VHead.back()) <= ' ') VHead.pop_back();
      VHead += ' ';
      VHead.append(TrimView(line));
      check = check || !AChecked(line);
      continue;
    }
    endLine();
    start = VHead.size();
    VHead.append(line);
    check = !AChecked(line);
  }
  endLine();
}

// The tokens of the comma-separated lists "Connection" and "Proxy-Connection" that decide whether a
// connection stays open; letter case is ignored.
struct TConnectionTokens {
  bool Close = false;
  bool KeepAlive = false;
};

void NoteConnectionTokens(std::string_view AValue, TConnectionTokens& VTokens) {
  ForEachListItem(AValue, [&](std::string_view AToken) {
    if (SameText(AToken, "close")) {
      VTokens.Close = true;
    } else if (SameText(AToken, "keep-alive")) {
      VTokens.KeepAlive = true;
    }
  });
}

bool IsInterim(std::int32_t AStatus) {
  return AStatus / 100 == 1 && AStatus != 101;
}

}  // namespace

TIdResponseKind ResponseKindOf(std::int32_t AStatus, bool AHasLocation) {
  if ((AStatus / 100 == 3 && AStatus != 304) || AHasLocation) return rkRedirect;
  if (AStatus / 100 == 2) return rkSuccess;
  if (AStatus == 401) return rkAuthorization;
  if (AStatus == 407) return rkProxyAuthorization;
  return rkRefused;
}

TIdStepDecision DecideResponseStep(const TIdStepFacts& AFacts) {
  const TIdBodyAction drop = AFacts.Connected ? baDrain : baNone;
  switch (AFacts.Kind) {
    case rkRedirect:
      // Reaching the limit is a failure, whatever the handler answered: a loop never ends as a
      // success with an empty page.
      if (!AFacts.RedirectConfirmed || (AFacts.HandleRedirects && !AFacts.RedirectsLeft)) return {rsDone, baRaise};
      return {AFacts.HandleRedirects ? rsFollow : rsDone, drop};
    case rkSuccess:
      return AFacts.Connected ? TIdStepDecision{rsDone, baRead} : TIdStepDecision{rsUnresolved, baNone};
    case rkAuthorization:
    case rkProxyAuthorization:
      if (!AFacts.Authorized) return {rsDone, baRaise};
      if (!AFacts.Connected) return {rsFollow, baNone};
      return AFacts.InProcessAuth ? TIdStepDecision{rsRetryAuthorized, baDrain} : TIdStepDecision{rsDone, baRead};
    case rkRefused:
      break;
  }
  return {rsDone, baRaise};
}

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

namespace {

// The status number of the usual line "HTTP/1.1 200 OK" (or "HTTP/1.1 200"): an ASCII word of eight
// bytes, one space, three digits and a space or the end. -1 for any other line, which the general
// reading takes, and which gives the same number for these.
std::int32_t UsualStatusNumber(std::string_view ALine) {
  if (ALine.size() < 12 || ALine[8] != ' ' || (ALine.size() > 12 && ALine[12] != ' ')) return -1;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto c = static_cast<unsigned char>(ALine[i]);
    if (c <= ' ' || c >= 0x80) return -1;  // a blank, or a byte that may start a double-byte character
  }
  std::int32_t number = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (ALine[i] < '0' || ALine[i] > '9') return -1;
    number = number * 10 + (ALine[i] - '0');
  }
  return number;
}

}  // namespace

std::int32_t TIdHTTPResponse::ParseStatusCode() {
  StatusCode = UsualStatusNumber(StatusLine);
  if (StatusCode >= 0) return StatusCode;
  // The first word goes with its space (the whole line without one), then the number is the text
  // before the next space of the trimmed rest.
  std::string_view rest = StatusLine;
  const std::size_t space = TextPos(" ", rest);
  rest = TrimView(space == 0 ? std::string_view() : rest.substr(space));
  const std::size_t end = TextPos(" ", rest);
  StatusCode = TryStrToInt(end == 0 ? rest : rest.substr(0, end - 1)).value_or(-1);
  return StatusCode;
}

bool TIdHTTPResponse::EvaluateKeepAlive() {
  // Positions 6 to 8 of "HTTP/1.1 200 OK" hold the version.
  const std::string_view version = std::string_view(StatusLine).substr(std::min<std::size_t>(5, StatusLine.size()), 3);
  // Neither text holds a letter, so comparing without regard to case is comparing bytes.
  const bool response1_0 = version == "1.0";
  if (response1_0) {
    StatusVersion = pv1_0;
  } else if (version == "1.1") {
    StatusVersion = pv1_1;
  }
  Client.DetectDisconnect(false, false);
  KeepConnection = Client.IsConnected();
  if (!KeepConnection) return false;
  TConnectionTokens tokens;
  NoteConnectionTokens(Connection, tokens);
  NoteConnectionTokens(ProxyConnection, tokens);
  // HTTP/1.0 closes after each response unless both sides say otherwise; HTTP/1.1 keeps it open.
  KeepConnection = !tokens.Close && (tokens.KeepAlive || (Client.ProtocolVersion == pv1_1 && !response1_0));
  return KeepConnection;
}

bool TIdHTTPResponse::IsRedirect() {
  return ResponseKindOf(ParseStatusCode(), !Location.empty()) == rkRedirect;
}

void TIdHTTPProtocol::BeginExchange() {
  headBytesLeft_ = MaxResponseHeadBytes;
  headLinesLeft_ = MaxResponseHeadLines;
}

void TIdHTTPProtocol::ReadResponseHead() {
  for (std::int32_t interim = 0;; ++interim) {
    if (interim > MaxInterimResponses) {
      throw EIdException(Format(IdResourceStrings::RSHTTPTooManyInterimResponses, {MaxInterimResponses}));
    }
    // Read aside and swapped in, so that a failed read leaves the record's status line as it was.
    ReceiveHeadLineInto(statusScratch_);
    ResponseInfo.StatusLine.swap(statusScratch_);
    ReadHeaderBlock();
    Client.StoreCookies(RequestInfo, ResponseInfo);
    // 100 Continue, 102 Processing, 103 Early Hints and the like precede the answer of the same
    // exchange; 101 ends the exchange and is judged as a final response.
    if (!IsInterim(ResponseInfo.ParseStatusCode())) return;
  }
}

std::string TIdHTTPProtocol::ReceiveHeadLine() {
  std::string line;
  ReceiveHeadLineInto(line);
  return line;
}

void TIdHTTPProtocol::ReceiveHeadLineInto(std::string& VLine) {
  // The tighter of the connection's line limit and what is left of the bound decides how much of
  // a line may be queued, so memory stays bounded while an endless head arrives.
  const std::int32_t lineLimit = Client.MaxLineLength;
  // A line's limit counts a CR before its LF; the bound does not, so it gets one byte more.
  const bool boundDecides = lineLimit <= 0 || headBytesLeft_ < lineLimit;
  const auto limit = static_cast<std::int32_t>(boundDecides ? headBytesLeft_ + 1 : lineLimit);
  try {
    Client.ReceiveLineInto(VLine, "\n", DefaultWait, limit);
  } catch (const EIdReadLnMaxLineLengthExceeded&) {
    if (boundDecides) RaiseHeadTooLarge(IdResourceStrings::RSHTTPHeaderBlockTooLarge, MaxResponseHeadBytes);
    throw;
  }
  if ((boundDecides && Client.LineWasSplit()) || static_cast<std::int64_t>(VLine.size()) > headBytesLeft_) {
    RaiseHeadTooLarge(IdResourceStrings::RSHTTPHeaderBlockTooLarge, MaxResponseHeadBytes);
  }
  if (VLine.empty()) return;
  if (headLinesLeft_ == 0) RaiseHeadTooLarge(IdResourceStrings::RSHTTPHeaderBlockTooManyLines, MaxResponseHeadLines);
  headBytesLeft_ -= static_cast<std::int64_t>(VLine.size());
  --headLinesLeft_;
}

bool TIdHTTPProtocol::NothingReceived() const {
  return headBytesLeft_ == MaxResponseHeadBytes && headLinesLeft_ == MaxResponseHeadLines &&
         Client.InputQueue().Size() == 0;
}

void TIdHTTPProtocol::RaiseHeadTooLarge(std::string_view AFormat, std::int64_t ALimit) {
  throw EIdException(Format(AFormat, {ALimit}));
}

void TIdHTTPProtocol::ReadHeaderBlock() {
  TIdHeaderList& lines = ResponseInfo.HeaderLines;
  // Each line is read into the memory of the line at its place in the block before.
  lines.ClearInto(spareLines_);
  std::size_t next = 0;
  const auto readLine = [&]() -> std::string& {
    if (next == spareLines_.size()) spareLines_.emplace_back();
    std::string& line = spareLines_[next++];
    ReceiveHeadLineInto(line);
    return line;
  };
  std::string* line = &readLine();
  try {
    while (!line->empty()) {
      lines.Add(std::move(*line));
      line = &readLine();
    }
  } catch (const EIdConnClosedGracefully&) {
    Client.CloseConnection();
  }
  ResponseInfo.ParseHeaderLines();
}

TIdResponseStep TIdHTTPProtocol::DecideNextStep() {
  TIdStepFacts facts;
  const std::int32_t status = ResponseInfo.ParseStatusCode();
  facts.Kind = ResponseKindOf(status, !ResponseInfo.Location.empty());
  facts.HandleRedirects = Client.HandleRedirects;
  facts.RedirectsLeft = Client.ExchangeCount < Client.RedirectMaximum;
  facts.InProcessAuth = Client.HTTPOptions.Contains(hoInProcessAuth);
  std::string location = ResponseInfo.Location;
  TIdHTTPMethod method = RequestInfo.RequestMethod;
  TIdAuthentication* scheme = nullptr;  // the scheme that starts its steps again when refused
  switch (facts.Kind) {
    case rkRedirect:
      facts.RedirectConfirmed = Client.ConfirmRedirect(location, method, Client.ExchangeCount);
      break;
    case rkAuthorization:
      facts.Authorized = Client.AuthAttempts < Client.AuthRetries && Client.TryAuthorize(RequestInfo, ResponseInfo);
      scheme = RequestInfo.Authenticator.get();
      break;
    case rkProxyAuthorization:
      facts.Authorized =
          Client.ProxyAuthAttempts < Client.AuthRetries && Client.TryProxyAuthorize(RequestInfo, ResponseInfo);
      scheme = Client.ProxyParams.Authenticator.get();
      break;
    case rkSuccess:
    case rkRefused:
      break;
  }
  facts.Connected = Client.IsConnected();
  const TIdStepDecision decision = DecideResponseStep(facts);
  if (decision.Body == baRaise) {
    if (scheme) scheme->ResetSteps();
    RaiseStatusError();
  }
  if (facts.Kind == rkRedirect) {
    if (decision.Step == rsFollow) {
      RequestInfo.TargetURL = std::move(location);
      RequestInfo.RequestMethod = method;
    } else {
      ResponseInfo.Location = std::move(location);
    }
  }
  if (decision.Body == baDrain) DrainBodyQuietly();
  // Only the hooks of a redirect or a challenge can have changed the status line since it was read.
  const bool hooked = facts.Kind != rkSuccess && facts.Kind != rkRefused;
  if (decision.Body == baRead) ReadBodyIfAny(hooked ? std::nullopt : std::optional<std::int32_t>(status));
  return decision.Step;
}

void TIdHTTPProtocol::RaiseStatusError() {
  TErrorBodyStream text;
  const std::int32_t status = ResponseInfo.ParseStatusCode();
  if (status < 0) {
    // No status line: nothing says how the answer is framed, so none of it is read.
    Client.CloseConnection();
  } else {
    TReadTimeoutScope timeout(Client, StatusErrorReadTimeout);
    TBodyStreamSwap swap(ResponseInfo, text);
    try {
      ReadBodyIfAny();
    } catch (const Exception&) {
      // The status is the failure; a body cut short or stalled only says less. Its unread rest
      // would be taken for the next response: the connection goes.
      Client.CloseConnection();
    }
  }
  throw EIdHTTPProtocolException::CreateWithBody(status, ResponseInfo.StatusLine, text.TakeBytes());
}

void TIdHTTPProtocol::DrainBody() {
  // The dropped body is counted, not kept: a redirect may carry gigabytes behind it.
  TDiscardStream scratch;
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

bool TIdHTTPProtocol::ResponseCarriesBody(std::optional<std::int32_t> AKnownStatus) {
  // A response to HEAD, and a 1xx, 204 or 304, ends with its header block whatever its
  // "Content-Length" says; reading on would wait for bytes that never come.
  if (RequestInfo.RequestMethod == hmHead) return false;
  const std::int32_t status = AKnownStatus ? *AKnownStatus : ResponseInfo.ParseStatusCode();
  return status / 100 != 1 && status != 204 && status != 304;
}

void TIdHTTPProtocol::ReadBodyIfAny(std::optional<std::int32_t> AKnownStatus) {
  if (ResponseCarriesBody(AKnownStatus)) Client.ReadBody(ResponseInfo);
}

bool TIdHTTPProtocol::HeadKeptFor(const TIdURI* AURI) const {
  const TIdProxyConnectionInfo& proxy = Client.ProxyParams;
  return !proxy.Authenticator && !proxy.BasicAuthentication && keptRecord_.Holds(RequestInfo) &&
         RequestInfo.TargetURL == keptParts_.Target && RequestInfo.RequestMethod == keptParts_.Method &&
         Client.ProtocolVersion == keptParts_.Version && RequestInfo.ConnectionKind == keptParts_.Kind &&
         (AURI != nullptr) == keptParts_.ToOrigin &&
         (AURI == nullptr || Client.AuthorizationAppliesTo(*AURI)) == keptParts_.CredentialsApply;
}

void TIdHTTPProtocol::KeepHead(const TIdURI* AURI, std::string ACookies) {
  const TIdProxyConnectionInfo& proxy = Client.ProxyParams;
  if (proxy.Authenticator || proxy.BasicAuthentication || !TIdRequestBuildKeep::Keepable(RequestInfo)) return;
  keptParts_ = {RequestInfo.TargetURL,
                std::move(ACookies),
                RequestInfo.RequestMethod,
                Client.ProtocolVersion,
                RequestInfo.ConnectionKind,
                AURI != nullptr,
                AURI == nullptr || Client.AuthorizationAppliesTo(*AURI)};
  keptRecord_.Take(RequestInfo);
}

void TIdHTTPProtocol::WriteRequestHead(const TIdURI* AURI) {
  // A head made from what the kept one was made from goes out as it is. The cookies are asked for
  // where the build asks for them; another value than the kept head's leads to the build.
  std::optional<std::string> cookies;
  if (HeadKeptFor(AURI)) {
    cookies = AURI ? Client.CookieHeaderFor(*AURI) : std::string();
    if (*cookies == keptParts_.Cookies) {
      Client.SendText(head_);
      return;
    }
  }
  keptRecord_.Drop();
  TIdHeaderList& lines = RequestInfo.HeaderLines;
  CheckRequestFields(RequestInfo, passedFields_);
  RequestInfo.BuildHeaderLines();
  // The proxy's credentials go only to the proxy: with a plain request through it, or with the
  // CONNECT request (no URI). Inside a tunnel, or without a proxy, the request reaches the origin.
  if (AURI == nullptr || RequestInfo.ConnectionKind == ckProxy) Client.ProxyParams.AddProxyAuthorization(lines);
  if (AURI) {
    if (!cookies) cookies = Client.CookieHeaderFor(*AURI);
    Client.AttachCookies(*cookies, RequestInfo);
    // Credentials go only to the host and port they were given for, not to a redirect's target.
    if (!Client.AuthorizationAppliesTo(*AURI)) lines.StoreValue("Authorization", "");
  }
  // The whole head goes out in one send: one system call, and one block for an intercept. The
  // buffer stays with the engine, so a head of the usual size costs no allocation.
  head_.clear();
  head_.append(MethodWord(RequestInfo.RequestMethod));
  AppendEncodedTarget(head_, RequestInfo.TargetURL);
  head_.append(" HTTP/").append(ProtocolVersionText(Client.ProtocolVersion)).append("\r\n");
  // The fields, the custom lines and the cookie value were checked before they went in; only
  // what an authentication scheme composed, and any line of a list built otherwise, is checked here.
  if (HoldsOnlyBuiltLines(RequestInfo)) {
    AppendUnfoldedLines(head_, lines, [](std::string_view ALine) { return !IsCredentialLine(ALine); });
  } else {
    AppendUnfoldedLines(head_, lines, [](std::string_view) { return false; });
  }
  head_.append("\r\n");
  KeepHead(AURI, cookies.value_or(std::string()));
  Client.SendText(head_);
}
