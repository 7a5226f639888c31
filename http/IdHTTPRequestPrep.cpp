// TIdCustomHTTP, request preparation: where an exchange goes, over which kind of connection, and
// how its request head and body reach the wire.
#include "http/IdHTTP.h"

#include "connection/IdSSLIOHandlerSocket.h"
#include "http/IdHTTPAddress.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdGlobal.h"
#include "util/IdSysUtils.h"

namespace {

// The port of a URL that names none, by its scheme.
std::string_view DefaultPortText(std::string_view AScheme) {
  if (SameText(AScheme, "http")) return "80";
  if (SameText(AScheme, "https")) return "443";
  throw EIdUnknownProtocol("");
}

// The client's I/O handler when it is a TLS handler; none when it has none yet (it makes its own
// when it connects). An assigned handler of another class cannot run TLS: ARequired raises then.
TIdSSLIOHandlerSocket* TlsHandlerOf(TIdTCPConnection& AConnection, bool ARequired) {
  TIdIOHandler* handler = AConnection.IOHandler();
  TIdSSLIOHandlerSocket* tls = handler ? handler->AsTlsHandler() : nullptr;
  if (handler && ARequired && !tls)
    throw EIdIOHandlerPropInvalid(std::string(IdResourceStrings::RSIOHandlerPropInvalid));
  return tls;
}

// The parts of an address that resolving a target reads or may keep (the login is set first).
bool SameAddress(const TIdURI& A, const TIdURI& B) {
  return A.Scheme == B.Scheme && A.HostName == B.HostName && A.PortText == B.PortText && A.Directory == B.Directory &&
         A.DocumentName == B.DocumentName && A.QueryText == B.QueryText;
}

void CopyAddress(const TIdURI& AFrom, TIdURI& ATo) {
  ATo.Scheme = AFrom.Scheme;
  ATo.HostName = AFrom.HostName;
  ATo.PortText = AFrom.PortText;
  ATo.Directory = AFrom.Directory;
  ATo.DocumentName = AFrom.DocumentName;
  ATo.QueryText = AFrom.QueryText;
}

}  // namespace

const TIdURI& TIdCustomHTTP::CheckedTarget(std::string_view AURL, std::string_view APreviousScheme) {
  // A network-path reference ("//host/path", RFC 3986 4.2) names a host in the current scheme.
  const bool networkPath = AURL.starts_with("//") || AURL.starts_with("\\\\");
  // Parse and check depend on the text (and the scheme the check takes) alone: a URL asked for
  // again, as every request of a run over one page is, is neither parsed nor checked again.
  TParsedTarget& parsed = parsedTarget_;
  const std::size_t prefix = networkPath ? APreviousScheme.size() + 1 : 0;
  const bool same =
      parsed.Valid && parsed.Text.size() == prefix + AURL.size() && parsed.Text.ends_with(AURL) &&
      (prefix == 0 || (parsed.Text.starts_with(APreviousScheme) && parsed.Text[APreviousScheme.size()] == ':'));
  if (!same) {
    parsed.Valid = false;  // until the parse below is complete
    parsed.CheckedScheme.clear();
    parsed.Text.clear();
    if (networkPath) parsed.Text.append(APreviousScheme).append(":");
    parsed.Text.append(AURL);
    parsed.URI.ParseText(parsed.Text);
    ++parsed.Generation;
    parsed.Valid = true;
  }
  const TIdURI& target = parsed.URI;
  const std::string_view scheme = target.Scheme.empty() ? APreviousScheme : target.Scheme;
  if (parsed.CheckedScheme != scheme) {
    if (target.PortText.empty()) {
      CheckHttpAddress(scheme, target.HostName);
    } else {
      parsed.HostPort.assign(target.HostName).append(":").append(target.PortText);
      CheckHttpAddress(scheme, parsed.HostPort);
    }
    parsed.CheckedScheme = scheme;
  }
  return target;
}

