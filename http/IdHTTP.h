// The HTTP/1.0 and HTTP/1.1 client component: a TCP client that sends requests built from its
// request record, reads responses into its response record, follows redirects, answers 401 and 407
// challenges through its hooks, keeps cookies in a cookie manager, and reaches the origin directly
// or through an HTTP proxy. All work is blocking and runs on the caller's thread.
//
// The implementation is split by stage: IdHTTP.cpp (the component, its hooks and the request loop),
// IdHTTPRequestPrep.cpp (target, endpoint, connection and emission) and IdHTTPResponseRead.cpp
// (bodies by length, by chunks and until close).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "connection/IdTCPClient.h"
#include "http/IdAuthentication.h"
#include "http/IdHTTPHeaderInfo.h"
#include "http/IdHTTPProtocol.h"
#include "http/IdURI.h"

class EIdException;
class TIdAuthenticationStore;
class TIdCookieManager;
class TIdSSLContext;
class TIdSSLIOHandlerSocket;

// Asked about every redirect: dest and VMethod may be changed, Handled decides whether it is
// followed (or, when it is not followed, whether the call still ends without an error).
using TIdHTTPOnRedirectEvent = std::function<void(TComponent& Sender, std::string& dest, std::int32_t& NumRedirect,
                                                  bool& Handled, TIdHTTPMethod& VMethod)>;
// May replace the scheme chosen for a challenge; AuthInfo holds the challenge lines.
using TIdOnSelectAuthorization =
    std::function<void(TComponent& Sender, TIdAuthenticationClass& AuthenticationClass, const TIdHeaderList& AuthInfo)>;
// Supplies credentials through the scheme's SetLoginName and SetLoginPassword; Handled grants them.
using TIdOnAuthorization = std::function<void(TComponent& Sender, TIdAuthentication& Authentication, bool& Handled)>;

class TIdCustomHTTP : public TIdTCPClient {
 public:
  explicit TIdCustomHTTP(TComponent* AOwner = nullptr);
  ~TIdCustomHTTP() override;

  std::int32_t AuthRetries = 3;  // TryAuthorize (and, apart, TryProxyAuthorize) calls before giving up
  bool AllowCookies = true;      // make a cookie manager on first use when none is set
  bool HandleRedirects = false;  // follow redirects without being asked
  TIdHTTPProtocolVersion ProtocolVersion = pv1_1;
  std::int32_t RedirectMaximum = 15;  // exchanges after which redirects are no longer followed
  TIdProxyConnectionInfo ProxyParams;
  TIdHTTPOptions HTTPOptions{hoForceEncodeParams};  // only hoInProcessAuth changes behaviour
  TIdHTTPOnRedirectEvent OnRedirect;
  TIdOnSelectAuthorization OnSelectAuthorization;
  TIdOnSelectAuthorization OnSelectProxyAuthorization;
  TIdOnAuthorization OnAuthorization;
  TIdOnAuthorization OnProxyAuthorization;

  // The current target: each exchange merges its URL into it, so scheme, host, port, directory
  // and credentials carry over from exchange to exchange and from call to call.
  TIdURI CurrentURI;
  TIdHTTPProtocol ProtocolEngine{*this};
  std::int32_t AuthAttempts = 0;
  std::int32_t ProxyAuthAttempts = 0;
  // Exchanges sent in the current call: the redirect counter, afresh with every call. A call that
  // fails leaves it standing until the next call.
  std::int32_t ExchangeCount = 0;

  TIdHTTPRequest& Request() { return ProtocolEngine.RequestInfo; }
  // Copies the request settings of AValue into the own record (which stays in place).
  void SetRequest(const TIdHTTPRequest& AValue) { Request().Assign(AValue); }
  TIdHTTPResponse& LastResponse() { return ProtocolEngine.ResponseInfo; }

  TIdCookieManager* CookieManager() const { return cookieManager_; }
  // Destroys a manager this client made itself, then refers to AValue without owning it.
  void SetCookieManager(TIdCookieManager* AValue);
  bool OwnsCookieManager() const { return ownedCookieManager_ != nullptr; }
  TIdAuthenticationStore* AuthenticationStore() const { return authenticationStore_; }
  void SetAuthenticationStore(TIdAuthenticationStore* AValue);

