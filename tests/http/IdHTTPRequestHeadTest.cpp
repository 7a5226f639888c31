// The request head and the request record's header lines over the in-memory transport, compared
// with their plain form: the lines built from nothing, each header stored through the list's own
// search, the custom lines added as text, and the wire lines unfolded from the list. The client
// writes the lines over those of an earlier request, so every case follows another exchange.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "http/IdCookieManager.h"
#include "http/IdHTTP.h"
#include "http/IdHeaderList.h"
#include "stack/IdResourceStrings.h"
#include "tests/support/Raising.h"
#include "tests/support/ScriptedIOHandler.h"
#include "util/IdInternetDate.h"
#include "util/IdStreams.h"
#include "util/IdSysUtils.h"

namespace {

const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx";

// A scheme whose composed value is whatever the test sets.
class TFixedAuthentication : public TIdAuthentication {
 public:
  explicit TFixedAuthentication(std::string AValue) : value_(std::move(AValue)) {}
  TIdAuthStep ProcessChallenge() override { return asGiveUp; }
  std::int32_t StepCount() const override { return 1; }  // never done: a close keeps it
  std::string ComposeAuthorization() const override { return value_; }
  bool KeepsConnection() const override { return false; }

 private:
  std::string value_;
};

// The plain form of the lines the request record holds after its head was written.
TIdHeaderList PlainLines(TIdHTTP& AHttp, bool AWithheld) {
  TIdHTTPRequest& r = AHttp.Request();
  TIdHeaderList lines;
  lines.WrapLongValues = r.HeaderLines.WrapLongValues;
  lines.WrapColumn = r.HeaderLines.WrapColumn;
  lines.NameSeparator = r.HeaderLines.NameSeparator;
  const auto store = [&](std::string_view AName, const std::string& AValue) {
    if (!AValue.empty()) lines.StoreValue(AName, AValue);
  };
  const auto date = [](TDateTime AValue) { return AValue > 0 ? FormatInternetDate(AValue, false) : std::string(); };
  store("Connection", r.Connection);
  store("Content-Version", r.ContentVersion);
  store("Content-Encoding", r.ContentEncoding);
  store("Content-Language", r.ContentLanguage);
  store("Content-Type", r.ContentType);
  if (r.ContentLength64() >= 0) store("Content-Length", std::to_string(r.ContentLength64()));
  store("Cache-control", r.CacheControl);
  store("Date", date(r.Date));
  store("Expires", date(r.Expires));
  store("Pragma", r.Pragma);
  if (r.CustomHeaders.Count() > 0) lines.SetText(lines.Text() + r.CustomHeaders.Text());
  store("Proxy-Connection", r.ProxyConnection);
  store("Host", r.Host);
  store("Accept", r.Accept);
  store("Accept-Charset", r.AcceptCharSet);
  store("Accept-Encoding", r.AcceptEncoding);
  store("Accept-Language", r.AcceptLanguage);
  store("From", r.From);
  store("Referer", r.Referer);
  store("User-Agent", r.UserAgent);
  store("If-Modified-Since", date(r.LastModified));
  if (r.ContentRangeStart != 0 || r.ContentRangeEnd != 0) {
    store("Range", "bytes=" + std::to_string(r.ContentRangeStart) + "-" +
                       (r.ContentRangeEnd != 0 ? std::to_string(r.ContentRangeEnd) : ""));
  }
  if (r.Authenticator) store("Authorization", r.Authenticator->ComposeAuthorization());
  if (r.ConnectionKind == ckProxy && AHttp.ProxyParams.Authenticator) {
    store("Proxy-Authorization", AHttp.ProxyParams.Authenticator->ComposeAuthorization());
  }
  if (AHttp.CookieManager()) store("Cookie", AHttp.CookieManager()->BuildCookieHeader(AHttp.CurrentURI, false));
  if (AWithheld) lines.StoreValue("Authorization", "");
  return lines;
}

// The header part of the plain head: every non-empty line with its line end, a continuation line
// joined to the line above it by one space, then the blank line.
std::string PlainHeaderBlock(const TIdHeaderList& ALines) {
  std::vector<std::string> lines;
  for (const std::string& line : ALines.Lines()) {
    if (line.empty()) continue;
    if (!IsContinuationLine(line) || lines.empty()) {
      lines.push_back(line);
    } else {
      lines.back() = TrimRight(lines.back()) + ' ' + Trim(line);
    }
  }
  std::string block;
  for (const std::string& line : lines) block += line + "\r\n";
  return block + "\r\n";
}

// The last request head in ASent, without its request line.
std::string LastHeaderBlock(const std::string& ASent) {
  const std::size_t end = ASent.rfind("\r\n\r\n");
  const std::size_t start = ASent.rfind("\r\n\r\n", end == 0 ? 0 : end - 1);
  const std::string head = ASent.substr(start == std::string::npos ? 0 : start + 4);
  return head.substr(head.find("\r\n") + 2);
}

const std::string url = "http://h.test/dir/page?q=1";

// A client over AIo that has sent one request with fields set that the case then clears.
void FetchOnce(TIdHTTP& AHttp, TScriptedIOHandler& AIo) {
  AIo.CloseWhenDrained = false;
  AHttp.SetIOHandler(&AIo);
  AHttp.Request().Referer = "http://before.test/";
  AHttp.Request().From = "before@example.com";
  AHttp.FetchDocument("http://h.test/");
  AHttp.Request().Referer.clear();
  AHttp.Request().From.clear();
}

}  // namespace

