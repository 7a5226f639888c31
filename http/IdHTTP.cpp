#include "http/IdHTTP.h"

#include <algorithm>

#include "connection/IdSSLIOHandlerSocket.h"
#include "http/IdAuthenticationManager.h"
#include "http/IdCookieManager.h"
#include "http/IdHTTPAddress.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdSysUtils.h"

namespace {

// The first challenge line whose scheme (its text up to the first space) is registered.
std::optional<TIdAuthenticationClass> FirstRegisteredScheme(const TIdHeaderList& AChallenges) {
  for (const std::string& line : AChallenges.Lines()) {
    std::string rest = line;
    if (auto found = FindAuthScheme(SplitOff(rest, " "))) return found;
  }
  return std::nullopt;
}

// Steps through an authentication scheme: while it lacks credentials AAskProgram is asked for them
// (false: the program supplied none). True when the request may be sent again.
template <class AskProgram>
bool StepThrough(TIdAuthentication& AAuthenticator, AskProgram&& AAskProgram) {
  for (;;) {
    switch (AAuthenticator.DecideNext()) {
      case asAskProgram:
        if (!AAskProgram()) return false;
        break;
      case asSendRequest:
        return true;
      case asGiveUp:
        return false;
    }
  }
}

}  // namespace

TIdCustomHTTP::TIdCustomHTTP(TComponent* AOwner) : TIdTCPClient(AOwner) {
  AssignPort(80);
  ProxyParams.ResetFields();
}

TIdCustomHTTP::~TIdCustomHTTP() = default;

void TIdCustomHTTP::AssignHost(const std::string& AValue) {
  TIdTCPClient::AssignHost(AValue);
  CurrentURI.HostName = AValue;
}

void TIdCustomHTTP::AssignPort(std::int32_t AValue) {
  TIdTCPClient::AssignPort(AValue);
  CurrentURI.PortText = std::to_string(AValue);
}

void TIdCustomHTTP::SetCookieManager(TIdCookieManager* AValue) {
  if (cookieManager_ && cookieManager_ != ownedCookieManager_.get()) RemoveFreeNotification(cookieManager_);
  // Destroying the own manager clears cookieManager_ through the removal notice.
  if (ownedCookieManager_.get() != AValue) ownedCookieManager_.reset();
  cookieManager_ = AValue;
  if (AValue) FreeNotification(AValue);
}

void TIdCustomHTTP::SetAuthenticationStore(TIdAuthenticationStore* AValue) {
  if (authenticationStore_) RemoveFreeNotification(authenticationStore_);
  authenticationStore_ = AValue;
  if (AValue) FreeNotification(AValue);
}

std::unique_ptr<TIdIOHandlerSocket> TIdCustomHTTP::MakeIOHandler() {
  // Always a TLS handler, passing bytes through for plain exchanges: the library is loaded only at
  // the first handshake, and a kept plain connection to a proxy can become a tunnel.
  auto handler = std::make_unique<TIdSSLIOHandlerSocket>(this);
  handler->OnStatus = OnStatus;
  handler->UseNagle = false;
  PrepareTls(*handler, wantedEndpoint_.Kind);
  // The trusted certificates are read once for all the connections the client makes itself.
  if (ownTlsContext_) handler->SetContext(ownTlsContext_);
  handler->OnHandshakeDone = [this](TIdSSLIOHandlerSocket& AHandler) { ownTlsContext_ = AHandler.Context(); };
  return handler;
}

void TIdCustomHTTP::PrepareTls(TIdSSLIOHandlerSocket& AHandler, TIdConnectionKind AKind) {
  AHandler.TlsBypass = AKind != ckTls;  // a tunnel is made in the clear first
  // The name checked is the origin's, also through a proxy: a proxy with a valid certificate of its
  // own must not be able to read the pages.
  AHandler.TlsHostName = AKind == ckTls || AKind == ckTlsProxy ? CurrentURI.HostName : std::string();
}

