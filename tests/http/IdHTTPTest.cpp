// The HTTP client component without a network: defaults, accessors, target resolution, status
// parsing and the hooks.
#include "http/IdHTTP.h"

#include <gtest/gtest.h>

#include "http/IdCookieManager.h"
#include "stack/IdException.h"
#include "tests/support/ScriptedIOHandler.h"

// Callers that set nothing depend on these values, so a changed default is a change of behaviour.
TEST(IdHTTP, Defaults) {
  TIdHTTP http;
  EXPECT_EQ(http.Port(), 80);
  EXPECT_EQ(http.CurrentURI.PortText, "80");
  EXPECT_EQ(http.AuthRetries, 3);
  EXPECT_EQ(http.RedirectMaximum, 15);
  EXPECT_FALSE(http.HandleRedirects);
  EXPECT_EQ(http.ProtocolVersion, pv1_1);
  EXPECT_TRUE(http.AllowCookies);
  // No manager exists until StoreCookies needs one, although cookies are allowed from the start.
  EXPECT_EQ(http.CookieManager(), nullptr);
  EXPECT_TRUE(http.HTTPOptions == TIdHTTPOptions{hoForceEncodeParams});
  EXPECT_EQ(http.Request().ConnectionKind, ckDirect);
  EXPECT_EQ(http.Request().UserAgent, "Mozilla/3.0 (compatible; NetStack Library)");
  EXPECT_EQ(http.ProxyParams.ProxyPort(), 0);
  // Before any status line is read the response counts as 1.0, although the client itself speaks
  // 1.1.
  EXPECT_EQ(http.LastResponse().StatusVersion, pv1_0);
}

// The setters write through to CurrentURI, where the port is kept as text, so both views of the
// endpoint agree.
TEST(IdHTTP, HostAndPortReachTheCurrentURI) {
  TIdHTTP http;
  http.AssignPort(8080);
  http.AssignHost("example.test");
  EXPECT_EQ(http.CurrentURI.PortText, "8080");
  EXPECT_EQ(http.CurrentURI.HostName, "example.test");
}

// Host is left out of the copy; ResolveTarget sets it from the target URL.
TEST(IdHTTP, RequestAssignmentCopiesTheSettings) {
  TIdHTTP source;
  source.Request().UserAgent = "agent/1";
  source.Request().Host = "not.copied";
  TIdHTTP http;
  http.SetRequest(source.Request());
  EXPECT_EQ(http.Request().UserAgent, "agent/1");
  EXPECT_EQ(http.Request().Host, "");
}

// An absolute URL without a port means its scheme's port; a relative one keeps scheme, host and port.
TEST(IdHTTP, ResolveTarget) {
  // One client resolves the whole list, because each URL is taken against the CurrentURI that the
  // one before left behind.
  struct Case {
    std::vector<std::string> urls;  // resolved in order; the last one is checked
    std::string target, host, port, scheme;
  };
  const Case cases[] = {
      {{"http://h.test"}, "/", "h.test", "80", "http"},
      {{"http://h.test:80/a"}, "/a", "h.test", "80", "http"},
      {{"http://h.test:81/a?q=1"}, "/a?q=1", "h.test:81", "81", "http"},
      {{"http://h.test:8080/x", "http://o.test/y"}, "/y", "o.test", "80", "http"},
      {{"http://h.test:8080/x", "http://h.test/y"}, "/y", "h.test", "80", "http"},
      {{"http://h.test:8080/x", "y"}, "/y", "h.test:8080", "8080", "http"},
      {{"http://h.test:8080/x", "https://h.test/y"}, "/y", "h.test:443", "443", "https"},
      {{"https://h.test/s"}, "/s", "h.test:443", "443", "https"},
      {{"https://h.test/s", "/t"}, "/t", "h.test:443", "443", "https"},
      {{"https://h.test:8443/s", "t"}, "/t", "h.test:8443", "8443", "https"},
      {{"https://h.test/s", "http://h.test/t"}, "/t", "h.test", "80", "http"},
      {{"http://h.test/dir/sub/p.html", "../up/q.html"}, "/dir/up/q.html", "h.test", "80", "http"},
      {{"http://h.test/dir/p.html", "/root.html"}, "/root.html", "h.test", "80", "http"},
      // The same text again after the current address changed merges into the new one.
      {{"http://h.test/a/", "x", "http://o.test/b/", "x"}, "/b/x", "o.test", "80", "http"},
      {{"http://h.test/", "//o.test/n", "https://h.test/", "//o.test/n"}, "/n", "o.test:443", "443", "https"},
  };
  for (const Case& c : cases) {
    TIdHTTP http;
    for (const std::string& url : c.urls) {
      http.Request().TargetURL = url;
      http.ResolveTarget(http.Request());
    }
    EXPECT_EQ(http.Request().TargetURL, c.target) << c.urls.back();
    EXPECT_EQ(http.Request().Host, c.host) << c.urls.back();
    EXPECT_EQ(http.CurrentURI.PortText, c.port) << c.urls.back();
    EXPECT_EQ(http.CurrentURI.Scheme, c.scheme) << c.urls.back();
    // These requests carry no body, and -1 means that no length is set.
    EXPECT_EQ(http.Request().ContentLength(), -1) << c.urls.back();
  }
}

