// TIdHTTP against our scripted server on loopback: the exact request bytes the client writes, and
// what it makes of each kind of response.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "connection/IdSSLIOHandlerSocket.h"
#include "http/IdCookieManager.h"
#include "http/IdHTTP.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "stack/IdSocketHandle.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raising.h"
#include "tests/support/RequestHead.h"
#include "tests/support/ScriptedHTTPServer.h"
#include "util/IdStreams.h"

namespace {

THTTPReply Ok(const std::string& ABody, const std::string& AHeaders = {}) {
  return {ReplyWithBody("HTTP/1.1 200 OK", AHeaders, ABody)};
}

THTTPReply Redirect(const std::string& ALocation) {
  return {ReplyWithBody("HTTP/1.1 302 Found", "Location: " + ALocation + "\r\n", "moved")};
}

std::string HostOf(const TScriptedHTTPServer& AServer) {
  return "127.0.0.1:" + std::to_string(AServer.Port());
}

}  // namespace

TEST(HTTPClient, DefaultGetWritesSevenLines) {
  TScriptedHTTPServer server({Ok("<html></html>")});
  TIdHTTP http;
  http.Request().AcceptCharSet = "utf-8";
  EXPECT_EQ(http.FetchDocument(server.Url()), "<html></html>");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], DefaultRequestHead("/", HostOf(server), "Accept-Charset: utf-8\r\n"));
}

// The request head is one write; with the TCP delay on, a body written after it would wait for the
// server's delayed acknowledgement of the head.
TEST(HTTPClient, OwnSocketSendsWithoutDelay) {
  TScriptedHTTPServer server({Ok("x")});
  TIdHTTP http;
  http.FetchDocument(server.Url());
  ASSERT_NE(http.SocketHandler(), nullptr);
  EXPECT_FALSE(http.SocketHandler()->UseNagle);
  std::int32_t noDelay = 0;
  std::int32_t length = sizeof noDelay;
  ASSERT_EQ(GlobalStack->GetSocketOption(http.SocketHandler()->BoundSocket()->SocketId(), Id_IPPROTO_TCP,
                                         Id_TCP_NODELAY, &noDelay, length),
            0);
  EXPECT_NE(noDelay, 0);
}

TEST(HTTPClient, KeepsTheConnectionAcrossCallsUnderHTTP11) {
  TScriptedHTTPServer server({Ok("one"), Ok("two")});
  TIdHTTP http;
  EXPECT_EQ(http.FetchDocument(server.Url("/a")), "one");
  EXPECT_EQ(http.FetchDocument(server.Url("/b")), "two");
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(http.ExchangeCount, 0);
}

TEST(HTTPClient, ClosesWhenTheServerSaysClose) {
  TScriptedHTTPServer server({Ok("one", "Connection:  Close \r\n"), Ok("two")});
  TIdHTTP http;
  EXPECT_EQ(http.FetchDocument(server.Url()), "one");
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(http.FetchDocument(server.Url()), "two");
  EXPECT_EQ(server.Connections(), 2);
}

// HTTP/1.0 on either side closes unless "keep-alive" is said; "Connection" is a list of tokens.
TEST(HTTPClient, KeepAliveByVersionAndConnectionTokens) {
  struct Case {
    TIdHTTPProtocolVersion version;
    std::string statusLine, headers;
    bool kept;
  };
  const Case cases[] = {{pv1_0, "HTTP/1.0 200 OK", "", false},
                        {pv1_0, "HTTP/1.0 200 OK", "Connection: Keep-Alive\r\n", true},
                        {pv1_0, "HTTP/1.1 200 OK", "Proxy-Connection: keep-alive\r\n", true},
                        {pv1_0, "HTTP/1.1 200 OK", "Connection: TE, keep-alive\r\n", true},
                        {pv1_0, "HTTP/1.1 200 OK", "", false},
                        {pv1_1, "HTTP/1.0 200 OK", "", false},
                        {pv1_1, "HTTP/1.0 200 OK", "Connection: keep-alive\r\n", true},
                        {pv1_1, "HTTP/1.1 200 OK", "", true},
                        {pv1_1, "HTTP/1.1 200 OK", "Connection: close, TE\r\n", false},
                        {pv1_1, "HTTP/1.1 200 OK", "Connection: TE,Close \r\n", false},
                        {pv1_1, "HTTP/1.1 200 OK", "Connection: closed\r\n", true},
                        {pv1_1, "HTTP/1.1 200 OK", "Proxy-Connection: close\r\n", false}};
  for (const Case& c : cases) {
    TScriptedHTTPServer server({{ReplyWithBody(c.statusLine, c.headers, "x")}});
    TIdHTTP http;
    http.ProtocolVersion = c.version;
    http.FetchDocument(server.Url());
    const std::string label = (c.version == pv1_0 ? "client 1.0, " : "client 1.1, ") + c.statusLine + " " + c.headers;
    EXPECT_EQ(http.IsConnected(), c.kept) << label;
    EXPECT_EQ(http.LastResponse().KeepConnection, c.kept) << label;
    EXPECT_EQ(http.LastResponse().StatusVersion, c.statusLine[7] == '0' ? pv1_0 : pv1_1) << label;
  }
}

