#include "http/IdCookie.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "stack/IdException.h"
#include "tests/support/Raising.h"
#include "tests/support/ScopedTimeZone.h"
#include "util/IdInternetDate.h"

namespace {

constexpr double OneSecond = 1.0 / 86400;

TDateTime At(int AYear, int AMonth, int ADay, int AHour = 0, int AMin = 0, int ASec = 0) {
  return EncodeDate(AYear, AMonth, ADay) + EncodeTime(AHour, AMin, ASec, 0);
}

// Local time one hour east of Greenwich, and a fixed "now" in it.
class IdCookieTest : public testing::Test {
 protected:
  TScopedTimeZone zone_{"UTC-1"};
  const TDateTime now_ = At(2030, 6, 1, 12, 0, 0);
};

}  // namespace

TEST(IdCookie, AppendAttributeAndFlag) {
  EXPECT_EQ(AppendAttribute("path", "/", ""), "path=/");
  EXPECT_EQ(AppendAttribute("path", "/", "a=1"), "a=1; path=/");
  EXPECT_EQ(AppendAttribute("path", "", "a=1"), "a=1");
  EXPECT_EQ(AppendFlag("secure", ""), "secure");
  EXPECT_EQ(AppendFlag("secure", "a=1"), "a=1; secure");
}

TEST_F(IdCookieTest, ParseFillsNameValueAndAttributes) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    const char* path;
    const char* domain;
    const char* expiry;
    bool secure;
  };
  const Case cases[] = {
      {"lang=en; path=/; domain=.shop.test; expires=Wed, 01 Jan 2031 00:00:00 GMT; secure", "lang", "en", "/",
       ".shop.test", "Wed, 01 Jan 2031 00:00:00 GMT", true},
      {"lang=en", "lang", "en", "", "", "", false},
      {"lang=en;", "lang", "en", "", "", "", false},
      {"lang", "", "", "", "", "", false},
      {"", "", "", "", "", "", false},
      {"a=b=c; Path=/x", "a", "b=c", "/x", "", "", false},
      {"  lang=en ;  path=/  ", "lang", "en", "/", "", "", false},
      {"lang=en; path=/a; PATH=/b", "lang", "en", "/a", "", "", false},  // the first occurrence wins
      {"lang=en; path=\"/docs\"", "lang", "en", "/docs", "", "", false},
      {"lang=en; path=\"", "lang", "en", "", "", "", false},
      {"lang=en; secure=yes", "lang", "en", "", "", "", false},  // a value makes it no flag
      {"lang=en; SeCuRe", "lang", "en", "", "", "", true},
      {"lang=en\r\npath=/", "lang", "en", "/", "", "", false},  // no ";": each line is an entry
      {"lang; =orphan", "", "orphan", "", "", "", false},
  };
  for (const Case& c : cases) {
    TIdCookieRFC2109 cookie;
    cookie.ParseCookie(c.text, now_);
    EXPECT_EQ(cookie.CookieName, c.name) << c.text;
    EXPECT_EQ(cookie.CookieValue, c.value) << c.text;
    EXPECT_EQ(cookie.CookiePath, c.path) << c.text;
    EXPECT_EQ(cookie.CookieDomain, c.domain) << c.text;
    EXPECT_EQ(cookie.ExpiryText(), c.expiry) << c.text;
    EXPECT_EQ(cookie.SecureOnly, c.secure) << c.text;
    EXPECT_EQ(cookie.RawText(), c.text);
  }
}

TEST_F(IdCookieTest, FullExampleKeepsItsDialectAndRendersBothForms) {
  TIdCookieRFC2109 cookie;
  cookie.ParseCookie("lang=en; path=/; domain=.shop.test; expires=Wed, 01 Jan 2031 00:00:00 GMT; secure", now_);
  EXPECT_EQ(cookie.LifetimeSeconds, -1);
  EXPECT_EQ(cookie.Dialect, cdRFC2109);
  EXPECT_EQ(cookie.ServerForm(), "lang=en; path=/; domain=.shop.test; secure");
  EXPECT_EQ(cookie.ClientForm(), "lang=en");

  cookie.ParseCookie("a=1; path=/; comment=hi; version=1; expires=Wed, 01 Jan 2031 00:00:00 GMT", now_);
  EXPECT_EQ(cookie.ServerForm(), "a=1; path=/; comment=hi; version=1");
  cookie.SetExpiryText("", now_);
  cookie.LifetimeSeconds = 60;
  EXPECT_EQ(cookie.ServerForm(), "a=1; path=/; max-age=60; comment=hi; version=1");

  TIdNetscapeCookie netscape;
  netscape.ParseCookie("a=; expires=Wed, 01 Jan 2031 00:00:00 GMT; domain=h", now_);
  EXPECT_EQ(netscape.ServerForm(), "expires=Wed, 01 Jan 2031 00:00:00 GMT; domain=h");  // no value, no name
}