// A target resolved again against the address it left is taken from the last resolution; a client
// that resolves it from scratch against the same address and request must make the same of it.
TEST(IdHTTP, ResolveTargetAgainResolvesAsFromScratch) {
  // The constructor gives the method and the directory defaults, so most steps can be written as a
  // URL alone.
  struct Step {
    Step(const char* AUrl, TIdHTTPMethod AMethod = hmGet, std::string ADirectory = {})
        : url(AUrl), method(AMethod), directory(std::move(ADirectory)) {}
    std::string url;
    TIdHTTPMethod method;
    std::string directory;  // set into CurrentURI before the step when not empty
  };
  // Most targets are repeated so that the reused result is checked as well as the first. Not every
  // repeat settles: from /d/, sub/ goes to /d/sub/, then /d/sub/sub/ and deeper, so the same text
  // must move on each time. Other runs change only one input between equal URLs: the login, the
  // method, or the directory of CurrentURI.
  const std::vector<std::vector<Step>> runs = {
      {{"http://h.test/a/p.html"}, {"http://h.test/a/p.html"}, {"http://h.test/a/p.html"}},
      {{"http://h.test:8080/a/?q=1"}, {"http://h.test:8080/a/?q=1"}, {"x"}, {"x"}, {"x"}, {"?p=2"}, {"?p=2"}},
      {{"http://h.test/d/"}, {"sub/"}, {"sub/"}, {"sub/"}, {"../up"}, {"../up"}, {"../up"}},
      {{"https://h.test/s#f"}, {"https://h.test/s#f"}, {"//o.test/n"}, {"//o.test/n"}, {"//o.test/n"}},
      {{"http://u:pw@h.test/"}, {"http://u:pw@h.test/"}, {"http://h.test/"}, {"http://h.test/"}},
      {{"http://h.test/p", hmHead},
       {"http://h.test/p", hmHead},
       {"http://h.test/p"},
       {"http://h.test/p", hmPost},
       {"http://h.test/p", hmPost},
       {"http://h.test/p"},
       {"http://h.test/p"}},
      {{"x"}, {"x"}, {"x", hmGet, "/other/"}, {"x"}, {"x", hmGet, "/third/"}},
      {{"http://h.test/p"}, {"http://h.test/p"}, {"http://h.test/p", hmGet, "/moved/"}, {"http://h.test/p"}},
  };
  for (const std::vector<Step>& run : runs) {
    TIdHTTP http;
    // Both clients get the same 3-byte upload at every step, whatever the method, so that
    // ContentLength can be compared when only the method changes.
    TMemoryStream upload;
    upload.Write("abc", 3);
    for (const Step& step : run) {
      if (!step.directory.empty()) http.CurrentURI.Directory = step.directory;
      // A new client for each step has no earlier resolution to fall back on. It takes over the
      // address and the login from http, and this must happen before the loop below, because
      // resolving changes them in http.
      TIdHTTP plain;
      plain.CurrentURI = http.CurrentURI;
      plain.Request().Username = http.Request().Username;
      plain.Request().Password = http.Request().Password;
      for (TIdHTTP* client : {&http, &plain}) {
        TIdHTTPRequest& request = client->Request();
        request.TargetURL = step.url;
        request.RequestMethod = step.method;
        request.UploadStream = &upload;
        client->ResolveTarget(request);
      }
      const TIdHTTPRequest& got = http.Request();
      const TIdHTTPRequest& want = plain.Request();
      EXPECT_EQ(got.TargetURL, want.TargetURL) << step.url;
      EXPECT_EQ(got.Host, want.Host) << step.url;
      EXPECT_EQ(got.ContentLength(), want.ContentLength()) << step.url;
      EXPECT_EQ(got.Username, want.Username) << step.url;
      EXPECT_EQ(got.Password, want.Password) << step.url;
      // All the parts of the address are compared, not only the target, since the next step
      // resolves against them and a wrong part would show up only later.
      const auto parts = [](const TIdURI& AURI) {
        return std::vector<std::string>{AURI.Scheme,       AURI.HostName,  AURI.PortText,  AURI.Directory,
                                        AURI.DocumentName, AURI.QueryText, AURI.LoginName, AURI.LoginPassword};
      };
      EXPECT_EQ(parts(http.CurrentURI), parts(plain.CurrentURI)) << step.url;
    }
  }
}