// A kept connection that the server closed before answering: a GET goes once more on a new
// connection; a POST, a fresh connection or a second loss fails.
TEST(HTTPClient, AGetIsSentAgainWhenAKeptConnectionWasClosed) {
  const THTTPReply silentClose{"", true};
  {
    TScriptedHTTPServer server({Ok("one"), silentClose, Ok("two")});
    TIdHTTP http;
    EXPECT_EQ(http.FetchDocument(server.Url("/a")), "one");
    EXPECT_EQ(http.FetchDocument(server.Url("/b")), "two");
    EXPECT_EQ(server.Connections(), 2);
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2], DefaultRequestHead("/b", HostOf(server)));
    EXPECT_EQ(http.ExchangeCount, 0);
  }
  {
    TScriptedHTTPServer server({Ok("one"), silentClose, silentClose, Ok("never")});
    TIdHTTP http;
    http.FetchDocument(server.Url());
    EXPECT_THROW(http.FetchDocument(server.Url()), EIdConnClosedGracefully);
    EXPECT_EQ(server.Requests().size(), 3u);
  }
  {
    TScriptedHTTPServer server({Ok("one"), silentClose, Ok("never")});
    TIdHTTP http;
    http.FetchDocument(server.Url());
    TStringStream upload;
    upload.WriteText("data");
    TStringStream response;
    EXPECT_THROW(http.RunRequest(hmPost, server.Url(), &response, &upload), EIdConnClosedGracefully);
    EXPECT_EQ(server.Requests().size(), 2u);
  }
  {
    TScriptedHTTPServer server({silentClose, Ok("never")});
    TIdHTTP http;
    EXPECT_THROW(http.FetchDocument(server.Url()), EIdConnClosedGracefully);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

// The scripted server plays an HTTP proxy here: the request line then carries the absolute URL,
// so the host and port the client resolved can be read off it, whatever host a URL names.
TEST(HTTPClient, HostHeaderAndPortOfEachURL) {
  TScriptedHTTPServer proxy({Ok("x")});
  TIdHTTP http;
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  const std::vector<std::string> urls = {"http://a.test:8080/one", "http://b.test/two", "http://c.test:80/x",
                                         "http://d.test:81/", "http://e.test/q?x=1"};
  for (const std::string& url : urls) http.FetchDocument(url);
  const std::vector<std::string> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), urls.size());
  struct Want {
    std::string line, host;
  };
  const Want want[] = {{"GET http://a.test:8080/one HTTP/1.1", "a.test:8080"},
                       {"GET http://b.test:80/two HTTP/1.1", "b.test"},  // the port of its scheme
                       {"GET http://c.test:80/x HTTP/1.1", "c.test"},
                       {"GET http://d.test:81/ HTTP/1.1", "d.test:81"},
                       {"GET http://e.test:80/q?x=1 HTTP/1.1", "e.test"}};
  for (std::size_t i = 0; i < urls.size(); ++i) {
    EXPECT_EQ(RequestLine(requests[i]), want[i].line) << urls[i];
    EXPECT_EQ(HeaderValue(requests[i], "Host"), want[i].host) << urls[i];
  }
  EXPECT_EQ(proxy.Connections(), 1);
}

TEST(HTTPClient, KeepAliveHeadersUnderHTTP10) {
  struct Case {
    bool viaProxy;
    TIdHTTPProtocolVersion version;
    std::string connection, proxyConnection;
  };
  const Case cases[] = {{false, pv1_0, "keep-alive", "(none)"},
                        {true, pv1_0, "(none)", "keep-alive"},
                        {false, pv1_1, "(none)", "(none)"},
                        {true, pv1_1, "(none)", "(none)"}};
  for (const Case& c : cases) {
    TScriptedHTTPServer server({Ok("x", "Connection: keep-alive\r\n")});
    TIdHTTP http;
    http.ProtocolVersion = c.version;
    if (c.viaProxy) {
      http.ProxyParams.SetProxyServer("127.0.0.1");
      http.ProxyParams.SetProxyPort(server.Port());
    }
    http.FetchDocument(c.viaProxy ? "http://origin.test/" : server.Url());
    const std::string request = server.Requests().at(0);
    const std::string label = std::string(c.viaProxy ? "proxy " : "direct ") + (c.version == pv1_0 ? "1.0" : "1.1");
    EXPECT_EQ(HeaderValue(request, "Connection"), c.connection) << label;
    EXPECT_EQ(HeaderValue(request, "Proxy-Connection"), c.proxyConnection) << label;
    EXPECT_TRUE(request.find(c.version == pv1_0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n") != std::string::npos) << label;
  }
}

TEST(HTTPClient, MethodsWriteTheirRequestLines) {
  TScriptedHTTPServer server({Ok("done")});
  TIdHTTP http;
  TStringStream upload;
  upload.WriteText("hello");
  TStringStream body;
  http.RunRequest(hmPost, server.Url("/form"), &body, &upload);
  http.RunRequest(hmOptions, server.Url("/*"), &body, nullptr);
  http.RunRequest(hmDelete, server.Url("/item/7"), &body, nullptr);
  http.RunRequest(hmPut, server.Url("/item/7"), &body, &upload);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], "POST /form HTTP/1.1\r\nContent-Type: text/html\r\nContent-Length: 5\r\nHost: " +
                             HostOf(server) + "\r\nAccept: text/html, */*\r\n" + DefaultUserAgentLine + "\r\nhello");
  EXPECT_EQ(RequestLine(requests[1]), "OPTIONS * HTTP/1.1");
  EXPECT_EQ(RequestLine(requests[2]), "DELETE /item/7 HTTP/1.1");
  EXPECT_EQ(HeaderValue(requests[2], "Content-Length"), "(none)");
  EXPECT_EQ(RequestLine(requests[3]), "PUT /item/7 HTTP/1.1");
  EXPECT_EQ(requests[3].substr(requests[3].size() - 5), "hello");
}