TEST(IdHTTPRequestHead, WritesThePlainFormOverAnEarlierRequest) {
  struct Case {
    std::string name;
    std::function<void(TIdHTTP&)> setup;
    std::vector<std::string> answers = {ok};  // for the calls after the first
    int calls = 1;
    bool withheld = false;  // the credentials stay behind: the last exchange goes to another origin
  };
  const std::string longValue = std::string(700, 'v') + ", " + std::string(700, 'w');
  const Case cases[] = {
      {"defaults", [](TIdHTTP&) {}},
      {"HTTP/1.0", [](TIdHTTP& h) { h.ProtocolVersion = pv1_0; }},
      {"every field",
       [](TIdHTTP& h) {
         TIdHTTPRequest& r = h.Request();
         r.ContentVersion = "1";
         r.ContentEncoding = "gzip";
         r.ContentLanguage = "en";
         r.CacheControl = "no-cache";
         r.Date = 45000.25;
         r.Expires = 45001.5;
         r.Pragma = "no-cache";
         r.AcceptCharSet = "utf-8";
         r.AcceptEncoding = "identity";
         r.AcceptLanguage = "de";
         r.From = "me@example.com";
         r.LastModified = 44999.75;
         r.ContentRangeStart = 10;
         r.ContentRangeEnd = 99;
       }},
      {"fewer lines than before",
       [](TIdHTTP& h) {
         h.Request().ContentType.clear();
         h.Request().Accept.clear();
       }},
      {"custom lines, one replaced, one continued, one empty",
       [](TIdHTTP& h) {
         TIdHeaderList& c = h.Request().CustomHeaders;
         c.Add("X-A: 1");
         c.Add("host: custom.test");
         c.Add("  continued  ");
         c.Add("");
         c.Add("\tmore");
         c.Add("X-B: 2");
       }},
      {"a continuation line first", [](TIdHTTP& h) { h.Request().CustomHeaders.Add(" lonely"); }},
      {"basic credentials",
       [](TIdHTTP& h) {
         h.Request().BasicAuthentication = true;
         h.Request().Username = "user";
         h.Request().Password = "secret";
       }},
      {"the list folds long values",
       [&](TIdHTTP& h) {
         h.Request().HeaderLines.WrapLongValues = true;
         h.Request().UserAgent = longValue;
       }},
      {"another separator", [](TIdHTTP& h) { h.Request().HeaderLines.NameSeparator = ":"; }},
      {"through a proxy with credentials",
       [](TIdHTTP& h) {
         h.ProxyParams.SetProxyServer("proxy.test");
         h.ProxyParams.SetProxyPort(3128);
         h.ProxyParams.BasicAuthentication = true;
         h.ProxyParams.ProxyUsername = "pu";
         h.ProxyParams.ProxyPassword = "pp";
       }},
      {"a cookie",
       [](TIdHTTP&) {},
       {"HTTP/1.1 200 OK\r\nSet-Cookie: a=b; path=/\r\nContent-Length: 1\r\n\r\nx", ok},
       2},
      {"credentials withheld from a redirect's origin",
       [](TIdHTTP& h) {
         h.HandleRedirects = true;
         h.Request().BasicAuthentication = true;
         h.Request().Username = "user";
         h.Request().Password = "secret";
       },
       {"HTTP/1.1 302 Found\r\nLocation: http://other.test/x\r\nContent-Length: 0\r\n\r\n", ok},
       1,
       true},
  };
  for (const Case& c : cases) {
    TScriptedIOHandler io;
    io.Answers = {ok};
    io.Answers.insert(io.Answers.end(), c.answers.begin(), c.answers.end());
    TIdHTTP http;
    FetchOnce(http, io);
    c.setup(http);
    for (int i = 0; i < c.calls; ++i) http.FetchDocument(url);
    const TIdHeaderList plain = PlainLines(http, c.withheld);
    EXPECT_EQ(http.Request().HeaderLines.Lines(), plain.Lines()) << c.name;
    EXPECT_EQ(LastHeaderBlock(io.Sent), PlainHeaderBlock(plain)) << c.name;
  }
}