TEST_F(IdCookieTest, MaxAgeBecomesAnExpiryAboutAnHourAhead) {
  TIdCookieRFC2109 cookie;
  cookie.ParseCookie("lang=en; path=\"/docs\"; Max-Age=3600", now_);
  EXPECT_EQ(cookie.CookiePath, "/docs");
  EXPECT_EQ(cookie.Dialect, cdNetscape);
  EXPECT_EQ(cookie.ExpiryText(), "Sat, 1 Jun 2030 13:00:00 +0100");
  EXPECT_GE(cookie.LifetimeSeconds, 3599);
  EXPECT_LE(cookie.LifetimeSeconds, 3600);
  const std::string form = cookie.ServerForm();
  EXPECT_NE(form.find("expires=Sat, 1 Jun 2030 13:00:00 +0100"), std::string::npos) << form;
  EXPECT_EQ(form.find("max-age"), std::string::npos) << form;
}

TEST_F(IdCookieTest, LifetimesNeverWrap) {
  constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
  TIdCookieRFC2109 longest;
  longest.ParseCookie("a=1; max-age=2147483647", now_);
  EXPECT_NEAR(InternetDateToLocal(longest.ExpiryText()), now_ + int32Max * OneSecond, 1.5 * OneSecond);
  EXPECT_GE(longest.LifetimeSeconds, int32Max - 1);

  TIdCookieRFC2109 tooLong;  // not a 32-bit number: no max-age at all
  tooLong.ParseCookie("a=1; max-age=99999999999", now_);
  EXPECT_EQ(tooLong.LifetimeSeconds, -1);
  EXPECT_EQ(tooLong.ExpiryText(), "");

  TIdCookieRFC2109 farAway;
  farAway.SetExpiryText("Fri, 31 Dec 9999 23:59:59 GMT", now_);
  EXPECT_GT(farAway.LifetimeSeconds, 250'000'000'000);

  TIdCookieRFC2109 unreadable;
  unreadable.SetExpiryText("not a date", now_);
  EXPECT_LT(unreadable.LifetimeSeconds, -3'000'000'000);
  EXPECT_EQ(unreadable.ExpiryText(), "not a date");
}

TEST_F(IdCookieTest, ParsingTheSameTextAgainDoesNothing) {
  TIdCookieRFC2109 cookie;
  cookie.ParseCookie("lang=en; path=/", now_);
  cookie.CookieDomain = "app.shop.test";
  cookie.ParseCookie("lang=en; path=/", now_);
  EXPECT_EQ(cookie.CookieDomain, "app.shop.test");
  cookie.ParseCookie("lang=fr; path=/", now_);
  EXPECT_EQ(cookie.CookieDomain, "");
  EXPECT_EQ(cookie.CookieValue, "fr");
}

TEST_F(IdCookieTest, PortListsOfSetCookie2) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> want;
  };
  const Case cases[] = {
      {"a=1", {80}},
      {"a=1; Port=\"80,8080\"", {80, 8080}},
      {"a=1; Port=\"80 , 8080 443\"", {80, 8080, 443}},
      {"a=1; Port=\"\"", {80}},
      {"a=1; Port=\"", {80}},
      {"a=1; Port=8080", {}},
  };
  for (const Case& c : cases) {
    TIdCookieRFC2965 cookie;
    cookie.ParseCookie(c.text, now_);
    EXPECT_EQ(cookie.PortNumbers, c.want) << c.text;
  }

  TIdCookieRFC2965 cookie;
  cookie.ParseCookie("a=1; CommentURL=http://shop.test/why; Discard", now_);
  EXPECT_EQ(cookie.CommentLink, "http://shop.test/why");
  EXPECT_TRUE(cookie.DiscardAtEnd);
  EXPECT_EQ(cookie.Dialect, cdNetscape);
}

TEST_F(IdCookieTest, PortItemThatIsNoNumberRaisesAfterTheOtherFields) {
  for (const char* text : {"a=1; path=/; Port=\"80,x\"", "a=1; path=/; Port=\"80,\""}) {
    TIdCookieRFC2965 cookie;
    EXPECT_THROW(cookie.ParseCookie(text, now_), EConvertError) << text;
    EXPECT_EQ(cookie.CookiePath, "/") << text;
    EXPECT_EQ(cookie.PortNumbers, std::vector<std::int32_t>{80}) << text;
  }
  TIdCookieRFC2965 cookie;
  EXPECT_EQ(MessageOf<EConvertError>([&] { cookie.ParseCookie("a=1; Port=\"8o\"", now_); }),
            "'8o' is not a valid integer value");
}