TEST(HTTPClient, HTTP11MethodsAreRefusedUnderHTTP10) {
  TIdHTTP http;
  http.ProtocolVersion = pv1_0;
  for (const TIdHTTPMethod method : {hmOptions, hmTrace, hmPut, hmDelete}) {
    EXPECT_EQ(MessageOf<EIdException>([&] { http.RunRequest(method, "http://127.0.0.1:1/", nullptr, nullptr); }),
              IdResourceStrings::RSHTTPMethodRequiresVersion)
        << int(method);
  }
}

TEST(HTTPClient, StatusTable) {
  struct Case {
    std::string name;
    std::vector<THTTPReply> replies;
    int wantCode;  // 0: the call succeeds
    std::string wantBody;
  };
  const std::string thirty(30, 'e');
  const Case cases[] = {
      {"100 is read past",
       {{"HTTP/1.1 100 Continue\r\n\r\n" + ReplyWithBody("HTTP/1.1 200 OK", "", "after")}},
       0,
       "after"},
      // Nothing is read for a 204, whatever its Content-Length says: the next reply comes at once.
      {"204", {{"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n"}}, 0, ""},
      {"304", {{"HTTP/1.1 304 Not Modified\r\n\r\n"}}, 304, ""},
      {"102 and 103 are read past",
       {{"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n" +
         ReplyWithBody("HTTP/1.1 200 OK", "", "final")}},
       0,
       "final"},
      {"101 is no interim answer", {{ReplyWithBody("HTTP/1.1 101 Switching Protocols", "", "")}}, 101, ""},
      {"404 body", {{ReplyWithBody("HTTP/1.1 404 Not Found", "", thirty)}}, 404, thirty},
      {"500", {{ReplyWithBody("HTTP/1.1 500 Oops", "", "bad")}}, 500, "bad"},
      {"302 by default", {Redirect("/elsewhere")}, 302, "moved"},
      {"201 with Location", {{ReplyWithBody("HTTP/1.1 201 Created", "Location: /new\r\n", "made")}}, 201, "made"},
      {"401 without handler",
       {{ReplyWithBody("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n", "who")}},
       401,
       "who"},
      {"407 unregistered scheme",
       {{ReplyWithBody("HTTP/1.1 407 Proxy Authentication Required", "Proxy-Authenticate: Digest realm=x\r\n", "")}},
       407,
       ""},
  };
  for (const Case& c : cases) {
    TScriptedHTTPServer server(c.replies);
    TIdHTTP http;
    std::string got;
    int code = 0;
    try {
      got = http.FetchDocument(server.Url());
    } catch (const EIdHTTPProtocolException& e) {
      code = e.ReplyCode;
      got = e.BodyText;
      EXPECT_EQ(e.Message, http.LastResponse().StatusLine) << c.name;
    }
    EXPECT_EQ(code, c.wantCode) << c.name;
    EXPECT_EQ(got, c.wantBody) << c.name;
    EXPECT_EQ(server.Requests().size(), 1u) << c.name;
    // Every reply was read exactly to its end, so the connection serves the next call.
    EXPECT_TRUE(http.IsConnected()) << c.name;
  }
}

TEST(HTTPClient, HeadReadsNoBody) {
  TScriptedHTTPServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"}, Ok("next")});
  TIdHTTP http;
  TStringStream body;
  http.RunRequest(hmHead, server.Url(), &body, nullptr);
  EXPECT_EQ(body.DataString(), "");
  EXPECT_EQ(http.FetchDocument(server.Url()), "next");
  EXPECT_EQ(server.Connections(), 1);
}

TEST(HTTPClient, EmptyStatusLine) {
  TScriptedHTTPServer server({{"\r\n\r\n", true}});
  TIdHTTP http;
  const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(server.Url()); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ReplyCode, -1);
  EXPECT_EQ(e->Message, "");
  EXPECT_EQ(http.LastResponse().StatusCode, -1);
}

