#include "app/HarvestClient.h"

#include <new>

#include "app/PageRequest.h"
#include "connection/IdSocks.h"
#include "stack/IdResourceStrings.h"
#include "util/IdConsole.h"
#include "util/IdSysUtils.h"

namespace {

// The text on one line, safe to print to a terminal: each run of CR and LF becomes one blank, and
// every other control byte is written as "\xNN", so a server's text cannot drive the terminal.
std::string OneLine(std::string_view AText) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string line;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const auto byte = static_cast<unsigned char>(AText[i]);
    if (byte == '\r' || byte == '\n') {
      while (i + 1 < AText.size() && (AText[i + 1] == '\r' || AText[i + 1] == '\n')) ++i;
      line += ' ';
    } else if (byte < 0x20 || byte == 0x7F) {
      line += {'\\', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
    } else {
      line += AText[i];
    }
  }
  return line;
}

// A page whose body is compressed: the client asks for no compression and decodes none.
class EUnsupportedEncoding : public EIdException {
 public:
  using EIdException::EIdException;
};

// True when the "Content-Encoding" value AValue names a compression (a list of codings may).
// Other values (identity, a charset given by mistake) leave the body as it is.
bool NamesCompression(std::string_view AValue) {
  static constexpr std::string_view Compressions[] = {"gzip",       "x-gzip", "deflate", "compress",
                                                      "x-compress", "br",     "zstd"};
  bool compressed = false;
  ForEachListItem(AValue, [&](std::string_view ACoding) {
    for (const std::string_view compression : Compressions) compressed = compressed || SameText(ACoding, compression);
  });
  return compressed;
}

// Raises EUnsupportedEncoding when AResponse's body came compressed: its bytes were no page, and
// listing no items would read as a page without links.
void CheckUncompressed(TIdHTTPResponse& AResponse) {
  for (const char* header : {"Content-Encoding", "Transfer-Encoding"}) {
    const std::string coding = AResponse.HeaderLines.LookupValue(header);
    if (NamesCompression(coding)) throw EUnsupportedEncoding("Unsupported " + std::string(header) + ": " + coding);
  }
}

TSocksVersion SocksVersionOf(TProxyKind AKind) {
  switch (AKind) {
    case pkSocks4:
      return svSocks4;
    case pkSocks4A:
      return svSocks4A;
    case pkSocks5:
      return svSocks5;
    default:
      return svNoSocks;
  }
}

const char* ProxyName(TProxyKind AKind) {
  switch (AKind) {
    case pkHttp:
      return "HTTP proxy";
    case pkSocks4:
      return "SOCKS4 proxy";
    case pkSocks4A:
      return "SOCKS4A proxy";
    default:
      return "SOCKS5 proxy";
  }
}

// The body's length when the response says it: a "Content-Length" that is not overridden by
// chunked framing (read in 64 bits, beyond what the record's 32-bit field holds).
std::optional<std::int64_t> KnownLength(TIdHTTPResponse& AResponse) {
  if (!AResponse.HeaderLines.LookupValue("Transfer-Encoding").empty()) return std::nullopt;
  const std::optional<std::int64_t> length = TryStrToInt64(Trim(AResponse.HeaderLines.LookupValue("Content-Length")));
  if (!length || *length < 0) return std::nullopt;
  return length;
}

}  // namespace

void AddressOf(const TIdURI& AURI, std::string& VAddress) {
  const std::string_view scheme = AURI.Scheme.empty() ? std::string_view("http") : std::string_view(AURI.Scheme);
  const std::string_view defaultPort = SameText(scheme, "https") ? "443" : "80";
  VAddress.assign(scheme).append("://").append(AURI.HostName);
  if (!AURI.PortText.empty() && AURI.PortText != defaultPort) VAddress.append(":").append(AURI.PortText);
  VAddress.append(AURI.Directory).append(AURI.DocumentName).append(AURI.QueryText);
}

