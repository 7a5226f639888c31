#include "http/IdURI.h"

#include <gtest/gtest.h>

#include "stack/IdException.h"
#include "tests/support/Raising.h"

// One-character values are assigned as strings ('"u"s'): GCC 12 at -O3 takes assigning them as
// literals for an overlapping copy (-Wrestrict).
using namespace std::string_literals;

namespace {

struct Parts {
  std::string Scheme, LoginName, LoginPassword, HostName, PortText, Directory, DocumentName, QueryText, Fragment;
};

Parts PartsOf(const TIdURI& AURI) {
  return {AURI.Scheme,    AURI.LoginName,    AURI.LoginPassword, AURI.HostName, AURI.PortText,
          AURI.Directory, AURI.DocumentName, AURI.QueryText,     AURI.Fragment};
}

void ExpectParts(const Parts& AGot, const Parts& AWant, const std::string& AText) {
  EXPECT_EQ(AGot.Scheme, AWant.Scheme) << AText;
  EXPECT_EQ(AGot.LoginName, AWant.LoginName) << AText;
  EXPECT_EQ(AGot.LoginPassword, AWant.LoginPassword) << AText;
  EXPECT_EQ(AGot.HostName, AWant.HostName) << AText;
  EXPECT_EQ(AGot.PortText, AWant.PortText) << AText;
  EXPECT_EQ(AGot.Directory, AWant.Directory) << AText;
  EXPECT_EQ(AGot.DocumentName, AWant.DocumentName) << AText;
  EXPECT_EQ(AGot.QueryText, AWant.QueryText) << AText;
  EXPECT_EQ(AGot.Fragment, AWant.Fragment) << AText;
}

TIdURI ComposableURI() {
  TIdURI uri;
  uri.Scheme = "http";
  uri.LoginName = "u"s;
  uri.HostName = "h"s;
  uri.PortText = "80";
  uri.Directory = "/"s;
  uri.DocumentName = "i.html";
  uri.QueryText = "?a=1";
  uri.Fragment = "x"s;
  return uri;
}

}  // namespace

TEST(IdURI, ParseSplitsTheParts) {
  struct Case {
    std::string text;
    Parts want;
  };
  const Case cases[] = {
      {"http://user@host:8080/dir/sub/page.html?x=1#top",
       {"http", "user", "", "host", "8080", "/dir/sub/", "page.html", "?x=1", "top"}},
      {"http://user:secret@host/", {"http", "user", "secret", "host", "", "/", "", "", ""}},
      {"http://user:a:b@host/", {"http", "user", "a:b", "host", "", "/", "", "", ""}},
      {"http://:secret@host/", {"http", "", "", "host", "", "/", "", "", ""}},
      {"http://host", {"http", "", "", "host", "", "/", "", "", ""}},
      {"http://host/", {"http", "", "", "host", "", "/", "", "", ""}},
      {"HTTP:\\\\host\\dir\\x", {"HTTP", "", "", "host", "", "/dir/", "x", "", ""}},
      {"http://host/a=b", {"http", "", "", "host", "", "/", "a", "=b", ""}},
      {"http://host?x=1", {"http", "", "", "host?x=1", "", "/", "", "", ""}},
      {"http://host/d/p.html#f?q", {"http", "", "", "host", "", "/d/", "p.html", "?q", "f"}},
      {"http://host/p#a#b", {"http", "", "", "host", "", "/", "p", "", "a#b"}},
      {"http://host/d/?q=/x#f", {"http", "", "", "host", "", "/d/", "", "?q=/x", "f"}},
      {"http://host:/p", {"http", "", "", "host", "", "/", "p", "", ""}},
      {"/dir/page.html", {"", "", "", "", "", "/dir/", "page.html", "", ""}},
      {"page.html#frag", {"", "", "", "", "", "", "page.html#frag", "", ""}},
      {"?x=1#y", {"", "", "", "", "", "", "", "?x=1", "y"}},
      {"about:blank", {"", "", "", "", "", "", "about:blank", "", ""}},
      {"", {"", "", "", "", "", "", "", "", ""}},
      {"http://host/a/b=c/d", {"http", "", "", "host", "", "/a/", "b", "=c/d", ""}},
      {"http://a@b@host:1/p@x", {"http", "a", "", "b@host", "1", "/", "p@x", "", ""}},
      {"dir\\sub\\p.html?x=\\y", {"", "", "", "", "", "dir/sub/", "p.html", "?x=/y", ""}},
      {"http://host/a?b/c=d#e#f", {"http", "", "", "host", "", "/", "a", "?b/c=d", "e#f"}},
      {"x/y=z#w", {"", "", "", "", "", "x/", "y", "=z", "w"}},
  };
  for (const Case& c : cases) {
    TIdURI uri;
    uri.DocumentName = "stale";
    uri.ParseText(c.text);
    ExpectParts(PartsOf(uri), c.want, c.text);
  }
}

TEST(IdURI, ParseKeepsTheNormalisedText) {
  const TIdURI uri("http:\\\\h\\a\\b");
  EXPECT_EQ(uri.FullText, "http://h/a/b");
}

TEST(IdURI, ComposeWithAndWithoutOptionalParts) {
  TIdURI uri = ComposableURI();
  EXPECT_EQ(uri.ComposeWith({upCredentials, upFragment}), "http://u@h:80/i.html?a=1#x");
  EXPECT_EQ(uri.ComposeWith({}), "http://h:80/i.html?a=1");
  EXPECT_EQ(uri.ComposeText(), "http://h:80/i.html?a=1");
  EXPECT_EQ(uri.FullText, "http://u@h:80/i.html?a=1#x");

  uri.LoginPassword = "p"s;
  EXPECT_EQ(uri.ComposeWith({upCredentials}), "http://u:p@h:80/i.html?a=1");
}

TEST(IdURI, ComposeFailsWithoutSchemeOrHost) {
  struct Case {
    std::string scheme, host, message;
  };
  const Case cases[] = {
      {"", "", "Protocol field is empty"}, {"", "h", "Protocol field is empty"}, {"http", "", "Host field is empty"}};
  for (const Case& c : cases) {
    TIdURI uri = ComposableURI();
    uri.Scheme = c.scheme;
    uri.HostName = c.host;
    uri.FullText = "before";
    EXPECT_EQ(MessageOf<EIdURIException>([&] { uri.ComposeText(); }), c.message) << c.scheme << " " << c.host;
    EXPECT_EQ(uri.FullText, "before") << "a failed composition leaves FullText alone";
  }
}

TEST(IdURI, ParseThenComposeRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://user@h:81/dir/x.html?a=1#f", "http://user@h:81/dir/x.html?a=1#f"},
      {"http://host", "http://host/"},
  };
  for (const auto& [text, want] : cases) {
    const TIdURI uri(text);
    EXPECT_EQ(uri.ComposeWith({upCredentials, upFragment}), want) << text;
  }
}