// A control byte in a field, a custom line or a composed credential refuses the request before a
// byte is sent. A field or custom line is refused before the lines are rebuilt, so the record still
// holds the lines of the request before; a credential is found in the rebuilt lines.
TEST(IdHTTPRequestHead, ControlBytesRefuseTheRequest) {
  struct Case {
    std::string name;
    std::function<void(TIdHTTP&)> setup;
    bool rebuilt = false;  // the lines were rebuilt before the byte was found
  };
  const Case cases[] = {
      {"a field", [](TIdHTTP& h) { h.Request().Accept = "text/html\r\nX-Evil: 1"; }},
      {"a custom line", [](TIdHTTP& h) { h.Request().CustomHeaders.Add("X-A: 1\nX-Evil: 1"); }},
      {"a delete byte", [](TIdHTTP& h) { h.Request().From = "me\x7F"; }},
      {"a credential",
       [](TIdHTTP& h) { h.Request().Authenticator = std::make_unique<TFixedAuthentication>("x\r\nX-Evil: 1"); }, true},
      {"a proxy credential",
       [](TIdHTTP& h) {
         h.ProxyParams.SetProxyServer("proxy.test");
         h.ProxyParams.SetProxyPort(3128);
         h.ProxyParams.Authenticator = std::make_unique<TFixedAuthentication>("x\ry");
       },
       true},
  };
  for (const Case& c : cases) {
    TScriptedIOHandler io;
    io.Answers = {ok};
    TIdHTTP http;
    FetchOnce(http, io);
    const std::vector<std::string> before = http.Request().HeaderLines.Lines();
    const std::size_t sent = io.Sent.size();
    c.setup(http);
    // Refused again: a text that failed its check is never taken for one that passed.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(MessageOf<EIdException>([&] { http.FetchDocument(url); }),
                IdResourceStrings::RSHTTPHeaderControlCharacter)
          << c.name;
    }
    EXPECT_EQ(io.Sent.size(), sent) << c.name;
    EXPECT_EQ(http.Request().HeaderLines.Lines() != before, c.rebuilt) << c.name;
  }
}