// The endpoint chosen again for the same origin and proxy is the one chosen before; a client that
// chooses it from scratch must choose the same, whatever came before.
TEST(IdHTTP, SelectEndpointAgainChoosesAsFromScratch) {
  // One step is an origin and a proxy; an empty proxy with port 0 means a direct connection.
  struct Step {
    std::string scheme, host, port, proxy;
    std::int32_t proxyPort;
  };
  // Steps change one part at a time, and most are then repeated: port, host, letter case of the
  // scheme, proxy port, and the proxy being removed. The port 080 is the same number as 80 in
  // another text, so it shows whether a choice made for one text is wrongly kept for another.
  const std::vector<std::vector<Step>> runs = {
      {{"http", "h.test", "80", "", 0},
       {"http", "h.test", "80", "", 0},
       {"http", "h.test", "8080", "", 0},
       {"http", "h.test", "8080", "", 0},
       {"http", "o.test", "8080", "", 0},
       {"HTTPS", "o.test", "8080", "", 0},
       {"https", "o.test", "8080", "", 0}},
      {{"http", "h.test", "80", "p.test", 3128},
       {"http", "h.test", "80", "p.test", 3128},
       {"http", "h.test", "80", "p.test", 3129},
       {"https", "h.test", "443", "p.test", 3129},
       {"https", "h.test", "443", "p.test", 3129},
       {"https", "h.test", "443", "", 0},
       {"https", "h.test", "080", "", 0},
       {"https", "h.test", "080", "", 0}},
  };
  for (const std::vector<Step>& run : runs) {
    TIdHTTP http;
    for (const Step& step : run) {
      // The new client starts from the host and port that http has now, so that both choose from
      // the same state but only http has made a choice before.
      TIdHTTP plain;
      plain.AssignHost(http.Host());
      plain.AssignPort(http.Port());
      // AssignHost and AssignPort also write into CurrentURI, so the origin of the step has to be
      // set after them, or it would be overwritten.
      for (TIdHTTP* client : {&http, &plain}) {
        client->CurrentURI.Scheme = step.scheme;
        client->CurrentURI.HostName = step.host;
        client->CurrentURI.PortText = step.port;
        client->ProxyParams.SetProxyServer(step.proxy);
        client->ProxyParams.SetProxyPort(step.proxyPort);
      }
      const std::string where = step.scheme + "://" + step.host + ":" + step.port + " via " + step.proxy;
      EXPECT_EQ(http.SelectEndpoint(), plain.SelectEndpoint()) << where;
      EXPECT_EQ(http.Host(), plain.Host()) << where;
      EXPECT_EQ(http.Port(), plain.Port()) << where;
      // SelectEndpoint may touch the port text as well, so it is compared after the call and not
      // taken from the step.
      EXPECT_EQ(http.CurrentURI.PortText, plain.CurrentURI.PortText) << where;
    }
  }
}

// The first URL leaves port 8080 behind. The ftp URL names no port and its scheme has no known
// default, so the call must raise rather than go on with the old port.
TEST(IdHTTP, ResolveTargetRefusesAnUnknownSchemeWithoutAPort) {
  TIdHTTP http;
  http.Request().TargetURL = "http://h.test:8080/";
  http.ResolveTarget(http.Request());
  http.Request().TargetURL = "ftp://h.test/file";
  EXPECT_THROW(http.ResolveTarget(http.Request()), EIdUnknownProtocol);
}

// The login goes to two places: the request, which uses it, and CurrentURI.
TEST(IdHTTP, ResolveTargetTakesCredentialsFromTheURL) {
  TIdHTTP http;
  http.Request().TargetURL = "http://user:pw@h.test/";
  http.ResolveTarget(http.Request());
  EXPECT_EQ(http.Request().Username, "user");
  EXPECT_EQ(http.Request().Password, "pw");
  EXPECT_EQ(http.CurrentURI.LoginName, "user");
}