  // Connection host and port; writing them also sets CurrentURI's HostName and PortText.
  void AssignHost(const std::string& AValue) override;
  void AssignPort(std::int32_t AValue) override;

  // The body of AURL, unconverted; empty for an empty body.
  std::string FetchDocument(const std::string& AURL);
  // A GET of AURL whose body goes to AStream (none: the body is not read).
  void FetchToStream(const std::string& AURL, TStream* AStream);
  // The request loop: exchanges until a response ends the call or an error is raised. The body
  // goes to AResponseStream; AUploadStream is sent as the body of a POST or PUT.
  virtual void RunRequest(TIdHTTPMethod AMethod, const std::string& AURL, TStream* AResponseStream,
                          TStream* AUploadStream);

  // The hooks of the response policy.
  virtual bool TryAuthorize(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  virtual bool TryProxyAuthorize(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  // Asks OnRedirect whether to take VLocation; Handled starts as HandleRedirects.
  virtual bool ConfirmRedirect(std::string& VLocation, TIdHTTPMethod& VMethod, std::int32_t ARedirectCount);

  // Hands the response's "Set-cookie" and "Set-cookie2" values to the cookie manager, making one
  // first when AllowCookies is set and none exists.
  void StoreCookies(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  // The cookie manager's "Cookie" value for AURI; empty when there is none.
  std::string CookieHeaderFor(const TIdURI& AURI) const;
  // Stores AValue, a value of CookieHeaderFor, as "Cookie" in the request's header lines once it
  // passed its check for control bytes.
  void AttachCookies(const std::string& AValue, TIdHTTPRequest& ARequest);

  // Request preparation: merges the request's URL into CurrentURI and sets the request-line target,
  // the "Host" value and the content length.
  void ResolveTarget(TIdHTTPRequest& ARequest);
  // Points Host and Port at the origin or the proxy and says which kind of connection is wanted.
  TIdConnectionKind SelectEndpoint();
  // Everything from choosing the endpoint to the last byte of the upload body.
  void ConnectAndSend(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  // Closes a connection that must not stay open, notices a close by the peer, and connects.
  void EnsureConnected(TIdHTTPResponse& AResponse);

  // Response reading: one body into the record's BodyStream, by length, by chunks or until close.
  // A close before a body framed by length or by chunks is complete raises EIdTruncatedBody.
  void ReadBody(TIdHTTPResponse& AResponse);
  // The size of the next chunk from its size line; 0 ends the body.
  std::int64_t ReadChunkSize();

  // After the inherited event: a scheme whose steps are all done is remembered in the
  // AuthenticationStore (when one is set) and dropped; the proxy's scheme starts its steps again.
  void NotifyDisconnected() override;

 protected:
  // The client's own socket handler is a TLS handler, switched per exchange. It sends without the
  // TCP delay: a request head is one write, and a body that follows it must not wait for the
  // peer's delayed acknowledgement of the head.
  std::unique_ptr<TIdIOHandlerSocket> MakeIOHandler() override;
  void RemovalNotice(TComponent& AComponent) override;

 private:
  friend class TIdHTTPProtocol;

  // The chunks and trailer lines of a chunked body.
  void ReadChunkedBody(TStream& AStream);
  // One line of a chunked body; a close before its line end raises EIdConnClosedGracefully.
  std::string ReceiveBodyLine();
  // ReceiveToStream of a part of the body. When it fails (a close, a time-out, an abort), the bytes
  // of its last read, left in the input queue, go into AStream first: they are the page's all the
  // same, and the items they hold belong to it.
  void ReceiveBodyPart(TStream& AStream, std::int64_t AByteCount, bool AUntilClose);
  // Where a connection goes and what it carries. A kept connection serves only an exchange that
  // wants the same: the same kind, the same host and port (the origin's or the proxy's) and, for
  // a tunnel, the same origin behind the proxy.
  struct TEndpoint {
    TIdConnectionKind Kind = ckDirect;
    std::string Host;  // folded
    std::int32_t Port = 0;
    std::string TunnelOrigin;  // "host:port" through the proxy, folded; empty unless ckTlsProxy
    bool operator==(const TEndpoint&) const = default;
  };

  // Sets wantedEndpoint_ for a connection of AKind to CurrentURI's origin or through the proxy.
  void WantEndpoint(TIdConnectionKind AKind);
  // The parse of AURL (a network-path reference after APreviousScheme and ":"), its address
  // checked with its own scheme or else APreviousScheme.
  const TIdURI& CheckedTarget(std::string_view AURL, std::string_view APreviousScheme);
  // ResolveTarget's general path: merges ATarget into CurrentURI and sets the request's target,
  // "Host" value and content length.
  void ResolveAgainstCurrent(TIdHTTPRequest& ARequest, const TIdURI& ATarget, std::string_view APreviousScheme);
  // Builds the tunnel through the proxy with CONNECT requests on a temporary engine, then runs the
  // TLS handshake inside it.
  void EstablishTunnel(TIdHTTPRequest& ARequest);
  // A tunnel kept from an earlier exchange to the same origin that may serve this one.
  bool KeptTunnelServes(TIdHTTPResponse& AResponse);
  // Sets a TLS handler for a new connection of AKind.
  void PrepareTls(TIdSSLIOHandlerSocket& AHandler, TIdConnectionKind AKind);
  // Whether the "Authorization" of this call may go to the host and port of AURI.
  bool AuthorizationAppliesTo(const TIdURI& AURI) const;
  // Whether AError, raised while an exchange was sent or its response awaited, is a kept connection
  // that the server closed before the first byte of its answer, for a GET or HEAD that may go again.
  bool MaySendAgain(const EIdException& AError);
  // Leaves the connection open only when the last response allows it.
  void CloseUnlessKeptAlive();
  // One receive pass that does not wait: queues what has arrived and completes a close by the peer;
  // a kept connection with bytes nobody asked for is closed.
  void PollForCloseNow();

  TIdCookieManager* cookieManager_ = nullptr;             // the own one or someone else's
  std::unique_ptr<TIdCookieManager> ownedCookieManager_;  // set only when this client made it
  TIdAuthenticationStore* authenticationStore_ = nullptr;
  // "scheme://host:port" the credentials of the current call belong to, once set in the call.
  std::string authorizationOrigin_;
  bool authorizationOriginSet_ = false;
  bool reusedConnection_ = false;          // the last EnsureConnected kept an open connection
  std::optional<TEndpoint> liveEndpoint_;  // what the open connection serves; none when closed
  TEndpoint wantedEndpoint_;               // of the exchange being connected
  // The texts wantedEndpoint_ was made from.
  struct TEndpointSource {
    bool Valid = false;
    std::string Scheme;
    std::string HostName;
    std::string PortText;
    std::string ProxyServer;
    std::int32_t ProxyPort = 0;
  };
  TEndpointSource endpointSource_;
  std::string passedCookies_;  // the "Cookie" value that last passed its check for control bytes
  std::string exchangeURL_;    // the URL of the exchange being sent, for a second try
  // The URL text CheckedTarget parsed last and what it made of it.
  struct TParsedTarget {
    std::string Text;
    TIdURI URI;
    bool Valid = false;            // URI is the parse of Text
    std::string CheckedScheme;     // the scheme its address passed the check with; empty: none yet
    std::string HostPort;          // "host:port" for the check
    std::uint64_t Generation = 0;  // counts the parses, so a result can tell which one it came from
  };
  TParsedTarget parsedTarget_;
  // What ResolveTarget's general path made of a parse the last time it left CurrentURI's address
  // (all but the login) as it found it, for a GET or HEAD: the same parse against the same address
  // resolves to the same again.
  struct TResolvedTarget {
    bool Valid = false;
    std::uint64_t Generation = 0;  // of the parse
    TIdHTTPMethod Method = hmGet;
    TIdURI Address;  // the address it found and left
    std::string TargetURL;
    std::string Host;
  };
  TResolvedTarget resolvedTarget_;
  std::shared_ptr<TIdSSLContext> ownTlsContext_;  // of the handlers the client makes itself
};

// The published form; it adds no behaviour.
class TIdHTTP : public TIdCustomHTTP {
 public:
  using TIdCustomHTTP::TIdCustomHTTP;
};