TEST(IdCookie, SetPortAtAppendsOrRaises) {
  TIdCookieRFC2965 cookie;
  for (int bad : {2, -1}) {
    EXPECT_EQ(MessageOf<EIdException>([&] { cookie.SetPortAt(bad, 1); }), "Index out of range.") << bad;
  }
  cookie.SetPortAt(0, 1);
  cookie.SetPortAt(1, 2);
  EXPECT_EQ(cookie.PortNumbers, (std::vector<std::int32_t>{1, 2}));
  cookie.SetPortAt(0, 5);
  EXPECT_EQ(cookie.PortNumbers, (std::vector<std::int32_t>{5, 2}));
}

TEST(IdCookie, DomainTest) {
  struct Case {
    const char* host;
    const char* domain;
    bool want;
  };
  const Case cases[] = {
      {"app.shop.test", "app.shop.test", true},
      {"app.shop.test", ".shop.test", true},
      {"app.shop.test", "shop.test", false},
      {"app.shop.test", ".test", false},
      {"app.shop.test", "App.shop.test", false},
      {"app.shop.test", ".Shop.test", false},
      {"app.shop.test", ".other.test", false},
      {"app.shop.test", "", false},
      {"shop.test", "shop.test", true},
      // A top-level domain alone would reach every host under it, even from a host right below it.
      {"shop.test", ".test", false},
      {"shop.test", ".", false},
      {"localhost", "localhost", true},
      {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", ".1.2.3", false},
      {"10.1.2.3", "10.1.2.4", false},
      {".shop.test", ".SHOP.test", true},
      {".shop.test", ".test", false},
  };
  for (const Case& c : cases) {
    TIdNetscapeCookie cookie;
    cookie.CookieDomain = c.domain;
    EXPECT_EQ(cookie.IsAcceptableFor(c.host), c.want) << "host " << c.host << ", domain " << c.domain;
  }
}

TEST_F(IdCookieTest, AssignReparsesTheServerFormOfRfcCookiesOnly) {
  TIdCookieRFC2965 source;
  source.ParseCookie("b=2; path=/x; max-age=60; Port=\"81\"", now_);
  source.CookieDomain = "h";
  TIdCookieRFC2109 target;
  target.ParseCookie("a=1; path=/; version=1", now_);
  target.Assign(source, now_);
  EXPECT_EQ(target.ClientForm(), "b=2");
  EXPECT_EQ(target.CookiePath, "/x");
  EXPECT_EQ(target.CookieDomain, "h");
  EXPECT_EQ(target.ExpiryText(), source.ExpiryText());
  EXPECT_EQ(target.VersionText, "");
  EXPECT_EQ(target.Dialect, cdNetscape);

  TIdNetscapeCookie plain;
  plain.ParseCookie("c=3", now_);
  target.Assign(plain, now_);
  EXPECT_EQ(target.ClientForm(), "b=2");
}

// The local expiry is the date read for the offset asked, also when the offset or the text changes
// between two questions. (Compared within a few units of the last place: the 32-bit build computes
// in wider registers than it stores.)
TEST_F(IdCookieTest, LocalExpiryFollowsTheOffsetAndTheText) {
  const std::string first = "Wed, 01 Jan 2031 00:00:00 GMT";
  const std::string second = "Thu, 02 Jan 2031 10:30:00 +0200";
  const TDateTime east = 1.0 / 24;
  const TDateTime west = -5.0 / 24;
  TIdCookieRFC2109 cookie;
  cookie.ParseCookie("a=1; path=/; expires=" + first, now_);
  EXPECT_DOUBLE_EQ(cookie.LocalExpiry(east), InternetDateToLocal(first, east));
  EXPECT_DOUBLE_EQ(cookie.LocalExpiry(east), InternetDateToLocal(first, east));
  EXPECT_DOUBLE_EQ(cookie.LocalExpiry(west), InternetDateToLocal(first, west));
  cookie.SetExpiryText(second, now_);
  EXPECT_DOUBLE_EQ(cookie.LocalExpiry(west), InternetDateToLocal(second, west));
  TIdCookieRFC2109 source;
  source.ParseCookie("a=2; path=/; expires=" + first, now_);
  cookie.Assign(source, now_);
  EXPECT_DOUBLE_EQ(cookie.LocalExpiry(west), InternetDateToLocal(first, west));
}

TEST(IdCookieList, LooksUpIgnoringCaseAndSortsWhenAsked) {
  TIdCookieRFC2109 a, b, c;
  TIdCookieList plain;
  plain.AddCookie("Lang", &a);
  plain.AddCookie("lang", &b);
  EXPECT_EQ(plain.IndexOf("LANG"), 0);
  EXPECT_EQ(plain.IndexOf("other"), -1);
  EXPECT_EQ(plain.IndexOfCookie(&b), 1);
  EXPECT_EQ(plain.DomainListAt(0), nullptr);

  TIdCookieList sorted(true);
  sorted.AddCookie("/docs", &a);
  sorted.AddCookie("/", &b);
  sorted.AddCookie("/DOCS", &c);  // equal without regard to case: goes before the older one
  ASSERT_EQ(sorted.Count(), 3);
  EXPECT_EQ(sorted.CookieAt(0), &b);
  EXPECT_EQ(sorted.CookieAt(1), &c);
  EXPECT_EQ(sorted.CookieAt(2), &a);
}

TEST_F(IdCookieTest, InsertIndexesOrMergesByNameIgnoringCase) {
  TIdCookies cookies;
  TIdCookieRFC2109& stored = cookies.NewCookie();
  EXPECT_EQ(stored.Collection(), &cookies);
  stored.ParseCookie("lang=en; path=/", now_);
  stored.CookieDomain = "app.shop.test";
  cookies.InsertCookie(stored, now_);

  TIdCookieRFC2965& second = cookies.NewCookie2();
  second.ParseCookie("LANG=fr; path=/docs; expires=Wed, 01 Jan 2031 00:00:00 GMT", now_);
  second.CookieDomain = "APP.shop.test";
  EXPECT_EQ(cookies.Count(), 2);
  cookies.InsertCookie(second, now_);

  ASSERT_EQ(cookies.Count(), 1);
  EXPECT_EQ(&cookies.Items(0), &stored);
  EXPECT_EQ(stored.ClientForm(), "LANG=fr");
  EXPECT_EQ(stored.CookiePath, "/docs");
  EXPECT_EQ(stored.Dialect, cdRFC2965);
  EXPECT_EQ(stored.CookieDomain, "APP.shop.test");
  EXPECT_EQ(stored.ExpiryText(), "Wed, 01 Jan 2031 00:00:00 GMT");  // the update's lifetime is kept
  TIdDomainIndexLock lock(cookies, lkRead);
  ASSERT_EQ(lock.Index().Count(), 1);
  const TIdCookieList& domain = *lock.Index().DomainListAt(0);
  ASSERT_EQ(domain.Count(), 1);
  EXPECT_EQ(domain.Strings(0), "lang");
  EXPECT_EQ(domain.CookieAt(0), &stored);
}

TEST_F(IdCookieTest, CookiesLeaveTheIndexWhenDestroyedOrDetached) {
  TIdCookies cookies;
  const auto insert = [&](const char* AText) -> TIdCookieRFC2109& {
    TIdCookieRFC2109& cookie = cookies.NewCookie();
    cookie.ParseCookie(AText, now_);
    cookie.CookieDomain = "h";
    cookies.InsertCookie(cookie, now_);
    return cookie;
  };
  const auto domainCount = [&] {
    TIdDomainIndexLock lock(cookies, lkRead);
    return lock.Index().DomainListAt(0)->Count();
  };
  TIdCookieRFC2109& lang = insert("lang=en; path=/");
  TIdCookieRFC2109& size = insert("size=xl; path=/");
  ASSERT_EQ(domainCount(), 2);

  // A merge whose server form starts with an attribute renames the stored cookie ("path=/...");
  // destroying it must still take its own entry out of the index.
  TIdCookieRFC2109& empty = cookies.NewCookie();
  empty.ParseCookie("lang=; path=/", now_);
  empty.CookieDomain = "h";
  cookies.InsertCookie(empty, now_);
  EXPECT_EQ(lang.CookieName, "path");
  cookies.Delete(lang);
  EXPECT_EQ(domainCount(), 1);

  std::unique_ptr<TIdNetscapeCookie> detached = cookies.Detach(size);
  EXPECT_EQ(detached.get(), &size);
  EXPECT_EQ(size.Collection(), nullptr);
  EXPECT_EQ(cookies.Count(), 0);
  EXPECT_EQ(domainCount(), 0);  // the domain entry itself stays
}