TEST(IdHTTP, ParseStatusCode) {
  struct Case {
    std::string line;
    std::int32_t code;
  };
  // The number is what stands between the first space and the next one, with extra spaces skipped.
  // If it is absent, not a number or too large for 32 bits, the code is -1, but a sign is
  // accepted. A tab before the number is ignored, and so is one at the end of the line; between
  // the number and a space it belongs to the number and spoils it, as with 301. In "HTTP 1.1 200
  // OK" the second word is 1.1, so the 200 is never looked at.
  const Case cases[] = {{"HTTP/1.1 200 OK", 200},
                        {"HTTP/1.1 200", 200},
                        {"HTTP/1.0  404  Not Found", 404},
                        {"", -1},
                        {"HTTP/1.1", -1},
                        {"HTTP/1.1 abc", -1},
                        {"HTTP/1.1 99999999999", -1},
                        {"HTTP/1.1 -5 odd", -5},
                        {"HTTP/1.1 \t301\t Moved", -1},
                        {"HTTP/1.1 \t302", 302},
                        {" 200 OK", 200},
                        {"HTTP/1.1 ", -1},
                        // Beside the usual shape, which is read in place: a byte more or less, or another byte.
                        {"HTTP/1.1 2000 OK", 2000},
                        {"HTTP/1.1 20 OK", 20},
                        {"HTTP/1.1 20x OK", -1},
                        {"HTTP/1.1 204\x01", 204},
                        {"HTTP/1.1 204\t", 204},
                        {"HTTP 1.1 200 OK", -1},
                        {"HTTP/1.1 000", 0},
                        {"HTTP/1.1  200 OK", 200}};
  // One client serves all the cases, so a line without a number must overwrite the code of the
  // line before with -1 and not leave it standing.
  TIdHTTP http;
  for (const Case& c : cases) {
    http.LastResponse().StatusLine = c.line;
    EXPECT_EQ(http.LastResponse().ParseStatusCode(), c.code) << c.line;
    EXPECT_EQ(http.LastResponse().StatusCode, c.code) << c.line;
  }
}

// No transport is set, so the client is not connected and the result is false even for 1.1. The
// version is still read from the line, and a line without one counts as 1.0.
TEST(IdHTTP, EvaluateKeepAliveReadsTheVersionButAClosedConnectionIsNeverKept) {
  TIdHTTP http;
  TIdHTTPResponse& response = http.LastResponse();
  response.StatusLine = "HTTP/1.1 200 OK";
  EXPECT_FALSE(response.EvaluateKeepAlive());
  EXPECT_EQ(response.StatusVersion, pv1_1);
  response.StatusLine = "HTTP/1.0 200 OK";
  response.EvaluateKeepAlive();
  EXPECT_EQ(response.StatusVersion, pv1_0);
  response.StatusLine = "junk";
  response.EvaluateKeepAlive();
  EXPECT_EQ(response.StatusVersion, pv1_0);
}

// On an open connection the tokens of both header values decide, in any letter case and place of
// their lists; a "close" anywhere wins.
TEST(IdHTTP, EvaluateKeepAliveOnAnOpenConnection) {
  struct Case {
    TIdHTTPProtocolVersion client;
    const char* status;
    const char* connection;
    const char* proxyConnection;
    bool kept;
  };
  // Without a token the connection is kept only if both sides speak 1.1; if either speaks 1.0, a
  // keep-alive token is needed. Tokens are compared whole, so "closed" and "x-close" do not count
  // as close. In the last row the close of one header beats the keep-alive of the other.
  const Case cases[] = {
      {pv1_1, "HTTP/1.1 200 OK", "", "", true},
      {pv1_1, "HTTP/1.1 200 OK", " Close ", "", false},
      {pv1_1, "HTTP/1.1 200 OK", "keep-alive, close", "", false},
      {pv1_1, "HTTP/1.1 200 OK", "", "upgrade,CLOSE", false},
      {pv1_1, "HTTP/1.1 200 OK", "closed, x-close", "", true},
      {pv1_1, "HTTP/1.0 200 OK", "", "", false},
      {pv1_1, "HTTP/1.0 200 OK", "Keep-Alive", "", true},
      {pv1_0, "HTTP/1.1 200 OK", "", "", false},
      {pv1_0, "HTTP/1.1 200 OK", "", "te , keep-alive", true},
      {pv1_0, "HTTP/1.1 200 OK", "keep-alive", "close", false},
  };
  for (const Case& c : cases) {
    TScriptedIOHandler io;
    // Nothing is scripted, so the peer has to stay quiet: a peer that closes at once would make
    // every result false.
    io.CloseWhenDrained = false;
    TIdHTTP http;
    http.SetIOHandler(&io);
    http.ProtocolVersion = c.client;
    TIdHTTPResponse& response = http.LastResponse();
    response.StatusLine = c.status;
    response.Connection = c.connection;
    response.ProxyConnection = c.proxyConnection;
    EXPECT_EQ(response.EvaluateKeepAlive(), c.kept) << c.status << " | " << c.connection << " | " << c.proxyConnection;
    EXPECT_EQ(response.KeepConnection, c.kept);
  }
}

