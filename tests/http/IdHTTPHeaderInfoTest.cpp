#include "http/IdHTTPHeaderInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Raising.h"
#include "util/IdInternetDate.h"
#include "util/IdSysUtils.h"

namespace {

constexpr TDateTime pinnedNow = 45000.25;  // 15 March 2023 06:00, a fixed "now"
const std::string userAgent = "User-Agent: Mozilla/3.0 (compatible; NetStack Library)";

void SetLines(TIdEntityHeaderInfo& AInfo, const std::vector<std::string>& ALines) {
  AInfo.HeaderLines.Clear();
  for (const std::string& line : ALines) AInfo.HeaderLines.Add(line);
}

}  // namespace

TEST(IdHTTPHeaderInfo, FreshRequestBuildsThreeHeaders) {
  TIdRequestHeaderInfo request;
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.Lines(),
            (std::vector<std::string>{"Content-Type: text/html", "Accept: text/html, */*", userAgent}));
  EXPECT_EQ(request.ContentLength(), -1);
  EXPECT_FALSE(request.ContentLengthKnown);
}

// Folding is obsolete in requests and servers answer it with 400: however long, a request header
// stays on one line, and so does a custom header stored through the list.
TEST(IdHTTPHeaderInfo, RequestHeadersAreNeverFolded) {
  TIdRequestHeaderInfo request;
  const std::string longValue = std::string(1500, 'a') + " b, c " + std::string(100, 'd');
  request.UserAgent = longValue;
  request.CustomHeaders.StoreValue("X-Long", longValue);
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.Lines(),
            (std::vector<std::string>{"Content-Type: text/html", "X-Long: " + longValue, "Accept: text/html, */*",
                                      "User-Agent: " + longValue}));
  // A response is still unfolded on read.
  TIdResponseHeaderInfo response;
  SetLines(response, {"Server: a", "  b", "\tc"});
  response.ParseHeaderLinesAt(pinnedNow);
  EXPECT_EQ(response.Server, "a b c");
}

TEST(IdHTTPHeaderInfo, RequestBuildsEveryFieldInOrder) {
  TIdRequestHeaderInfo request;
  request.Connection = "keep-alive";
  request.ContentVersion = "1";
  request.ContentEncoding = "gzip";
  request.ContentLanguage = "en";
  request.SetContentLength(0);
  request.CacheControl = "no-cache";
  request.Date = pinnedNow;
  request.Expires = pinnedNow + 1;
  request.Pragma = "no-cache";
  request.ProxyConnection = "close";
  request.Host = "example.com";
  request.AcceptCharSet = "utf-8";
  request.AcceptEncoding = "identity";
  request.AcceptLanguage = "de";
  request.From = "me@example.com";
  request.Referer = "http://example.com/";
  request.LastModified = pinnedNow - 1;
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.Lines(),
            (std::vector<std::string>{"Connection: keep-alive",
                                      "Content-Version: 1",
                                      "Content-Encoding: gzip",
                                      "Content-Language: en",
                                      "Content-Type: text/html",
                                      "Content-Length: 0",
                                      "Cache-control: no-cache",
                                      "Date: " + FormatInternetDate(pinnedNow, false),
                                      "Expires: " + FormatInternetDate(pinnedNow + 1, false),
                                      "Pragma: no-cache",
                                      "Proxy-Connection: close",
                                      "Host: example.com",
                                      "Accept: text/html, */*",
                                      "Accept-Charset: utf-8",
                                      "Accept-Encoding: identity",
                                      "Accept-Language: de",
                                      "From: me@example.com",
                                      "Referer: http://example.com/",
                                      userAgent,
                                      "If-Modified-Since: " + FormatInternetDate(pinnedNow - 1, false)}));
}

TEST(IdHTTPHeaderInfo, RangeHeader) {
  struct Case {
    std::uint32_t start, end;
    std::string want;
  };
  const Case cases[] = {
      {500, 0, "bytes=500-"}, {0, 99, "bytes=0-99"}, {0, 0, ""}, {4294967295u, 0, "bytes=4294967295-"}};
  for (const Case& c : cases) {
    TIdRequestHeaderInfo request;
    request.ContentRangeStart = c.start;
    request.ContentRangeEnd = c.end;
    request.BuildHeaderLines();
    EXPECT_EQ(request.HeaderLines.LookupValue("Range"), c.want) << c.start << "-" << c.end;
  }
}