void TIdCustomHTTP::RemovalNotice(TComponent& AComponent) {
  TIdTCPClient::RemovalNotice(AComponent);
  if (&AComponent == cookieManager_) cookieManager_ = nullptr;
  if (&AComponent == authenticationStore_) authenticationStore_ = nullptr;
}

void TIdCustomHTTP::NotifyDisconnected() {
  liveEndpoint_.reset();
  TIdTCPClient::NotifyDisconnected();
  std::unique_ptr<TIdAuthentication>& authenticator = Request().Authenticator;
  if (authenticator && authenticator->StepCount() == authenticator->StepIndex) {
    if (authenticationStore_) authenticationStore_->RememberAuthentication(*authenticator, CurrentURI);
    authenticator.reset();
  }
  if (ProxyParams.Authenticator) ProxyParams.Authenticator->ResetSteps();
}

bool TIdCustomHTTP::ConfirmRedirect(std::string& VLocation, TIdHTTPMethod& VMethod, std::int32_t ARedirectCount) {
  bool handled = HandleRedirects;
  if (OnRedirect) {
    std::int32_t numRedirect = ARedirectCount;  // a change by the handler is not used
    OnRedirect(*this, VLocation, numRedirect, handled, VMethod);
  }
  return handled;
}

bool TIdCustomHTTP::TryAuthorize(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse) {
  ++AuthAttempts;
  if (!ARequest.Authenticator) {
    std::optional<TIdAuthenticationClass> scheme = FirstRegisteredScheme(AResponse.WWWAuthenticate);
    if (!scheme) return false;
    if (OnSelectAuthorization) OnSelectAuthorization(*this, *scheme, AResponse.WWWAuthenticate);
    ARequest.Authenticator = scheme->Create();
  }
  if (!OnAuthorization) return false;
  TIdAuthentication& authenticator = *ARequest.Authenticator;
  authenticator.SetLoginName(ARequest.Username);
  authenticator.SetLoginPassword(ARequest.Password);
  authenticator.Parameters.StoreValue("Authorization", authenticator.ComposeAuthorization());
  authenticator.AssignChallenges(AResponse.WWWAuthenticate);
  const bool granted = StepThrough(authenticator, [&] {
    authenticator.SetLoginName(ARequest.Username);
    authenticator.SetLoginPassword(ARequest.Password);
    bool handled = false;
    OnAuthorization(*this, authenticator, handled);
    if (!handled) return false;
    ARequest.BasicAuthentication = true;
    ARequest.Username = authenticator.LoginName();
    ARequest.Password = authenticator.LoginPassword();
    return true;
  });
  // The program answered this server's challenge: its credentials now belong to it.
  if (granted) {
    AssignOrigin(authorizationOrigin_, CurrentURI.Scheme, CurrentURI.HostName, CurrentURI.PortText);
    authorizationOriginSet_ = true;
  }
  return granted;
}

bool TIdCustomHTTP::TryProxyAuthorize(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse) {
  (void)ARequest;
  ++ProxyAuthAttempts;
  if (!ProxyParams.Authenticator) {
    std::optional<TIdAuthenticationClass> scheme = FirstRegisteredScheme(AResponse.ProxyAuthenticate);
    if (!scheme) return false;
    if (OnSelectProxyAuthorization) OnSelectProxyAuthorization(*this, *scheme, AResponse.ProxyAuthenticate);
    ProxyParams.Authenticator = scheme->Create();
  }
  TIdAuthentication& authenticator = *ProxyParams.Authenticator;
  const bool handled = static_cast<bool>(OnProxyAuthorization);
  if (AResponse.ParseStatusCode() == 407) {
    ProxyParams.ProxyPassword.clear();
    authenticator.ResetSteps();
  }
  if (!handled) return false;
  authenticator.SetLoginName(ProxyParams.ProxyUsername);
  authenticator.SetLoginPassword(ProxyParams.ProxyPassword);
  authenticator.AssignChallenges(AResponse.ProxyAuthenticate);
  return StepThrough(authenticator, [&] {
    authenticator.SetLoginName(ProxyParams.ProxyUsername);
    authenticator.SetLoginPassword(ProxyParams.ProxyPassword);
    bool granted = false;
    OnProxyAuthorization(*this, authenticator, granted);
    if (!granted) return false;
    ProxyParams.ProxyUsername = authenticator.LoginName();
    ProxyParams.ProxyPassword = authenticator.LoginPassword();
    return true;
  });
}