// HandleRedirects gives the first answer, and a handler may overrule it.
TEST(IdHTTP, ConfirmRedirect) {
  TIdHTTP http;
  std::string location = "/x";
  TIdHTTPMethod method = hmGet;
  EXPECT_FALSE(http.ConfirmRedirect(location, method, 1));
  http.HandleRedirects = true;
  EXPECT_TRUE(http.ConfirmRedirect(location, method, 1));
  // The handler gets the destination and the method by reference, and its changes reach the caller
  // even though it refuses the redirect. The number it sees is the 4 passed below; the 99 it
  // writes does not come back, since the caller passes a plain literal.
  http.OnRedirect = [](TComponent&, std::string& ADest, std::int32_t& ANum, bool& AHandled, TIdHTTPMethod& AMethod) {
    EXPECT_EQ(ANum, 4);
    ADest = "/y";
    ANum = 99;
    AHandled = false;
    AMethod = hmHead;
  };
  EXPECT_FALSE(http.ConfirmRedirect(location, method, 4));
  EXPECT_EQ(location, "/y");
  EXPECT_EQ(method, hmHead);
}

// Three calls go one step further each: no usable scheme, then a scheme but nobody to supply a
// login, then a handler that declines. Each returns false, so the state left behind tells them
// apart.
TEST(IdHTTP, TryAuthorizeWithoutARegisteredSchemeOrHandler) {
  TIdHTTP http;
  bool selected = false;
  bool asked = false;
  // The handler only notes that it was called and leaves the class as it is, so the scheme chosen
  // by the client stands.
  http.OnSelectAuthorization = [&](TComponent&, TIdAuthenticationClass&, const TIdHeaderList&) { selected = true; };
  TIdHTTPResponse& response = http.LastResponse();
  response.WWWAuthenticate.Add("Digest realm=a");
  EXPECT_FALSE(http.TryAuthorize(http.Request(), response));
  EXPECT_FALSE(selected);
  EXPECT_EQ(http.Request().Authenticator, nullptr);

  // The Digest line stays in the list, so the client has to pass over it to reach Basic.
  response.WWWAuthenticate.Add("Basic realm=b");
  EXPECT_FALSE(http.TryAuthorize(http.Request(), response));  // no OnAuthorization
  EXPECT_TRUE(selected);
  // The authenticator is made before a login is asked for, so it exists even though the call
  // failed.
  EXPECT_NE(http.Request().Authenticator, nullptr);
  // The first call counts as an attempt too, although it found no scheme.
  EXPECT_EQ(http.AuthAttempts, 2);

  http.OnAuthorization = [&](TComponent&, TIdAuthentication&, bool& AHandled) {
    asked = true;
    AHandled = false;
  };
  EXPECT_FALSE(http.TryAuthorize(http.Request(), response));
  EXPECT_TRUE(asked);
}

// The response here is empty, so the manager is made on the first permitted call whether or not
// there are cookies to store.
TEST(IdHTTP, StoreCookiesMakesTheManagerOnlyWhenAllowed) {
  TIdHTTP http;
  http.AllowCookies = false;
  http.StoreCookies(http.Request(), http.LastResponse());
  EXPECT_EQ(http.CookieManager(), nullptr);
  http.AllowCookies = true;
  http.StoreCookies(http.Request(), http.LastResponse());
  EXPECT_NE(http.CookieManager(), nullptr);
  EXPECT_TRUE(http.OwnsCookieManager());
  // A manager passed in from outside replaces the client's own and stays the property of the
  // caller.
  TIdCookieManager outside;
  http.SetCookieManager(&outside);
  EXPECT_FALSE(http.OwnsCookieManager());
  // The outside manager is declared after the client and so is destroyed before it; taking it out
  // here leaves the client no pointer to a dead object.
  http.SetCookieManager(nullptr);
  EXPECT_EQ(http.CookieManager(), nullptr);
}