TEST(IdHTTPHeaderInfo, CustomHeadersComeLastAndBuiltInsReplaceThem) {
  TIdRequestHeaderInfo request;
  request.CustomHeaders.Add("X-A: 1");
  request.CustomHeaders.Add("Accept: custom/type");
  request.CustomHeaders.Add("X-B: 2");
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.Lines(), (std::vector<std::string>{"Content-Type: text/html", "X-A: 1",
                                                                   "Accept: text/html, */*", "X-B: 2", userAgent}));
}

TEST(IdHTTPHeaderInfo, BasicAuthenticationKeepsItsFirstCredentials) {
  TIdRequestHeaderInfo request;
  request.BasicAuthentication = true;
  request.Username = "Aladdin";
  request.Password = "open sesame";
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.LookupValue("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  ASSERT_NE(request.Authenticator, nullptr);

  request.Password = "changed";
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.LookupValue("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

  request.Authenticator.reset();
  request.BuildHeaderLines();
  EXPECT_EQ(request.HeaderLines.LookupValue("Authorization"), "Basic QWxhZGRpbjpjaGFuZ2Vk");
}

TEST(IdHTTPHeaderInfo, ContentLength) {
  struct Case {
    std::string line;
    std::int32_t length;  // the 32-bit property
    std::int64_t framing;
    bool known;
  };
  const Case cases[] = {
      {"Content-Length:  42 ", 42, 42, true},
      {"Content-Length: abc", -1, -1, false},
      {"Content-Length: 0", 0, 0, true},
      {"Content-Length: 2147483647", 2147483647, 2147483647, true},
      // Beyond 32 bits the property reads -1, while the body is still framed by the true length.
      {"Content-Length: 2147483648", -1, 2147483648, true},
      {"Content-Length: 4294967338", -1, 4294967338, true},
      {"Content-Length: 9223372036854775807", -1, 9223372036854775807, true},
      {"Content-Length: 9223372036854775808", -1, -1, false},
      {"Content-Length: -5", -5, -5, false},
      {"X: none", -1, -1, false},
  };
  for (const Case& c : cases) {
    TIdResponseHeaderInfo response;
    SetLines(response, {c.line});
    response.ParseHeaderLinesAt(pinnedNow);
    EXPECT_EQ(response.ContentLength(), c.length) << c.line;
    EXPECT_EQ(response.ContentLength64(), c.framing) << c.line;
    EXPECT_EQ(response.ContentLengthKnown, c.known) << c.line;
  }
}

TEST(IdHTTPHeaderInfo, ExpiresInSecondsCountsFromNow) {
  struct Case {
    std::string value;
    TDateTime want;
  };
  const Case cases[] = {
      {"0", pinnedNow},
      {"3600", pinnedNow + 1.0 / 24},
      {"86399", pinnedNow + 86399.0 / 86400},
      {"-1", InternetDateToLocal("-1")},
      {"Sun, 06 Nov 1994 08:49:37 GMT", InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT")},
      // A number that is no time of day reads as already expired, never as a failure of the page.
      {"86400", pinnedNow},
      {"-5", pinnedNow},
      {"100000", pinnedNow},
  };
  for (const Case& c : cases) {
    TIdResponseHeaderInfo response;
    SetLines(response, {"Expires: " + c.value});
    response.ParseHeaderLinesAt(pinnedNow);
    EXPECT_NEAR(response.Expires, c.want, 1e-9) << c.value;
  }
}

TEST(IdHTTPHeaderInfo, ContentRange) {
  TIdResponseHeaderInfo response;
  SetLines(response, {"Content-Range: bytes 0-99/1000"});
  response.ParseHeaderLinesAt(pinnedNow);
  EXPECT_EQ(response.ContentRangeStart, 0u);
  EXPECT_EQ(response.ContentRangeEnd, 99u);

  SetLines(response, {"Content-Range: bytes 4294967295-4294967295"});
  response.ParseHeaderLinesAt(pinnedNow);
  EXPECT_EQ(response.ContentRangeStart, 4294967295u);
  EXPECT_EQ(response.ContentRangeEnd, 4294967295u);

  SetLines(response, {"X: no range"});
  response.ParseHeaderLinesAt(pinnedNow);
  EXPECT_EQ(response.ContentRangeEnd, 4294967295u) << "without the header the range is kept";

  // A range that cannot be read is ignored as a whole, as if the header were absent.
  for (const char* value : {"bytes */1000", "bytes 0-4294967296/5000000000", "bytes 5--1/10", "bytes 7-x/10"}) {
    SetLines(response, {std::string("Content-Range: ") + value});
    response.ParseHeaderLinesAt(pinnedNow);
    EXPECT_EQ(response.ContentRangeStart, 4294967295u) << value;
    EXPECT_EQ(response.ContentRangeEnd, 4294967295u) << value;
  }
}

TEST(IdHTTPHeaderInfo, ResponseFields) {
  TIdResponseHeaderInfo response;
  response.ProxyConnection = "stale";
  SetLines(response, {"Location: /next", "Server: test", "WWW-Authenticate: Basic realm=\"a\"",
                      "Proxy-Authenticate: Basic realm=\"p\"", "www-authenticate: Digest realm=\"b\"",
                      "Content-Type: text/plain", "Connection: close", "Pragma: no-cache"});
  response.ParseHeaderLinesAt(pinnedNow);
  EXPECT_EQ(response.Location, "/next");
  EXPECT_EQ(response.Server, "test");
  EXPECT_EQ(response.ProxyConnection, "");
  EXPECT_EQ(response.WWWAuthenticate.Lines(), (std::vector<std::string>{"Basic realm=\"a\"", "Digest realm=\"b\""}));
  EXPECT_EQ(response.ProxyAuthenticate.Lines(), std::vector<std::string>{"Basic realm=\"p\""});
  EXPECT_EQ(response.ContentType, "text/plain");
  EXPECT_EQ(response.Connection, "close");
  EXPECT_EQ(response.Pragma, "no-cache");

  SetLines(response, {"X: nothing"});
  response.ParseHeaderLinesAt(pinnedNow);
  EXPECT_EQ(response.ContentType, "") << "an absent Content-Type reads as empty text";
  EXPECT_TRUE(response.WWWAuthenticate.Lines().empty());

  response.ProxyConnection = "kept";
  response.ResetFields();
  EXPECT_EQ(response.ContentType, "text/html");
  EXPECT_EQ(response.ProxyConnection, "kept");
  EXPECT_EQ(response.HeaderLines.Count(), 0);
}

// The parse finds every field in one pass over the lines; each must read what a look-up of its
// name gives: the first line of that name, unfolded, whatever the other lines are.
TEST(IdHTTPHeaderInfo, ParseReadsWhatLookUpsByNameRead) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool join = true;
  };
  const Case cases[] = {
      {"a typical response",
       {"Server: nginx", "Date: Tue, 22 Dec 2026 12:39:15 GMT", "Content-Type: text/html", "Content-Length: 2048",
        "Last-Modified: Tue, 22 Dec 2026 12:39:10 GMT", "Connection: keep-alive", "ETag: \"6b2a-800\""}},
      {"repeated names, the first wins",
       {"content-type: a/b", "Content-Type: c/d", "SERVER: one", "Server: two", "Location: /1", "location: /2",
        "Content-Length: 5", "Content-Length: 7", "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Date: x"}},
      {"folded values",
       {"Content-Type: text/html;", " charset=utf-8", "Connection: keep-alive,", "\t close", "Pragma: a", "", " b",
        "Expires: Sun, 06 Nov", " 1994 08:49:37 GMT"}},
      {"folded values read alone", {"Content-Type: text/html;", " charset=utf-8", "Server: s", "\tmore"}, false},
      {"names that only look alike",
       {" Server: continued", "Server : spaced", "Content-Typex: no", "Location", "Proxy-Connection:close",
        "Content-Range: bytes 1-2/3", "Content-Version: 1", "Content-Encoding: gzip", "Content-Language: de",
        "Last-Modified: Mon, 07 Nov 1994 08:49:37 GMT", "Expires: 3600"}},
      {"challenges among the fields",
       {"WWW-Authenticate: Basic realm=\"a\"", "Proxy-Authenticate: Basic realm=\"p\"", "Connection: close",
        "www-authenticate: Digest realm=\"b\"", " , more", "Pragma: no-cache"}},
      {"no lines", {}},
  };
  for (const Case& c : cases) {
    TIdResponseHeaderInfo response;
    SetLines(response, c.lines);
    response.HeaderLines.JoinContinuations = c.join;
    response.ParseHeaderLinesAt(pinnedNow);
    const TIdHeaderList& lines = response.HeaderLines;
    EXPECT_EQ(response.Location, lines.LookupValue("Location")) << c.name;
    EXPECT_EQ(response.Server, lines.LookupValue("Server")) << c.name;
    EXPECT_EQ(response.ProxyConnection, lines.LookupValue("Proxy-Connection")) << c.name;
    EXPECT_EQ(response.Connection, lines.LookupValue("Connection")) << c.name;
    EXPECT_EQ(response.ContentVersion, lines.LookupValue("Content-Version")) << c.name;
    EXPECT_EQ(response.ContentEncoding, lines.LookupValue("Content-Encoding")) << c.name;
    EXPECT_EQ(response.ContentLanguage, lines.LookupValue("Content-Language")) << c.name;
    EXPECT_EQ(response.ContentType, lines.LookupValue("Content-Type")) << c.name;
    EXPECT_EQ(response.Pragma, lines.LookupValue("Pragma")) << c.name;
    EXPECT_EQ(response.ContentLength64(), TryStrToInt64(lines.LookupValue("Content-Length")).value_or(-1)) << c.name;
    // Within a rounding of the 32-bit build, whose floating point keeps more bits in registers.
    EXPECT_DOUBLE_EQ(response.Date, InternetDateToLocal(lines.LookupValue("Date"))) << c.name;
    EXPECT_DOUBLE_EQ(response.LastModified, InternetDateToLocal(lines.LookupValue("Last-Modified"))) << c.name;
    const std::string expires = lines.LookupValue("Expires");
    if (!TryStrToInt(expires)) {
      EXPECT_DOUBLE_EQ(response.Expires, InternetDateToLocal(expires)) << c.name;
    }
    TIdHeaderList challenges;
    lines.CollectValues("WWW-Authenticate", &challenges);
    EXPECT_EQ(response.WWWAuthenticate.Lines(), challenges.Lines()) << c.name;
    challenges.Clear();
    lines.CollectValues("Proxy-Authenticate", &challenges);
    EXPECT_EQ(response.ProxyAuthenticate.Lines(), challenges.Lines()) << c.name;
  }
}

TEST(IdHTTPHeaderInfo, RequestParse) {
  struct Case {
    std::string range;
    std::uint32_t start, end;
  };
  const Case cases[] = {{"bytes=100-199", 100, 199},
                        {"bytes=500-", 500, 0},
                        {"bytes=x-y", 0, 0},
                        {"bytes=5-9 more", 5, 9},
                        {"bytes=-1-99999999999", 0, 0}};
  for (const Case& c : cases) {
    TIdRequestHeaderInfo request;
    SetLines(request, {"Host: h", "Accept: a/b", "User-Agent: agent", "Range: " + c.range});
    request.ParseHeaderLinesAt(pinnedNow);
    EXPECT_EQ(request.Host, "h");
    EXPECT_EQ(request.Accept, "a/b");
    EXPECT_EQ(request.UserAgent, "agent");
    EXPECT_EQ(request.ContentRangeStart, c.start) << c.range;
    EXPECT_EQ(request.ContentRangeEnd, c.end) << c.range;
  }
}

TEST(IdHTTPHeaderInfo, CopyFieldsTo) {
  TIdRequestHeaderInfo source;
  source.UserAgent = "copied agent";
  source.Username = "joe";
  source.BasicAuthentication = true;
  source.ContentType = "not copied";
  source.Host = "not copied";
  TIdRequestHeaderInfo request;
  request.ContentType = "dest/type";
  request.Host = "dest";
  request.Assign(source);
  EXPECT_EQ(request.UserAgent, "copied agent");
  EXPECT_EQ(request.Username, "joe");
  EXPECT_TRUE(request.BasicAuthentication);
  EXPECT_EQ(request.ContentType, "dest/type");
  EXPECT_EQ(request.Host, "dest");

  TIdResponseHeaderInfo response;
  response.HeaderLines.Add("A: 1");
  response.ContentType = "text/plain";
  response.SetContentLength(7);
  response.Pragma = "not copied";
  TIdRequestHeaderInfo fromResponse;
  fromResponse.Assign(response);
  EXPECT_EQ(fromResponse.HeaderLines.Lines(), std::vector<std::string>{"A: 1"});
  EXPECT_EQ(fromResponse.ContentType, "text/plain");
  EXPECT_EQ(fromResponse.ContentLength(), 7);
  EXPECT_FALSE(fromResponse.ContentLengthKnown) << "the length is stored directly";
  EXPECT_EQ(fromResponse.Pragma, "");

  TIdProxyConnectionInfo proxy;
  EXPECT_EQ(ConvertErrorOf([&] { proxy.Assign(source); }),
            "Cannot assign a TIdRequestHeaderInfo to a TIdProxyConnectionInfo");
  EXPECT_EQ(ConvertErrorOf([&] { source.Assign(proxy); }),
            "Cannot assign a TIdProxyConnectionInfo to a TIdRequestHeaderInfo");

  proxy.SetProxyServer("proxy");
  proxy.SetProxyPort(3128);
  proxy.ProxyUsername = "u";
  proxy.Authenticator = std::make_unique<TIdBasicAuthentication>();
  TIdProxyConnectionInfo copy;
  copy.Assign(proxy);
  EXPECT_EQ(copy.ProxyServer(), "proxy");
  EXPECT_EQ(copy.ProxyPort(), 3128);
  EXPECT_EQ(copy.ProxyUsername, "u");
  EXPECT_EQ(copy.Authenticator, nullptr);

  // The server goes through its setter, the port does not: only another server name drops the
  // destination's authenticator.
  copy.Authenticator = std::make_unique<TIdBasicAuthentication>();
  proxy.SetProxyServer("PROXY");
  proxy.SetProxyPort(8080);
  copy.Assign(proxy);
  EXPECT_NE(copy.Authenticator, nullptr);
  EXPECT_EQ(copy.ProxyPort(), 8080);
  proxy.SetProxyServer("other");
  copy.Assign(proxy);
  EXPECT_EQ(copy.Authenticator, nullptr);
  EXPECT_EQ(copy.ProxyServer(), "other");
}

TEST(IdHTTPHeaderInfo, ProxySettersDropTheAuthenticator) {
  TIdProxyConnectionInfo proxy;
  proxy.SetProxyServer("Proxy.Example");
  proxy.SetProxyPort(8080);
  proxy.Authenticator = std::make_unique<TIdBasicAuthentication>();
  proxy.SetProxyServer("proxy.example");
  proxy.SetProxyPort(8080);
  EXPECT_NE(proxy.Authenticator, nullptr);
  EXPECT_EQ(proxy.ProxyServer(), "proxy.example");
  proxy.SetProxyServer("other.example");
  EXPECT_EQ(proxy.Authenticator, nullptr);

  proxy.Authenticator = std::make_unique<TIdBasicAuthentication>();
  proxy.SetProxyPort(3128);
  EXPECT_EQ(proxy.Authenticator, nullptr);

  proxy.Authenticator = std::make_unique<TIdBasicAuthentication>();
  proxy.ResetFields();
  EXPECT_NE(proxy.Authenticator, nullptr);
  EXPECT_EQ(proxy.ProxyServer(), "");
  EXPECT_EQ(proxy.ProxyPort(), 0);
}

TEST(IdHTTPHeaderInfo, AddProxyAuthorization) {
  TIdProxyConnectionInfo proxy;
  TIdHeaderList headers;
  proxy.AddProxyAuthorization(headers);
  EXPECT_EQ(headers.Count(), 0);

  proxy.BasicAuthentication = true;
  proxy.ProxyUsername = "user";
  proxy.AddProxyAuthorization(headers);
  EXPECT_EQ(headers.Lines(), std::vector<std::string>{"Proxy-Authorization: Basic dXNlcjo="});
  proxy.ProxyUsername = "other";
  proxy.AddProxyAuthorization(headers);
  EXPECT_EQ(headers.Lines(), std::vector<std::string>{"Proxy-Authorization: Basic dXNlcjo="});
}