THarvestClient::THarvestClient(const TCommandLineOptions& AOptions, std::FILE* AErr)
    : options_(AOptions),
      err_(AErr),
      // Items may be written while the body arrives: the progress line is cleared before each, and
      // drawn again by the next bytes.
      step_([this](TItemOutput& AOutput) { BeginPage(AOutput); },
            [this] {
              if (progress_) progress_->Clear();
            }) {
  if (AOptions.MaxTimeMs > 0) deadline_ = std::make_unique<TOverallDeadline>(AOptions.MaxTimeMs);
  ApplyStoredClientSettings(http_);
  http_.HandleRedirects = AOptions.FollowRedirects;
  // The client counts exchanges: N redirects take N + 1 of them.
  http_.RedirectMaximum = AOptions.MaxRedirects + 1;
  http_.ReadTimeout = AOptions.TimeoutMs;
  http_.ProtocolVersion = AOptions.Http10 ? pv1_0 : pv1_1;
  if (AOptions.UserAgent) http_.Request().UserAgent = *AOptions.UserAgent;
  ConfigureProxy();
  ConfigureTls();
  http_.SetIOHandler(&handler_);
  http_.OnStatus = [this](TComponent&, TIdStatus AStatus, const std::string& AText) { Status(AStatus, AText); };
  handler_.OnStatus = http_.OnStatus;
  if (AOptions.Verbose) {
    http_.OnRedirect = [this](TComponent&, std::string& dest, std::int32_t&, bool& Handled, TIdHTTPMethod&) {
      if (Handled) Say("* Redirect to " + dest);
    };
  }
  if (AOptions.Verbose || !AOptions.Headers.empty()) {
    std::vector<THeaderEdit> edits;
    for (const std::string& header : AOptions.Headers) edits.push_back(*ReadHeaderEdit(header));
    TExchangeTap::TLineEvent onLine;
    if (AOptions.Verbose) onLine = [this](const std::string& ALine) { Say(ALine); };
    tap_ = std::make_unique<TExchangeTap>(http_.CurrentURI, std::move(edits), std::move(onLine));
    http_.SetIntercept(&tap_->Intercept());
  }
  // The terminal is asked only when no option decided (value_or would ask it every time).
  if (AOptions.Progress ? *AOptions.Progress : IsTerminal(AErr)) {
    progress_.emplace(AErr);
    counted_.emplace(step_.Body(), [this](std::int64_t ACount) { BodyCount(ACount); });
  }
}

THarvestClient::~THarvestClient() {
  http_.SetIntercept(nullptr);
  http_.SetIOHandler(nullptr);
}

void THarvestClient::ConfigureProxy() {
  if (options_.Proxy == pkHttp) {
    http_.ProxyParams.SetProxyServer(options_.ProxyEndpoint.Host);
    http_.ProxyParams.SetProxyPort(options_.ProxyEndpoint.Port);
    if (options_.ProxyUser) {
      http_.ProxyParams.ProxyUsername = options_.ProxyUser->Username;
      http_.ProxyParams.ProxyPassword = options_.ProxyUser->Password;
      http_.ProxyParams.BasicAuthentication = true;
    }
    return;
  }
  if (options_.Proxy == pkNone) return;
  TIdSocksInfo& socks = handler_.SocksInfo();
  socks.Version = SocksVersionOf(options_.Proxy);
  socks.Host = options_.ProxyEndpoint.Host;
  socks.Port = options_.ProxyEndpoint.Port;
  if (options_.SocksUser) {
    socks.Username = options_.SocksUser->Username;
    socks.Password = options_.SocksUser->Password;
    socks.Authentication = saUsernamePassword;
  }
}

