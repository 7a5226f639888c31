// TIdCustomHTTP, request preparation: where an exchange goes, over which kind of connection, and
// how its request head and body reach the wire.
#include "http/IdHTTP.h"

#include "connection/IdSSLIOHandlerSocket.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdGlobal.h"
#include "util/IdSysUtils.h"

namespace {

// The port of a URL that names none, by its scheme.
std::string DefaultPortText(const std::string& AScheme) {
  if (SameText(AScheme, "http")) return "80";
  if (SameText(AScheme, "https")) return "443";
  throw EIdUnknownProtocol("");
}

// The client's I/O handler when it is a TLS handler; raises when another handler is assigned, and
// also when none is and ARequired says the exchange cannot go without one.
TIdSSLIOHandlerSocket* TlsHandlerOf(TIdTCPConnection& AConnection, bool ARequired) {
  TIdIOHandler* handler = AConnection.IOHandler();
  auto* tls = dynamic_cast<TIdSSLIOHandlerSocket*>(handler);
  if ((handler || ARequired) && !tls)
    throw EIdIOHandlerPropInvalid(std::string(IdResourceStrings::RSIOHandlerPropInvalid));
  return tls;
}

}  // namespace

void TIdCustomHTTP::ResolveTarget(TIdHTTPRequest& ARequest) {
  const TIdURI target(ARequest.TargetURL);
  if (!target.LoginName.empty()) {
    ARequest.Username = target.LoginName;
    ARequest.Password = target.LoginPassword;
  }
  CurrentURI.LoginName = ARequest.Username;
  CurrentURI.LoginPassword = ARequest.Password;
  CurrentURI.Directory = MergePath(CurrentURI.Directory, target.Directory, "/");
  CurrentURI.DocumentName = target.DocumentName;
  CurrentURI.QueryText = target.QueryText;
  const bool absolute = !target.HostName.empty();
  if (absolute) CurrentURI.HostName = target.HostName;
  // A URL without a scheme keeps the current one, so a relative target after an https URL stays
  // https; a client that has fetched nothing yet speaks http.
  const std::string previousScheme = CurrentURI.Scheme.empty() ? std::string("http") : CurrentURI.Scheme;
  CurrentURI.Scheme = !target.Scheme.empty() ? target.Scheme : previousScheme;
  if (!target.PortText.empty()) {
    CurrentURI.PortText = target.PortText;
  } else if (absolute || !SameText(CurrentURI.Scheme, previousScheme) || StrToIntDef(CurrentURI.PortText, 0) == 0) {
    // A URL that names a host without a port means the scheme's port, never the port of the
    // previous exchange; a relative one keeps scheme, host and port.
    CurrentURI.PortText = DefaultPortText(CurrentURI.Scheme);
  }
  ARequest.TargetURL = CurrentURI.Directory + CurrentURI.DocumentName + CurrentURI.QueryText;
  const TIdHTTPMethod method = ARequest.RequestMethod;
  if (method == hmOptions && target.DocumentName == "*") ARequest.TargetURL.assign(1, '*');
  const bool needs1_1 = method == hmOptions || method == hmTrace || method == hmPut || method == hmDelete;
  if (needs1_1 && ProtocolVersion != pv1_1) {
    throw EIdException(std::string(IdResourceStrings::RSHTTPMethodRequiresVersion));
  }
  if (method == hmPost || method == hmPut) {
    ARequest.SetContentLength(ARequest.UploadStream ? ARequest.UploadStream->Size() : 0);
  } else {
    ARequest.SetContentLength(-1);
  }
  ARequest.Host = CurrentURI.HostName;
  if (CurrentURI.PortText != "80") ARequest.Host.append(":").append(CurrentURI.PortText);
}

TIdConnectionKind TIdCustomHTTP::SelectEndpoint() {
  const bool viaProxy = !ProxyParams.ProxyServer().empty();
  if (viaProxy) {
    if ((!SameText(Host(), ProxyParams.ProxyServer()) || Port() != ProxyParams.ProxyPort()) && IsConnected()) {
      CloseConnection();
    }
    // Stored past the own accessors: CurrentURI keeps the origin's host and port.
    TIdTCPClient::AssignHost(ProxyParams.ProxyServer());
    TIdTCPClient::AssignPort(ProxyParams.ProxyPort());
  } else {
    const std::int32_t port = StrToInt(CurrentURI.PortText);
    if (!SameText(Host(), CurrentURI.HostName) || Port() != port) {
      if (IsConnected()) CloseConnection();
      AssignHost(CurrentURI.HostName);
      AssignPort(port);
    }
  }
  return SelectScheme(viaProxy);
}

TIdConnectionKind TIdCustomHTTP::SelectScheme(bool AViaProxy) {
  const bool https = SameText(CurrentURI.Scheme, "https");
  if (https && !AViaProxy) {
    TlsHandlerOf(*this, true)->TlsBypass = false;
    return ckTls;
  }
  if (https) {
    // The tunnel is made in the clear first; only a TLS handler can run TLS inside it.
    if (TIdSSLIOHandlerSocket* tls = TlsHandlerOf(*this, false)) tls->TlsBypass = true;
    return ckTlsProxy;
  }
  if (auto* tls = dynamic_cast<TIdSSLIOHandlerSocket*>(IOHandler())) tls->TlsBypass = true;
  return AViaProxy ? ckProxy : ckDirect;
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
  if (ARequest.ConnectionKind == ckTlsProxy) {
    // A tunnel is never sent again on its own: what runs inside it is not plain HTTP.
    try {
      EstablishTunnel(ARequest);
    } catch (...) {
      reusedConnection_ = false;
      throw;
    }
    reusedConnection_ = false;
  } else {
    EnsureConnected(AResponse);
  }
  ProtocolEngine.WriteRequestHead(&CurrentURI);
  if ((ARequest.RequestMethod == hmPost || ARequest.RequestMethod == hmPut) && ARequest.UploadStream) {
    SendFromStream(*ARequest.UploadStream, true, false, 0);
  }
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
    if (reply.StatusLine.empty()) {
      reply.StatusLine = "HTTP/1.0 200 OK";
      reply.Connection = "close";
    } else {
      tunnel.ReadHeaderBlock();
      StoreCookies(connect, reply);
    }
    const std::int32_t status = reply.ParseStatusCode();
    if (status == 200) {
      TlsHandlerOf(*this, true)->TlsBypass = false;
      return;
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
}