// The server closes inside the header block: the block ends quietly, and a success whose body can
// no longer be read fails as a response cut inside its head.
TEST(HTTPClient, SuccessOnAClosedConnection) {
  TScriptedHTTPServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", true}});
  TIdHTTP http;
  EXPECT_EQ(OutcomeOf([&] { http.FetchDocument(server.Url()); }),
            Raised<EIdException>(IdResourceStrings::RSHTTPTruncatedHead));
  EXPECT_EQ(http.LastResponse().ContentLength(), 5);
  EXPECT_FALSE(http.IsConnected());
}

TEST(HTTPClient, BodiesByLengthChunksAndClose) {
  struct Case {
    std::string name;
    THTTPReply reply;
    std::string want;
    // A constructor, not aggregate initialisation: GCC 12 at -O3 warns falsely (-Wmaybe-uninitialized)
    // about the clean-up of a partly built aggregate array.
    Case(std::string AName, THTTPReply AReply, std::string AWant)
        : name(std::move(AName)), reply(std::move(AReply)), want(std::move(AWant)) {}
  };
  const std::string a26(26, 'a');
  const std::string b16(16, 'b');
  const Case cases[] = {
      {"chunks with an extension after a space",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + a26 + "\r\n10 ext\r\n" + b16 + "\r\n0\r\n\r\n"},
       a26 + b16},
      {"an extension after ';'",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;ext=1\r\n" + a26 + "\r\n0\r\n\r\n"},
       a26},
      {"trailer lines are dropped",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n"},
       "abc"},
      {"chunked wins over Content-Length",
       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n0\r\n\r\n"},
       "abcdef"},
      {"bytes past the length are no next response",
       {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfake"},
       "abc"},
      {"'Chunked' is not chunked: until close",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true},
       "3\r\nabc\r\n0\r\n\r\n"},
      {"until close", {"HTTP/1.1 200 OK\r\n\r\neverything", true}, "everything"},
      {"Content-Length 0", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, ""},
  };
  for (const Case& c : cases) {
    // The second reply shows that the first was read to its end and nothing of it stayed queued.
    TScriptedHTTPServer server({c.reply, Ok("second")});
    TIdHTTP http;
    EXPECT_EQ(http.FetchDocument(server.Url()), c.want) << c.name;
    EXPECT_EQ(http.FetchDocument(server.Url()), "second") << c.name;
  }
}

// A body cut short of its framing, or a chunk size that is no number, fails the call: the page is
// never taken for whole, and the connection goes.
TEST(HTTPClient, ABrokenBodyIsAFailure) {
  struct Case {
    std::string name, reply, want;
  };
  const std::string head = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {"known length", head + "Content-Length: 100\r\n\r\n" + std::string(28, 'k'),
       Raised<EIdTruncatedBody>("Connection closed after 28 of 100 bytes of the body")},
      {"chunked",
       head + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + std::string(16, 'a') + "\r\n20\r\n" + std::string(12, 'b'),
       Raised<EIdTruncatedBody>("Connection closed inside a chunk after 28 bytes of the body")},
      {"chunked, in a size line", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1",
       Raised<EIdTruncatedBody>("Connection closed inside a chunk after 3 bytes of the body")},
      {"chunked, before the trailer ends", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n",
       Raised<EIdTruncatedBody>("Connection closed inside a chunk after 3 bytes of the body")},
      {"not a size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
       Raised<EIdException>("Invalid chunk size line: zz")},
      {"a size beyond 63 bits", head + "Transfer-Encoding: chunked\r\n\r\n8000000000000000\r\nabc\r\n",
       Raised<EIdException>(IdResourceStrings::RSHTTPChunkSizeTooLarge)},
  };
  for (const Case& c : cases) {
    TScriptedHTTPServer server({{c.reply, true}});
    TIdHTTP http;
    EXPECT_EQ(OutcomeOf([&] { http.FetchDocument(server.Url()); }), c.want) << c.name;
    EXPECT_FALSE(http.IsConnected()) << c.name;
  }
}

// Reaching the limit is a failure with the last redirect's status line, whatever the handler
// answers; RedirectMaximum counts exchanges, so 15 follows 14 redirects.
TEST(HTTPClient, RedirectsStopAtTheLimit) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 307 Again", "Location: /again\r\n", "moved")}});
  TIdHTTP http;
  http.HandleRedirects = true;
  std::vector<std::int32_t> seen;
  http.OnRedirect = [&](TComponent&, std::string&, std::int32_t& ANum, bool& AHandled, TIdHTTPMethod&) {
    seen.push_back(ANum);
    AHandled = true;
  };
  const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(server.Url()); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ReplyCode, 307);
  EXPECT_EQ(e->Message, "HTTP/1.1 307 Again");
  EXPECT_EQ(e->BodyText, "moved");
  EXPECT_EQ(server.Requests().size(), 15u);  // 14 followed, the 15th fails the call
  EXPECT_EQ(seen.size(), 15u);
  EXPECT_EQ(seen.back(), 15);
}