void TIdCustomHTTP::ResolveTarget(TIdHTTPRequest& ARequest) {
  // A client that has fetched nothing yet speaks http.
  const std::string_view previousScheme = CurrentURI.Scheme.empty() ? std::string_view("http") : CurrentURI.Scheme;
  // Checked before anything changes, so a refused target leaves the current address as it was.
  const TIdURI& target = CheckedTarget(ARequest.TargetURL, previousScheme);
  if (!target.LoginName.empty()) {
    ARequest.Username = target.LoginName;
    ARequest.Password = target.LoginPassword;
  }
  CurrentURI.LoginName = ARequest.Username;
  CurrentURI.LoginPassword = ARequest.Password;
  // A run that asks for one URL again and again meets the address the last request left.
  const TResolvedTarget& last = resolvedTarget_;
  if (last.Valid && last.Generation == parsedTarget_.Generation && last.Method == ARequest.RequestMethod &&
      SameAddress(last.Address, CurrentURI)) {
    ARequest.TargetURL.assign(last.TargetURL);
    ARequest.Host.assign(last.Host);
    ARequest.SetContentLength(-1);
    return;
  }
  TResolvedTarget& memo = resolvedTarget_;
  memo.Valid = false;  // until the general path below has run through
  CopyAddress(CurrentURI, memo.Address);
  ResolveAgainstCurrent(ARequest, target, previousScheme);
  // A GET or HEAD has no content length and no version check: the rest depends on the address alone.
  const TIdHTTPMethod method = ARequest.RequestMethod;
  if ((method == hmGet || method == hmHead) && SameAddress(memo.Address, CurrentURI)) {
    memo.Generation = parsedTarget_.Generation;
    memo.Method = method;
    memo.TargetURL.assign(ARequest.TargetURL);
    memo.Host.assign(ARequest.Host);
    memo.Valid = true;
  }
}

void TIdCustomHTTP::ResolveAgainstCurrent(TIdHTTPRequest& ARequest, const TIdURI& ATarget,
                                          std::string_view APreviousScheme) {
  const bool keepScheme = ATarget.Scheme.empty();
  const bool absolute = !ATarget.HostName.empty();
  // A reference that is only a query ("?page=2") keeps the current document (RFC 3986 5.2.2).
  const bool queryAlone =
      !absolute && ATarget.Directory.empty() && ATarget.DocumentName.empty() && ATarget.QueryText.starts_with('?');
  // An absolute directory replaces the current one (MergePath's first rule), kept in place here.
  if (ATarget.Directory.starts_with('/')) {
    CurrentURI.Directory = ATarget.Directory;
  } else {
    CurrentURI.Directory = MergePath(CurrentURI.Directory, ATarget.Directory, "/");
  }
  // A fragment is the client's own and never goes to the server: the parser leaves it in the
  // document name of a reference without a scheme.
  if (!queryAlone) CurrentURI.DocumentName.assign(ATarget.DocumentName, 0, ATarget.DocumentName.find('#'));
  CurrentURI.QueryText = ATarget.QueryText;
  if (absolute) CurrentURI.HostName = ATarget.HostName;
  // A URL without a scheme keeps the current one, so a relative target after an https URL stays https.
  const bool schemeChanged = !keepScheme && !SameText(ATarget.Scheme, APreviousScheme);
  if (!keepScheme) {
    CurrentURI.Scheme = ATarget.Scheme;
  } else if (CurrentURI.Scheme.empty()) {
    CurrentURI.Scheme = "http";
  }
  if (!ATarget.PortText.empty()) {
    CurrentURI.PortText = ATarget.PortText;
  } else if (absolute || schemeChanged || StrToIntDef(CurrentURI.PortText, 0) == 0) {
    // A URL that names a host without a port means the scheme's port, never the port of the
    // previous exchange; a relative one keeps scheme, host and port.
    CurrentURI.PortText = DefaultPortText(CurrentURI.Scheme);
  }
  ARequest.TargetURL.assign(CurrentURI.Directory).append(CurrentURI.DocumentName).append(CurrentURI.QueryText);
  const TIdHTTPMethod method = ARequest.RequestMethod;
  if (method == hmOptions && ATarget.DocumentName == "*") ARequest.TargetURL.assign(1, '*');
  const bool needs1_1 = method == hmOptions || method == hmTrace || method == hmPut || method == hmDelete;
  if (needs1_1 && ProtocolVersion != pv1_1) {
    throw EIdException(std::string(IdResourceStrings::RSHTTPMethodRequiresVersion));
  }
  if (method == hmPost || method == hmPut) {
    ARequest.SetContentLength(ARequest.UploadStream ? ARequest.UploadStream->Size() : 0);
  } else {
    ARequest.SetContentLength(-1);
  }
  ARequest.Host.assign(CurrentURI.HostName);
  if (CurrentURI.PortText != "80") ARequest.Host.append(":").append(CurrentURI.PortText);
}