// A cookie the program changes after it went out is looked at again before it goes out once more.
TEST(IdHTTPRequestHead, ACookieChangedAfterItWasSentIsCheckedAgain) {
  TScriptedIOHandler io;
  io.Answers = {ok, ok};
  TIdHTTP http;
  FetchOnce(http, io);
  ASSERT_NE(http.CookieManager(), nullptr);
  http.CookieManager()->AddSetCookie("a=b; path=/", "h.test");
  http.FetchDocument(url);
  EXPECT_NE(io.Sent.find("\r\nCookie: a=b\r\n"), std::string::npos);
  const std::size_t sent = io.Sent.size();
  http.CookieManager()->CookieStore.Items(0).CookieValue = "b\r\nX-Evil: 1";
  EXPECT_EQ(MessageOf<EIdException>([&] { http.FetchDocument(url); }), IdResourceStrings::RSHTTPHeaderControlCharacter);
  EXPECT_EQ(io.Sent.size(), sent);
}

// A client that sends one request after another, its record changed by the program between some of
// them, writes each head and leaves each set of lines as a fresh client does that was given the same
// changes and sends the request as its first. The changes touch every part a head is made from.
TEST(IdHTTPRequestHead, ARunOfRequestsWritesWhatAFreshClientWrites) {
  struct Step {
    std::string name;
    std::function<void(TIdHTTP&)> change;  // applied to both clients, to the fresh one with all before it
    std::string url = "http://h.test/dir/page?q=1";
    TIdHTTPMethod method = hmGet;
    std::vector<std::string> answers = {ok};
  };
  const auto none = [](TIdHTTP&) {};
  const std::string headOk = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n";
  const std::vector<std::vector<Step>> runs = {
      {{"first", none},
       {"again", none},
       {"a field", [](TIdHTTP& h) { h.Request().Accept = "text/plain"; }},
       {"again", none},
       {"a field emptied", [](TIdHTTP& h) { h.Request().ContentType.clear(); }},
       {"another target", none, "http://h.test/other"},
       {"back", none},
       {"HEAD", none, url, hmHead, {headOk}},
       {"GET again", none},
       {"a connection token", [](TIdHTTP& h) { h.Request().Connection = "keep-alive"; }},
       {"HTTP/1.0", [](TIdHTTP& h) { h.ProtocolVersion = pv1_0; }},
       {"a range", [](TIdHTTP& h) { h.Request().ContentRangeStart = 5; }},
       {"no range", [](TIdHTTP& h) { h.Request().ContentRangeStart = 0; }},
       {"a date", [](TIdHTTP& h) { h.Request().Date = 45000.25; }},
       {"again", none},
       {"no date", [](TIdHTTP& h) { h.Request().Date = 0; }},
       {"a line written into the record", [](TIdHTTP& h) { h.Request().HeaderLines.Add("X-Stray: 1"); }},
       {"a line of the record rewritten",
        [](TIdHTTP& h) {
          if (h.Request().HeaderLines.Count() > 0) h.Request().HeaderLines.Put(0, "Connection: x");
        }},
       {"another host", none, "http://g.test:8080/"}},
      {{"custom lines",
        [](TIdHTTP& h) {
          h.Request().CustomHeaders.Add("X-A: 1");
          h.Request().CustomHeaders.Add("Accept: custom");
        }},
       {"again", none},
       {"a custom line changed", [](TIdHTTP& h) { h.Request().CustomHeaders.Put(0, "X-A: 2"); }},
       {"a custom credential", [](TIdHTTP& h) { h.Request().CustomHeaders.Add("Authorization: token"); }},
       {"withheld from a redirect's origin",
        [](TIdHTTP& h) { h.HandleRedirects = true; },
        url,
        hmGet,
        {"HTTP/1.1 302 Found\r\nLocation: http://other.test/dir/page?q=1\r\nContent-Length: 0\r\n\r\n", ok}},
       {"to the redirect's target itself", none, "http://other.test/dir/page?q=1"},
       {"sent to its origin again", none},
       {"no custom lines", [](TIdHTTP& h) { h.Request().CustomHeaders.Clear(); }},
       {"the list folds", [](TIdHTTP& h) { h.Request().HeaderLines.WrapLongValues = true; }},
       {"again", none},
       {"a long value", [](TIdHTTP& h) { h.Request().UserAgent = std::string(1500, 'u'); }},
       {"another separator", [](TIdHTTP& h) { h.Request().HeaderLines.NameSeparator = ":"; }},
       {"again", none}},
      {{"first", none},
       {"a cookie", [](TIdHTTP& h) { h.CookieManager()->AddSetCookie("a=b; path=/", "h.test"); }},
       {"again", none},
       {"the cookie changed", [](TIdHTTP& h) { h.CookieManager()->AddSetCookie("a=c; path=/", "h.test"); }},
       {"a second cookie", [](TIdHTTP& h) { h.CookieManager()->AddSetCookie("z=1; path=/dir", "h.test"); }},
       {"the cookies gone",
        [](TIdHTTP& h) {
          TIdCookies& store = h.CookieManager()->CookieStore;
          while (store.Count() > 0) store.Delete(store.Items(0));
        }},
       {"again", none}},
      {{"first", none},
       {"basic credentials",
        [](TIdHTTP& h) {
          h.Request().BasicAuthentication = true;
          h.Request().Username = "user";
          h.Request().Password = "secret";
        }},
       {"again", none},
       {"another scheme",
        [](TIdHTTP& h) {
          h.Request().BasicAuthentication = false;
          h.Request().Authenticator = std::make_unique<TFixedAuthentication>("v");
        }},
       {"its value changed",
        [](TIdHTTP& h) { h.Request().Authenticator = std::make_unique<TFixedAuthentication>("w"); }},
       {"no credentials",
        [](TIdHTTP& h) {
          h.Request().BasicAuthentication = false;
          h.Request().Authenticator.reset();
        }},
       {"through a proxy",
        [](TIdHTTP& h) {
          h.ProxyParams.SetProxyServer("proxy.test");
          h.ProxyParams.SetProxyPort(3128);
        }},
       {"again", none},
       {"proxy credentials",
        [](TIdHTTP& h) {
          h.ProxyParams.BasicAuthentication = true;
          h.ProxyParams.ProxyUsername = "pu";
          h.ProxyParams.ProxyPassword = "pp";
        }},
       {"again", none},
       {"no proxy", [](TIdHTTP& h) { h.ProxyParams.SetProxyServer(""); }}},
  };
  for (const std::vector<Step>& run : runs) {
    TIdCookieManager jar;
    TScriptedIOHandler io;
    io.CloseWhenDrained = false;
    TIdHTTP http;
    http.SetIOHandler(&io);
    http.SetCookieManager(&jar);
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Step& step = run[i];
      step.change(http);
      io.Answers.insert(io.Answers.end(), step.answers.begin(), step.answers.end());
      const std::size_t sent = io.Sent.size();
      http.RunRequest(step.method, step.url, nullptr, nullptr);

      TIdCookieManager freshJar;
      TScriptedIOHandler freshIo;
      freshIo.Answers = step.answers;
      TIdHTTP fresh;
      fresh.SetIOHandler(&freshIo);
      fresh.SetCookieManager(&freshJar);
      for (std::size_t j = 0; j <= i; ++j) run[j].change(fresh);
      fresh.RunRequest(step.method, step.url, nullptr, nullptr);
      EXPECT_EQ(io.Sent.substr(sent), freshIo.Sent) << step.name;
      EXPECT_EQ(http.Request().HeaderLines.Lines(), fresh.Request().HeaderLines.Lines()) << step.name;
    }
  }
}