TEST(HTTPClient, RedirectHandlerChangesTheLocationWithoutFollowing) {
  TScriptedHTTPServer server({Redirect("/old")});
  TIdHTTP http;
  http.OnRedirect = [](TComponent&, std::string& ADest, std::int32_t&, bool& AHandled, TIdHTTPMethod&) {
    ADest = "/changed";
    AHandled = true;
  };
  EXPECT_EQ(http.FetchDocument(server.Url()), "");
  EXPECT_EQ(http.LastResponse().Location, "/changed");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Every call counts its redirects afresh: failed calls never use up the limit of a later one.
TEST(HTTPClient, ExchangeCountStartsAfreshWithEveryCall) {
  const THTTPReply notFound{ReplyWithBody("HTTP/1.1 404 Not Found", "", "")};
  TScriptedHTTPServer server({Redirect("/b"), notFound, Redirect("/b"), notFound, Redirect("/c"), Ok("landed")});
  TIdHTTP http;
  http.HandleRedirects = true;
  http.RedirectMaximum = 3;
  for (int call = 0; call < 2; ++call) {
    EXPECT_TRUE(Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(server.Url("/a")); }));
    EXPECT_EQ(http.ExchangeCount, 2) << call;  // a failed call leaves its count until the next call
  }
  EXPECT_EQ(http.FetchDocument(server.Url("/a")), "landed");
  EXPECT_EQ(http.ExchangeCount, 0);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(RequestLine(requests[5]), "GET /c HTTP/1.1");
}

TEST(HTTPClient, FollowedRedirectCutsTheCallersStreamBack) {
  TScriptedHTTPServer server({Redirect("/there"), Ok("0123456789")});
  TIdHTTP http;
  http.HandleRedirects = true;
  TStringStream stream;
  stream.WriteText(std::string(150, 'p'));
  stream.SetPosition(100);
  http.FetchToStream(server.Url(), &stream);
  EXPECT_EQ(stream.DataString(), std::string(100, 'p') + "0123456789");
}

TEST(HTTPClient, RelativeRedirectKeepsHostAndResolvesDots) {
  TScriptedHTTPServer server({Redirect("../up/page.html"), Ok("landed")});
  TIdHTTP http;
  http.HandleRedirects = true;
  EXPECT_EQ(http.FetchDocument(server.Url("/dir/sub/start.html")), "landed");
  EXPECT_EQ(server.Requests().at(1), DefaultRequestHead("/dir/up/page.html", HostOf(server)));
}

// A redirect's fragment is the client's own and never goes to the server; a reference that is
// only a query keeps the current document (RFC 3986 5.2.2).
TEST(HTTPClient, ARedirectsFragmentStaysHomeAndAQueryAloneKeepsTheDocument) {
  const struct {
    std::string Location;
    std::string Path;  // of the request that follows it, from /dir/start.html
  } cases[] = {
      {"/page.html#top", "/page.html"},
      {"next.html#part-2", "/dir/next.html"},
      {"?page=2", "/dir/start.html?page=2"},
      {"?page=2#x", "/dir/start.html?page=2"},
  };
  for (const auto& c : cases) {
    TScriptedHTTPServer server({Redirect(c.Location), Ok("landed")});
    TIdHTTP http;
    http.HandleRedirects = true;
    EXPECT_EQ(http.FetchDocument(server.Url("/dir/start.html")), "landed") << c.Location;
    EXPECT_EQ(RequestLine(server.Requests().at(1)), "GET " + c.Path + " HTTP/1.1") << c.Location;
  }
}

TEST(HTTPClient, CookiesOfOneCallGoWithTheNext) {
  TScriptedHTTPServer server(
      {Ok("first", "Set-Cookie: lang=en; path=/\r\nSet-Cookie: id=7; path=/\r\n"), Ok("second")});
  TIdHTTP http;
  EXPECT_EQ(http.CookieManager(), nullptr);
  http.FetchDocument(server.Url());
  ASSERT_NE(http.CookieManager(), nullptr);
  EXPECT_TRUE(http.OwnsCookieManager());
  http.FetchDocument(server.Url("/docs/"));
  const std::vector<std::string> requests = server.Requests();
  EXPECT_EQ(HeaderValue(requests[0], "Cookie"), "(none)");
  EXPECT_EQ(HeaderValue(requests[1], "Cookie"), "id=7; lang=en");
  // The cookie is the last line of the head.
  EXPECT_EQ(requests[1].substr(requests[1].size() - 25), "Cookie: id=7; lang=en\r\n\r\n");
}

// A cookie set without a path serves the directory of the page that set it and those below it.
TEST(HTTPClient, ACookieWithoutAPathGoesToTheDirectoryItCameFrom) {
  TScriptedHTTPServer server({Ok("x", "Set-Cookie: sid=1\r\n"), Ok("y"), Ok("z"), Ok("w")});
  TIdHTTP http;
  for (const char* path : {"/shop/cart.html", "/shop/item/1", "/shopping/", "/"}) http.FetchDocument(server.Url(path));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(HeaderValue(requests[1], "Cookie"), "sid=1");
  EXPECT_EQ(HeaderValue(requests[2], "Cookie"), "(none)");
  EXPECT_EQ(HeaderValue(requests[3], "Cookie"), "(none)");
}