void TIdCustomHTTP::WantEndpoint(TIdConnectionKind AKind) {
  const bool proxied = AKind == ckProxy || AKind == ckTlsProxy;
  const std::int32_t port = proxied ? ProxyParams.ProxyPort() : StrToInt(CurrentURI.PortText);
  // Written in place: the texts keep their room from one exchange to the next.
  TEndpoint& wanted = wantedEndpoint_;
  wanted.Kind = AKind;
  AssignFolded(wanted.Host, proxied ? ProxyParams.ProxyServer() : CurrentURI.HostName);
  wanted.Port = port;
  wanted.TunnelOrigin.clear();
  if (AKind == ckTlsProxy) {
    AssignFolded(wanted.TunnelOrigin, CurrentURI.HostName);
    wanted.TunnelOrigin.append(":").append(CurrentURI.PortText);
  }
  TEndpointSource& source = endpointSource_;
  source.Scheme = CurrentURI.Scheme;
  source.HostName = CurrentURI.HostName;
  source.PortText = CurrentURI.PortText;
  source.ProxyServer = ProxyParams.ProxyServer();
  source.ProxyPort = ProxyParams.ProxyPort();
  source.Valid = true;
}

TIdConnectionKind TIdCustomHTTP::SelectEndpoint() {
  // The endpoint wanted depends on these texts alone: while they stay, it stays what it was.
  TEndpointSource& source = endpointSource_;
  const bool same = source.Valid && source.ProxyPort == ProxyParams.ProxyPort() && source.Scheme == CurrentURI.Scheme &&
                    source.HostName == CurrentURI.HostName && source.PortText == CurrentURI.PortText &&
                    source.ProxyServer == ProxyParams.ProxyServer();
  TEndpoint& wanted = wantedEndpoint_;
  const bool https = same ? wanted.Kind == ckTls || wanted.Kind == ckTlsProxy : SameText(CurrentURI.Scheme, "https");
  const bool proxied = !ProxyParams.ProxyServer().empty();
  const TIdConnectionKind kind = proxied ? (https ? ckTlsProxy : ckProxy) : (https ? ckTls : ckDirect);
  TIdIOHandler* const handler = IOHandler();
  TIdSSLIOHandlerSocket* tls = TlsHandlerOf(*this, https);
  if (!same) WantEndpoint(kind);
  // Anything else than what the open connection serves closes it first: a CONNECT or a request in
  // the clear never goes into a tunnel to another origin, TLS never starts over a plain request's
  // connection.
  if (IsConnected() && liveEndpoint_ != wanted) CloseConnection();
  if (proxied) {
    // Stored past the own accessors: CurrentURI keeps the origin's host and port.
    TIdTCPClient::AssignHost(ProxyParams.ProxyServer());
    TIdTCPClient::AssignPort(ProxyParams.ProxyPort());
  } else if (!SameText(Host(), CurrentURI.HostName) || Port() != wanted.Port) {
    AssignHost(CurrentURI.HostName);
    AssignPort(wanted.Port);
  }
  // Closing has destroyed a handler the client made itself; it makes the next one prepared.
  if (IOHandler() != handler) tls = TlsHandlerOf(*this, false);
  if (tls && !IsConnected()) PrepareTls(*tls, kind);
  return kind;
}

void TIdCustomHTTP::ConnectAndSend(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse) {
  ARequest.ConnectionKind = SelectEndpoint();
  switch (ARequest.ConnectionKind) {
    case ckDirect:
      if (ProtocolVersion == pv1_0 && ARequest.Connection.empty()) ARequest.Connection = "keep-alive";
      break;
    case ckProxy:
      ARequest.TargetURL = CurrentURI.ComposeText();
      if (ProtocolVersion == pv1_0 && ARequest.Connection.empty()) ARequest.ProxyConnection = "keep-alive";
      break;
    case ckTls:
    case ckTlsProxy:
      ARequest.Connection.clear();
      break;
  }
  if (ARequest.ConnectionKind != ckTlsProxy) {
    EnsureConnected(AResponse);
  } else {
    // A request in a kept tunnel may go again like one on any kept connection (a new tunnel is
    // made for it); one in a new tunnel never does.
    reusedConnection_ = KeptTunnelServes(AResponse);
    if (!reusedConnection_) EstablishTunnel(ARequest);
  }
  liveEndpoint_ = wantedEndpoint_;
  ProtocolEngine.WriteRequestHead(&CurrentURI);
  if ((ARequest.RequestMethod == hmPost || ARequest.RequestMethod == hmPut) && ARequest.UploadStream) {
    SendFromStream(*ARequest.UploadStream, true, false, 0);
  }
}