void THarvestClient::ConfigureTls() {
  // As the client's own handler: a request head is one write, not delayed for an acknowledgement.
  handler_.UseNagle = false;
  TIdSSLOptions& tls = handler_.SSLOptions;
  tls.RootCertFile = options_.CaCert;
  tls.RootCertFolder = options_.CaPath;
  tls.VerifyPeer = !options_.Insecure;
  tls.CertFile = options_.ClientCert;
  tls.KeyFile = options_.ClientKey;
  tls.MaxVersion = options_.TlsMax;
  if (options_.Insecure) Say("linkharvest: warning: --insecure: certificates are not verified");
  if (!options_.Verbose) return;
  handler_.OnHandshakeDone = [this](TIdSSLIOHandlerSocket& AHandler) {
    const TIdSSLSocket& session = *AHandler.Session();
    const TIdSSLCipher cipher = session.Cipher();
    Say("* " + cipher.Version + " connection using " + cipher.Name);
    if (const std::unique_ptr<TIdX509> certificate = session.PeerCertificate()) {
      Say("* Server certificate: subject: " + certificate->Subject() + "; issuer: " + certificate->Issuer());
    }
  };
}

void THarvestClient::UseCredentialsOf(const std::optional<TCredentials>& AUrlCredentials) {
  // Credentials in the URL win over --user for this URL's call; the client keeps them to the host
  // and port of the URL. An authenticator holds the credentials it was made with: a new one each URL.
  const std::optional<TCredentials>& credentials = AUrlCredentials ? AUrlCredentials : options_.User;
  TIdHTTPRequest& request = http_.Request();
  request.Authenticator.reset();
  request.BasicAuthentication = credentials.has_value();
  request.Username = credentials ? credentials->Username : std::string();
  request.Password = credentials ? credentials->Password : std::string();
}

bool THarvestClient::Harvest(const std::string& AArgument, TRunPlace APlace, TItemOutput& AOutput) {
  // An argument is read once for the requests of it that follow one another (a run that repeats a
  // URL); its masked text is there for the failure line even when it is no valid target.
  if (!argument_.IsTarget || argument_.Text != AArgument) {
    argument_.Text = AArgument;
    argument_.Shown = MaskCredentials(AArgument);
    argument_.IsTarget = false;
  }
  struct TCallScope {
    THarvestClient& Client;
    ~TCallScope() {
      if (Client.deadline_) Client.deadline_->Stop();
      if (Client.progress_) Client.progress_->Clear();
    }
  } scope{*this};
  connecting_ = false;
  place_ = APlace;
  bodyBegun_ = false;
  try {
    if (!argument_.IsTarget) {
      argument_.Target = ReadTargetUrl(AArgument);
      if (tap_) argument_.Origin = OriginOf(TIdURI(argument_.Target.Url));
      argument_.IsTarget = true;
    }
    UseCredentialsOf(argument_.Target.Credentials);
    if (tap_) tap_->BeginUrl(argument_.Origin);
    if (deadline_) deadline_->Start(std::chrono::steady_clock::now());
    step_.Begin(AOutput);
    if (counted_) {
      RequestPage(http_, argument_.Target.Url, *counted_);
    } else {
      RequestPage(http_, argument_.Target.Url, step_.Body());
    }
    if (deadline_) deadline_->Stop();
    if (progress_) progress_->Clear();
    CheckUncompressed(http_.LastResponse());
    step_.Finish();
    AOutput.Flush();
    return true;
  } catch (const EWriteError&) {
    throw;
  } catch (const Exception& error) {
    Say("linkharvest: " + argument_.Shown + ": " + FailureText(error));
    return false;
  } catch (const std::bad_alloc&) {
    // Memory ran out where no part of the harvest could name what held it (the body of an error
    // status, say): the URL fails, and the memory is free again for the next one.
    Say("linkharvest: " + argument_.Shown + ": Out of memory");
    return false;
  }
}

void THarvestClient::BeginPage(TItemOutput& AOutput) {
  // Only a form that shows the final address or resolves against it pays for writing it out.
  if (AOutput.UsesFinalAddress()) {
    AddressOf(http_.CurrentURI, finalAddress_);
  } else {
    finalAddress_.clear();
  }
  AOutput.BeginPage(argument_.Shown, finalAddress_);
}