void TIdCustomHTTP::StoreCookies(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse) {
  (void)ARequest;
  if (!cookieManager_ && AllowCookies) {
    auto manager = std::make_unique<TIdCookieManager>(this);
    SetCookieManager(manager.get());
    ownedCookieManager_ = std::move(manager);
  }
  if (!cookieManager_) return;
  // Most responses set no cookie: only a line that begins with "Set-cookie" can name one.
  const std::vector<std::string>& lines = AResponse.HeaderLines.Lines();
  const auto namesCookie = [](const std::string& ALine) {
    return !ALine.empty() && (ALine[0] == 'S' || ALine[0] == 's') && StartsText("Set-cookie", ALine);
  };
  if (std::none_of(lines.begin(), lines.end(), namesCookie)) return;
  TStringList cookies;
  TStringList cookies2;
  AResponse.HeaderLines.CollectValues("Set-cookie", &cookies);
  AResponse.HeaderLines.CollectValues("Set-cookie2", &cookies2);
  // A cookie that names no path serves the directory of the request it came with.
  const TDateTime now = Now();
  for (const std::string& value : cookies.Lines()) {
    cookieManager_->AddSetCookie(value, CurrentURI.HostName, now, CurrentURI.Directory);
  }
  for (const std::string& value : cookies2.Lines()) {
    cookieManager_->AddSetCookie2(value, CurrentURI.HostName, now, CurrentURI.Directory);
  }
}

std::string TIdCustomHTTP::CookieHeaderFor(const TIdURI& AURI) const {
  if (!cookieManager_ || cookieManager_->CookieStore.Count() == 0) return {};
  // Secure cookies go only where the request goes over TLS, never through a handler passing the
  // bytes through in the clear.
  const auto* tls = dynamic_cast<const TIdSSLIOHandlerSocket*>(IOHandler());
  return cookieManager_->BuildCookieHeader(AURI, tls && tls->Session());
}

void TIdCustomHTTP::AttachCookies(const std::string& AValue, TIdHTTPRequest& ARequest) {
  if (AValue.empty()) return;
  // A server's cookie must not smuggle a header line into a request. The value that passed last
  // time passes again without a look at its bytes: the same cookies go with every request.
  if (AValue != passedCookies_) {
    CheckHeaderText(AValue);
    passedCookies_ = AValue;
  }
  ARequest.HeaderLines.StoreValue("Cookie", AValue);
}

bool TIdCustomHTTP::AuthorizationAppliesTo(const TIdURI& AURI) const {
  return !authorizationOriginSet_ || IsOrigin(authorizationOrigin_, AURI.Scheme, AURI.HostName, AURI.PortText);
}

void TIdCustomHTTP::CloseUnlessKeptAlive() {
  if (!LastResponse().EvaluateKeepAlive()) CloseConnection();
}