bool TIdCustomHTTP::KeptTunnelServes(TIdHTTPResponse& AResponse) {
  // SelectEndpoint has closed a connection that serves anything else.
  if (!IsConnected()) return false;
  if (!AResponse.EvaluateKeepAlive()) {
    CloseConnection();
    return false;
  }
  PollForCloseNow();
  return IsConnected();
}

void TIdCustomHTTP::EstablishTunnel(TIdHTTPRequest& ARequest) {
  TIdHTTPProtocol tunnel(*this);
  TIdHTTPRequest& connect = tunnel.RequestInfo;
  TIdHTTPResponse& reply = tunnel.ResponseInfo;
  connect.UserAgent = ARequest.UserAgent;
  connect.Host = ARequest.Host;
  // The CONNECT request has no body of its own: the length of the request it tunnels is not its.
  connect.SetContentLength(-1);
  connect.Pragma = "no-cache";
  connect.TargetURL = CurrentURI.HostName + ":" + CurrentURI.PortText;
  connect.RequestMethod = hmConnect;
  connect.ProxyConnection = "keep-alive";
  TMemoryStream body;
  reply.BodyStream = &body;
  // A proxy that never grants the tunnel (a redirect, a 204, a 401 it lets through) must not keep
  // the call going: 407 retries are bounded by AuthRetries, everything else by RedirectMaximum.
  for (std::int32_t exchanges = 1;; ++exchanges) {
    body.Clear();
    EnsureConnected(reply);
    tunnel.WriteRequestHead(nullptr);
    tunnel.BeginExchange();
    reply.StatusLine = tunnel.ReceiveHeadLine();
    // A proxy that closes instead of answering has granted nothing: TLS would start on a closed socket.
    if (reply.StatusLine.empty() && !IsConnected()) {
      throw EIdConnClosedGracefully(std::string(IdResourceStrings::RSConnectionClosedGracefully));
    }
    if (reply.StatusLine.empty()) {
      reply.StatusLine = "HTTP/1.0 200 OK";
      reply.Connection = "close";
    } else {
      // The proxy is not the origin: cookies it sets are not taken, or a proxy could plant them
      // for the site behind it.
      tunnel.ReadHeaderBlock();
    }
    const std::int32_t status = reply.ParseStatusCode();
    if (status == 200) {
      TIdSSLIOHandlerSocket& tls = *TlsHandlerOf(*this, true);
      tls.TlsBypass = false;
      try {
        tls.StartTls();
      } catch (const EIdSSLProtocolReplyError&) {
        CloseConnection();
        throw;
      }
      return;
    }
    // A redirect is no tunnel: following it would send its Location to the proxy as the next
    // CONNECT's target. It fails the call with its status line; its body is left unread.
    if (ResponseKindOf(status, !reply.Location.empty()) == rkRedirect) {
      CloseConnection();
      throw EIdHTTPProtocolException::CreateWithBody(status, reply.StatusLine, std::string());
    }
    tunnel.DecideNextStep();
    if (status != 407 && exchanges >= RedirectMaximum) {
      throw EIdHTTPProtocolException::CreateWithBody(status, reply.StatusLine, body.TakeBytes());
    }
  }
}

void TIdCustomHTTP::EnsureConnected(TIdHTTPResponse& AResponse) {
  if (!AResponse.EvaluateKeepAlive()) CloseConnection();
  // Notices a close by the peer since the last exchange without waiting: on a kept-alive
  // connection nothing has arrived, and a wait here would cost every request its length.
  PollForCloseNow();
  reusedConnection_ = IsConnected();
  if (reusedConnection_) return;
  try {
    EstablishConnection(ReadTimeout);
  } catch (const EIdSSLProtocolReplyError&) {
    CloseConnection();
    throw;
  }
}

void TIdCustomHTTP::PollForCloseNow() {
  FillInputBuffer(false, 0, false);
  // Nothing was asked on a kept connection since its last answer: bytes waiting there are the rest
  // of a server's reply past its own framing, and would be read as the next answer.
  if (IsConnected() && InputQueue().Size() > 0) CloseConnection();
}