TEST(HTTPClient, CookieManagerOwnership) {
  TScriptedHTTPServer server({Ok("x")});
  TIdHTTP http;
  http.FetchDocument(server.Url());
  ASSERT_TRUE(http.OwnsCookieManager());
  {
    TIdCookieManager outside;
    http.SetCookieManager(&outside);  // the own one goes
    EXPECT_FALSE(http.OwnsCookieManager());
    EXPECT_EQ(http.CookieManager(), &outside);
  }
  EXPECT_EQ(http.CookieManager(), nullptr);  // cleared when the outside one was destroyed
  http.AllowCookies = false;
  http.FetchDocument(server.Url());
  EXPECT_EQ(http.CookieManager(), nullptr);
}

TEST(HTTPClient, SecureCookiesStayOffAPassThroughTlsHandler) {
  TScriptedHTTPServer server({Ok("x", "Set-Cookie: plain=1; path=/\r\nSet-Cookie: secret=2; path=/; secure\r\n")});
  TIdSSLIOHandlerSocket tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.FetchDocument(server.Url());
  http.FetchDocument(server.Url());
  EXPECT_TRUE(tls.TlsBypass);
  EXPECT_EQ(HeaderValue(server.Requests().at(1), "Cookie"), "plain=1");
}

// Without a handler the client makes its own TLS handler; one of another class cannot run TLS.
TEST(HTTPClient, HttpsWithAHandlerOfAnotherClassIsRefused) {
  TIdIOHandlerSocket plain;
  TIdHTTP http;
  http.SetIOHandler(&plain);
  EXPECT_EQ(MessageOf<EIdIOHandlerPropInvalid>([&] { http.FetchDocument("https://127.0.0.1:1/"); }),
            IdResourceStrings::RSIOHandlerPropInvalid);
}