void THarvestClient::BodyCount(std::int64_t ACount) {
  const auto now = std::chrono::steady_clock::now();
  if (!bodyBegun_) progress_->BeginBody(PlaceText(place_), KnownLength(http_.LastResponse()), now);
  bodyBegun_ = true;
  progress_->Update(ACount, now);
}

std::string THarvestClient::FailureText(const Exception& AError) const {
  // Past the URL's --max-time the failure is the time-out, whatever the network code made of it (a
  // SOCKS 5 negotiation reports any failed receive as a silent server).
  if (deadline_) {
    try {
      deadline_->Check(std::chrono::steady_clock::now());
    } catch (const EOperationTimedOut& timedOut) {
      return timedOut.Message;
    }
  }
  const std::string text = OneLine(AError.Message);
  // A failure inside the connect to a proxy (its TCP connect and any SOCKS negotiation, not a TLS
  // handshake through its tunnel) is the proxy's.
  const bool inProxyConnect = connecting_ && options_.Proxy != pkNone && !handler_.HandshakeBegun();
  const std::string proxy =
      "proxy " + options_.ProxyEndpoint.Host + ":" + std::to_string(options_.ProxyEndpoint.Port) + ": ";
  // A close before any byte of the answer: the server took the request and answered nothing. A
  // close inside the status line, or right after it, cut an answer short.
  if (dynamic_cast<const EIdConnClosedGracefully*>(&AError)) {
    if (inProxyConnect) return proxy + text;
    if (!http_.ProtocolEngine.NothingReceived()) return std::string(IdResourceStrings::RSHTTPTruncatedHead);
    return "Empty reply from server";
  }
  // An answer that is no HTTP status line at all (or none): its text alone would read as a message.
  const auto* status = dynamic_cast<const EIdHTTPProtocolException*>(&AError);
  if (status && status->ReplyCode < 0) return "Invalid status line: \"" + text + "\"";
  const auto* socket = dynamic_cast<const EIdSocketError*>(&AError);
  // SOCKS 4 looks the target's name up on this side, once the proxy is reached: not the proxy's fault.
  if (inProxyConnect && proxyResolved_ && options_.Proxy == pkSocks4 && socket &&
      socket->ErrorCode == Id_WSAHOST_NOT_FOUND) {
    return "host " + http_.Host() + ": " + text;
  }
  const bool unreachable = socket || dynamic_cast<const EIdConnectException*>(&AError) ||
                           dynamic_cast<const EIdConnectTimeout*>(&AError) ||
                           dynamic_cast<const EIdReadTimeout*>(&AError);
  if (inProxyConnect && unreachable) return proxy + text;
  return text;
}

void THarvestClient::Status(TIdStatus AStatus, const std::string& AText) {
  if (AStatus == hsResolving || AStatus == hsConnecting) {
    connecting_ = true;
    closed_ = false;
    proxyResolved_ = AStatus == hsConnecting;
  }
  if (AStatus == hsConnected) connecting_ = false;
  if (!options_.Verbose) return;
  // A connection's close is shown once: the client also closes a connection it never opened (before
  // its first connect) and one the peer closed (already shown as "Disconnected.").
  if (AStatus == hsDisconnecting || AStatus == hsDisconnected) {
    if (closed_) return;
    closed_ = AStatus == hsDisconnected;
  }
  if (AStatus != hsConnecting) {
    Say("* " + AText);
  } else if (options_.Proxy != pkNone) {
    Say("* Connecting to " + std::string(ProxyName(options_.Proxy)) + " " + options_.ProxyEndpoint.Host + " port " +
        std::to_string(options_.ProxyEndpoint.Port));
  } else {
    Say("* Connecting to " + http_.Host() + " port " + std::to_string(http_.Port()));
  }
}

void THarvestClient::Say(const std::string& ALine) {
  if (progress_) progress_->Clear();
  // Every line may hold a server's bytes (a status text, a header, a redirect's target, a
  // certificate's name): each goes out on its one line with its control bytes escaped.
  std::fprintf(err_, "%s\n", OneLine(ALine).c_str());
  std::fflush(err_);
}