void TIdCustomHTTP::RunRequest(TIdHTTPMethod AMethod, const std::string& AURL, TStream* AResponseStream,
                               TStream* AUploadStream) {
  const std::int64_t start = AResponseStream ? AResponseStream->Position() : 0;
  AuthAttempts = 0;
  ProxyAuthAttempts = 0;
  authorizationOriginSet_ = false;
  TIdHTTPRequest& request = Request();
  TIdHTTPResponse& response = LastResponse();
  request.TargetURL = AURL;
  request.RequestMethod = AMethod;
  request.UploadStream = AUploadStream;
  response.BodyStream = AResponseStream;
  // Every call counts its redirects afresh, also after a call that failed.
  ExchangeCount = 0;
  bool inExchange = false;  // bytes of this exchange are on the way
  bool retried = false;     // this exchange was sent again on a new connection
  try {
    for (;;) {
      ++ExchangeCount;
      exchangeURL_ = request.TargetURL;
      ResolveTarget(request);
      // The credentials of the call belong to the host and port of its own URL.
      if (!authorizationOriginSet_) {
        // Most calls go where the one before went: the stored text stays as it is then.
        if (!IsOrigin(authorizationOrigin_, CurrentURI.Scheme, CurrentURI.HostName, CurrentURI.PortText)) {
          AssignOrigin(authorizationOrigin_, CurrentURI.Scheme, CurrentURI.HostName, CurrentURI.PortText);
        }
        authorizationOriginSet_ = true;
      }
      inExchange = true;
      ProtocolEngine.BeginExchange();
      try {
        ConnectAndSend(request, response);
        ProtocolEngine.ReadResponseHead();
      } catch (const EIdException& e) {
        if (retried || !MaySendAgain(e)) throw;
        // A kept connection the server closed before answering: once more on a new connection.
        retried = true;
        CloseConnection();
        --ExchangeCount;
        request.TargetURL = exchangeURL_;
        continue;
      }
      retried = false;

      // ReadResponseHead has just read StatusCode from the final status line.
      const bool redirect = ResponseKindOf(response.StatusCode, !response.Location.empty()) == rkRedirect;
      const TIdResponseStep step = ProtocolEngine.DecideNextStep();
      inExchange = false;
      if (step == rsDone) break;
      if (step == rsUnresolved) throw EIdException(std::string(IdResourceStrings::RSHTTPTruncatedHead));
      if (step == rsRetryAuthorized) {
        --ExchangeCount;  // the retry is not counted
        request.TargetURL = AURL;
        continue;
      }
      // rsFollow: whatever this response wrote to the caller's stream is dropped.
      if (AResponseStream) {
        AResponseStream->SetPosition(start);
        AResponseStream->SetSize(start);
      }
      // Only a followed redirect starts the attempts afresh; a retry on a new connection counts on,
      // or a server that challenges and closes every time would be asked for ever.
      if (redirect) {
        AuthAttempts = 0;
        ProxyAuthAttempts = 0;
      }
    }
  } catch (const EIdHTTPProtocolException&) {
    CloseUnlessKeptAlive();  // the error's body has been read: the connection is in step
    throw;
  } catch (...) {
    // Any other failure inside an exchange (a time-out in a body, a broken chunk) leaves unread
    // bytes that the next call would take for its response.
    if (inExchange) {
      CloseConnection();
    } else {
      CloseUnlessKeptAlive();
    }
    throw;
  }
  CloseUnlessKeptAlive();
  ExchangeCount = 0;
}

bool TIdCustomHTTP::MaySendAgain(const EIdException& AError) {
  const TIdHTTPMethod method = Request().RequestMethod;
  if (!reusedConnection_ || (method != hmGet && method != hmHead) || !ProtocolEngine.NothingReceived()) return false;
  if (dynamic_cast<const EIdConnClosedGracefully*>(&AError)) return true;
  const auto* socketError = dynamic_cast<const EIdSocketError*>(&AError);
  return socketError && (socketError->ErrorCode == Id_WSAECONNRESET || socketError->ErrorCode == Id_WSAECONNABORTED ||
                         socketError->ErrorCode == Id_WSAESHUTDOWN);
}

void TIdCustomHTTP::FetchToStream(const std::string& AURL, TStream* AStream) {
  RunRequest(hmGet, AURL, AStream, nullptr);
}

std::string TIdCustomHTTP::FetchDocument(const std::string& AURL) {
  TMemoryStream stream;
  FetchToStream(AURL, &stream);
  std::string body = stream.TakeBytes();  // the bytes move out; no second copy of the body
  // A body cut short of its promised length may leave much room unfilled: give that back.
  constexpr std::size_t slack = std::size_t{1} << 20;
  if (body.capacity() - body.size() > std::max(body.size(), slack)) body.shrink_to_fit();
  return body;
}