TEST(HTTPClient, AServerThatAnswersTlsInTheClearFailsTheHandshakeAndIsClosed) {
  TLoopbackServer server([](TTestPeer& APeer, int) {
    APeer.Write("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    APeer.WaitForClose(std::chrono::seconds(5));
  });
  TIdHTTP http;
  const auto fetch = [&] { http.FetchDocument("https://127.0.0.1:" + std::to_string(server.Port()) + "/"); };
#ifdef _WIN32
  // The Windows test runs have no TLS library to load: https fails before it connects.
  EXPECT_EQ(MessageOf<EIdOSSLCouldNotLoadSSLLibrary>(fetch), "Could not load SSL library.");
#else
  EXPECT_EQ(MessageOf<EIdSSLProtocolReplyError>(fetch), "TLS handshake failed: wrong version number");
#endif
  EXPECT_FALSE(http.IsConnected());
}

TEST(HTTPClient, UnknownSchemeWithoutPort) {
  TIdHTTP http;
  EXPECT_THROW(http.FetchDocument("ftp://127.0.0.1/file"), EIdUnknownProtocol);
}

// Control bytes in a URL or a redirect target are written as escapes, so the request line stays
// one line; a header value that holds them is refused before anything is sent.
TEST(HTTPClient, ControlBytesNeverReachTheWireRaw) {
  TScriptedHTTPServer server({{ReplyWithBody("HTTP/1.1 302 Found", "Location: /next\rX-Evil: 1\r\n", "")}, Ok("x")});
  TIdHTTP http;
  http.HandleRedirects = true;
  http.FetchDocument(server.Url("/a b\r\nX-Injected: 1\r\n\r\nGET /second"));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(RequestLine(requests[0]), "GET /a%20b%0D%0AX-Injected:%201%0D%0A%0D%0AGET%20/second HTTP/1.1");
  EXPECT_EQ(RequestLine(requests[1]), "GET /next%0DX-Evil:%201 HTTP/1.1");

  http.Request().UserAgent = "agent\r\nX-Injected: 1";
  EXPECT_EQ(MessageOf<EIdException>([&] { http.FetchDocument(server.Url()); }),
            IdResourceStrings::RSHTTPHeaderControlCharacter);
  http.Request().UserAgent = "agent";
  // A host name goes into "Host": through a proxy nothing resolves it first.
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(server.Port());
  EXPECT_EQ(MessageOf<EIdException>([&] { http.FetchDocument("http://evil.test\r\nX-Injected/"); }),
            IdResourceStrings::RSHTTPHeaderControlCharacter);
  EXPECT_EQ(server.Requests().size(), 2u);
}

// A cookie that holds a control byte is refused when it arrives, so it never stops later requests.
TEST(HTTPClient, ACookieThatHoldsALineBreakIsNeverSent) {
  TScriptedHTTPServer server({Ok("x", "Set-Cookie: a=b\rX-Evil: 1; path=/\r\nSet-Cookie: ok=1; path=/\r\n"), Ok("y")});
  TIdHTTP http;
  http.FetchDocument(server.Url());
  EXPECT_EQ(http.FetchDocument(server.Url()), "y");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(HeaderValue(server.Requests()[1], "Cookie"), "ok=1");
}

// Cookies past a kilobyte and a long custom header each go out on one line: servers refuse folding.
TEST(HTTPClient, LongRequestHeadersAreNeverFolded) {
  const std::string a(700, 'a');
  const std::string b(700, 'b');
  TScriptedHTTPServer server(
      {Ok("x", "Set-Cookie: a=" + a + "; path=/\r\nSet-Cookie: b=" + b + "; path=/\r\n"), Ok("y")});
  TIdHTTP http;
  const std::string custom = std::string(90, 'c') + ", " + std::string(90, 'd');
  http.Request().CustomHeaders.StoreValue("X-Custom", custom);
  http.Request().CustomHeaders.Add("X-Folded: first");
  http.Request().CustomHeaders.Add("   second");
  http.FetchDocument(server.Url());
  EXPECT_EQ(http.FetchDocument(server.Url()), "y");
  const std::string request = server.Requests().at(1);
  EXPECT_EQ(HeaderValue(request, "Cookie"), "b=" + b + "; a=" + a);
  EXPECT_EQ(HeaderValue(request, "X-Custom"), custom);
  EXPECT_EQ(HeaderValue(request, "X-Folded"), "first second");
  EXPECT_EQ(request.find("\r\n "), std::string::npos) << request;
}

TEST(HTTPClient, CredentialsStayWithTheirHostAndPort) {
  TScriptedHTTPServer other({Ok("elsewhere")});
  TScriptedHTTPServer first({Redirect(other.Url("/x"))});
  TIdHTTP http;
  http.HandleRedirects = true;
  http.Request().BasicAuthentication = true;
  http.Request().Username = "user";
  http.Request().Password = "secret";
  EXPECT_EQ(http.FetchDocument(first.Url()), "elsewhere");
  EXPECT_EQ(HeaderValue(first.Requests().at(0), "Authorization"), "Basic dXNlcjpzZWNyZXQ=");
  EXPECT_EQ(HeaderValue(other.Requests().at(0), "Authorization"), "(none)");  // same host, another port
}

TEST(HTTPClient, CredentialsStayWithTheirHostThroughAProxy) {
  TScriptedHTTPServer proxy({Redirect("http://b.test/"), Ok("b"), Redirect("http://a.test/"), Ok("a")});
  TIdHTTP http;
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  http.HandleRedirects = true;
  http.Request().BasicAuthentication = true;
  http.FetchDocument("http://user:pw@a.test/");
  http.FetchDocument("http://b.test/start");
  const std::vector<std::string> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string basic = "Basic dXNlcjpwdw==";
  EXPECT_EQ(HeaderValue(requests[0], "Authorization"), basic);
  EXPECT_EQ(HeaderValue(requests[1], "Authorization"), "(none)");  // redirected to b.test
  // The credentials belong to the host of the call's own URL: b.test is the caller's choice now,
  // and its redirect to a.test is a redirect like any other.
  EXPECT_EQ(HeaderValue(requests[2], "Authorization"), basic);
  EXPECT_EQ(HeaderValue(requests[3], "Authorization"), "(none)");
}

TEST(HTTPClient, ProxyCredentialsGoOnlyToTheProxy) {
  TScriptedHTTPServer server({Ok("x")});
  TIdHTTP http;
  http.ProxyParams.BasicAuthentication = true;
  http.ProxyParams.ProxyUsername = "proxyuser";
  http.ProxyParams.ProxyPassword = "proxypw";
  http.FetchDocument(server.Url());  // no proxy server: the origin must not see them
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(server.Port());
  http.FetchDocument("http://origin.test/");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(HeaderValue(requests[0], "Proxy-Authorization"), "(none)");
  EXPECT_EQ(HeaderValue(requests[1], "Proxy-Authorization"), "Basic cHJveHl1c2VyOnByb3h5cHc=");
}

TEST(HTTPClient, AuthorizationThroughTheHandler) {
  const THTTPReply challenge = {
      ReplyWithBody("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"site\"\r\n", "login")};
  struct Case {
    std::string name;
    bool inProcess;
    std::string wantBody;
    std::size_t wantRequests;
  };
  const Case cases[] = {{"without hoInProcessAuth the 401 body is the answer", false, "login", 1},
                        {"with hoInProcessAuth the request is sent again", true, "welcome", 2}};
  for (const Case& c : cases) {
    TScriptedHTTPServer server({challenge, Ok("welcome")});
    TIdHTTP http;
    if (c.inProcess) http.HTTPOptions.Add(hoInProcessAuth);
    int asked = 0;
    http.OnAuthorization = [&](TComponent&, TIdAuthentication& AAuth, bool& AHandled) {
      ++asked;
      AAuth.SetLoginName("user");
      AAuth.SetLoginPassword("secret");
      AHandled = true;
    };
    EXPECT_EQ(http.FetchDocument(server.Url("/private")), c.wantBody) << c.name;
    EXPECT_EQ(asked, 1) << c.name;
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), c.wantRequests) << c.name;
    if (c.inProcess) {
      EXPECT_EQ(HeaderValue(requests[1], "Authorization"), "Basic dXNlcjpzZWNyZXQ=") << c.name;
    }
    EXPECT_EQ(http.Request().Username, "user") << c.name;
  }
}

// A server that answers every try with a challenge and closes inside the header block: each retry
// goes out on a new connection, and the call still ends after AuthRetries tries.
TEST(HTTPClient, AuthorizationRetriesAreBounded) {
  struct Case {
    std::string name;
    bool proxy;
    std::string reply;
  };
  const Case cases[] = {
      {"401", false, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"},
      {"407", true, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"}};
  for (const Case& c : cases) {
    TScriptedHTTPServer server({{c.reply, true}});
    TIdHTTP http;
    const TIdOnAuthorization grant = [](TComponent&, TIdAuthentication& AAuth, bool& AHandled) {
      AAuth.SetLoginName("user");
      AAuth.SetLoginPassword("wrong");
      AHandled = true;
    };
    http.OnAuthorization = grant;
    http.OnProxyAuthorization = grant;
    std::string url = server.Url();
    if (c.proxy) {
      http.ProxyParams.SetProxyServer("127.0.0.1");
      http.ProxyParams.SetProxyPort(server.Port());
      url = "http://origin.test/";
    }
    const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument(url); });
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->ReplyCode, c.proxy ? 407 : 401) << c.name;
    EXPECT_EQ(server.Requests().size(), 4u) << c.name;  // the first and AuthRetries tries
    EXPECT_EQ(c.proxy ? http.ProxyAuthAttempts : http.AuthAttempts, 3) << c.name;
  }
}

// The scripted server plays the proxy: a CONNECT that is never granted ends the call.
TEST(HTTPClient, TunnelThatIsNeverGrantedEnds) {
  struct Case {
    std::string name;
    THTTPReply reply;
    int wantCode;
    std::size_t wantRequests;  // a redirect ends at once: its Location is no CONNECT target
  };
  const Case cases[] = {{"redirect", Redirect("http://elsewhere.test/"), 302, 1},
                        {"204", {"HTTP/1.1 204 No Content\r\n\r\n"}, 204, 4},
                        {"201", {ReplyWithBody("HTTP/1.1 201 Created", "", "")}, 201, 4}};
  for (const Case& c : cases) {
    TScriptedHTTPServer proxy({c.reply});
    TIdSSLIOHandlerSocket tls;
    TIdHTTP http;
    http.SetIOHandler(&tls);
    http.HandleRedirects = true;
    http.RedirectMaximum = 4;
    http.ProxyParams.SetProxyServer("127.0.0.1");
    http.ProxyParams.SetProxyPort(proxy.Port());
    http.ProxyParams.BasicAuthentication = true;
    http.ProxyParams.ProxyUsername = "proxyuser";
    const auto e = Caught<EIdHTTPProtocolException>([&] { http.FetchDocument("https://origin.test/"); });
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->ReplyCode, c.wantCode) << c.name;
    const std::vector<std::string> requests = proxy.Requests();
    EXPECT_EQ(requests.size(), c.wantRequests) << c.name;
    EXPECT_EQ(RequestLine(requests.at(0)), "CONNECT origin.test:443 HTTP/1.1") << c.name;
    EXPECT_EQ(HeaderValue(requests.at(0), "Proxy-Authorization"), "Basic cHJveHl1c2VyOg==") << c.name;
    EXPECT_TRUE(tls.TlsBypass) << c.name;
  }
}

// The CONNECT request has no body: the length of the POST it would tunnel is not its own.
TEST(HTTPClient, ConnectCarriesNoContentLength) {
  TScriptedHTTPServer proxy({{ReplyWithBody("HTTP/1.1 403 Forbidden", "", "no")}});
  TIdSSLIOHandlerSocket tls;
  TIdHTTP http;
  http.SetIOHandler(&tls);
  http.ReadTimeout = 5000;  // a proxy waiting for a body the CONNECT announced would never answer
  http.ProxyParams.SetProxyServer("127.0.0.1");
  http.ProxyParams.SetProxyPort(proxy.Port());
  TStringStream upload;
  upload.WriteText("12345");
  TStringStream response;
  const auto e =
      Caught<EIdHTTPProtocolException>([&] { http.RunRequest(hmPost, "https://origin.test/", &response, &upload); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ReplyCode, 403);
  const std::string request = proxy.Requests().at(0);
  EXPECT_EQ(RequestLine(request), "CONNECT origin.test:443 HTTP/1.1");
  EXPECT_EQ(HeaderValue(request, "Content-Length"), "(none)") << request;
}
