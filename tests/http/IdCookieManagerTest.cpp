#include "http/IdCookieManager.h"

#include <gtest/gtest.h>

#include "http/IdURI.h"
#include "stack/IdException.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

constexpr double OneSecond = 1.0 / 86400;
constexpr double OneYear = 365.0;

// A jar with local time one hour east of Greenwich and a fixed "now".
class IdCookieManagerTest : public testing::Test {
 protected:
  void Add(const std::string& AText, const std::string& AHost = "app.shop.test") {
    manager_.AddSetCookie(AText, AHost, now_);
  }
  std::string Header(const std::string& AHost, const std::string& ADirectory, bool ASecure = false,
                     double ALater = OneSecond) {
    TIdURI uri;
    uri.HostName = AHost;
    uri.Directory = ADirectory;
    return manager_.BuildCookieHeader(uri, ASecure, now_ + ALater);
  }

  TScopedTimeZone zone_{"UTC-1"};
  const TDateTime now_ = EncodeDate(2030, 6, 1) + EncodeTime(12, 0, 0, 0);
  TIdCookieManager manager_;
};

}  // namespace

TEST_F(IdCookieManagerTest, StoresUnderTheSendingHostAndSendsToMatchingHosts) {
  EXPECT_EQ(Header("app.shop.test", "/"), "");  // empty jar
  Add("lang=en; path=/");
  ASSERT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(manager_.CookieStore.Items(0).CookieDomain, "app.shop.test");
  Add("wide=1; path=/; domain=.shop.test");

  struct Case {
    const char* host;
    const char* want;
  };
  const Case cases[] = {
      {"app.shop.test", "lang=en; wide=1"}, {"APP.Shop.Test", "lang=en; wide=1"},
      {"a.b.shop.test", "wide=1"},          {"shop.test", ""},
      {"shop.test.other.test", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Header(c.host, "/docs/"), c.want) << c.host;
}

TEST_F(IdCookieManagerTest, OnlyCookiesWithPathValueAndTheRightTransportAreSent) {
  Add("nopath=1");
  Add("empty=; path=/");
  Add("safe=1; path=/; secure");
  Add("plain=1; path=/docs");
  EXPECT_EQ(manager_.CookieStore.Count(), 4);
  EXPECT_EQ(Header("app.shop.test", "/docs/"), "plain=1");
  EXPECT_EQ(Header("app.shop.test", "/docs/", true), "plain=1; safe=1");
  EXPECT_EQ(Header("app.shop.test", "/", true), "safe=1");
}

TEST_F(IdCookieManagerTest, LongerPathsFirstThenLaterCookiesFirst) {
  Add("d=0; path=/; domain=.shop.test");  // an earlier domain entry
  Add("a=1; path=/");
  Add("b=2; path=/docs");
  Add("c=3; path=/");
  EXPECT_EQ(Header("app.shop.test", "/docs/"), "b=2; d=0; c=3; a=1");
  EXPECT_EQ(Header("app.shop.test", "/"), "d=0; c=3; a=1");
}

TEST_F(IdCookieManagerTest, ExpiredCookiesArePurged) {
  Add("old=1; path=/; expires=Thu, 01 Jan 2004 00:00:00 GMT");
  Add("unreadable=1; path=/; expires=someday");
  Add("hour=1; path=/; max-age=3600");
  EXPECT_EQ(manager_.CookieStore.Count(), 3);
  EXPECT_EQ(Header("app.shop.test", "/"), "hour=1");
  EXPECT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(Header("app.shop.test", "/", false, 3601 * OneSecond), "");
  EXPECT_EQ(manager_.CookieStore.Count(), 0);
}

// The domains a request may get cookies of are looked up, not walked: the same entries, in the order
// of the domain index, whatever the order of the host's labels.
TEST_F(IdCookieManagerTest, EveryMatchingDomainInIndexOrder) {
  Add("p=1; path=/; domain=.b.shop.test", "a.b.shop.test");
  Add("q=2; path=/", "A.b.Shop.test");  // the host itself, written in other letter case
  Add("r=3; path=/; domain=.shop.test", "b.shop.test");
  Add("s=4; path=/", "b.shop.test");  // no dot: only that host
  Add("t=5; path=/", "x.a.b.shop.test");
  for (int i = 0; i < 50; ++i) Add("n=1; path=/", "h" + std::to_string(i) + ".shop.test");
  struct Case {
    const char* host;
    const char* want;
  };
  const Case cases[] = {
      {"a.b.shop.test", "p=1; q=2; r=3"},
      {"A.B.SHOP.TEST", "p=1; q=2; r=3"},
      {"x.a.b.shop.test", "p=1; r=3; t=5"},
      {"b.shop.test", "r=3; s=4"},
      {"shop.test", ""},
      {"h7.shop.test", "r=3; n=1"},
      {".b.shop.test", "p=1; r=3"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Header(c.host, "/"), c.want) << c.host;
}

// A purge skips its walk only while no cookie can be due: a cookie added, an expiry set on a stored
// cookie, a cookie indexed by the collection itself or by a handler, each is seen at the next build.
TEST_F(IdCookieManagerTest, EveryWayAnExpiryComesIsPurgedInTime) {
  Add("long=1; path=/; max-age=86400");
  EXPECT_EQ(Header("app.shop.test", "/"), "long=1");
  Add("short=1; path=/; max-age=60");
  EXPECT_EQ(Header("app.shop.test", "/", false, 30 * OneSecond), "short=1; long=1");
  EXPECT_EQ(Header("app.shop.test", "/", false, 61 * OneSecond), "long=1");

  Add("plain=1; path=/");
  EXPECT_EQ(Header("app.shop.test", "/"), "plain=1; long=1");
  for (int i = 0; i < manager_.CookieStore.Count(); ++i) {
    TIdNetscapeCookie& cookie = manager_.CookieStore.Items(i);
    if (cookie.CookieName == "plain") cookie.SetExpiryText("Thu, 01 Jan 2004 00:00:00 GMT");
  }
  EXPECT_EQ(Header("app.shop.test", "/"), "long=1");

  TIdCookieRFC2109& direct = manager_.CookieStore.NewCookie();
  direct.ParseCookie("direct=1; path=/; max-age=10", now_);
  direct.CookieDomain = "app.shop.test";
  manager_.CookieStore.InsertCookie(direct, now_);
  EXPECT_EQ(Header("app.shop.test", "/"), "direct=1; long=1");
  EXPECT_EQ(Header("app.shop.test", "/", false, 11 * OneSecond), "long=1");

  manager_.OnNewCookie = [&](TIdCookieManager&, TIdCookieRFC2109&, bool&) {
    for (int i = 0; i < manager_.CookieStore.Count(); ++i) {
      TIdNetscapeCookie& cookie = manager_.CookieStore.Items(i);
      if (cookie.CookieName == "long") cookie.SetExpiryText("Thu, 01 Jan 2004 00:00:00 GMT");
    }
  };
  Add("last=1; path=/");
  EXPECT_EQ(Header("app.shop.test", "/"), "last=1");
}

TEST_F(IdCookieManagerTest, HugeMaxAgeStaysInTheFuture) {
  Add("long=1; path=/; max-age=2147483647");
  EXPECT_EQ(Header("app.shop.test", "/", false, 60 * OneYear), "long=1");
  EXPECT_EQ(Header("app.shop.test", "/", false, 69 * OneYear), "");
}

TEST_F(IdCookieManagerTest, MergesReplaceTheStoredCookieWithItsLifetime) {
  Add("lang=en; path=/");
  Add("LANG=fr; path=/; expires=Wed, 01 Jan 2031 00:00:00 GMT");
  ASSERT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(manager_.CookieStore.Items(0).ExpiryText(), "Wed, 01 Jan 2031 00:00:00 GMT");  // stays persistent
  EXPECT_EQ(Header("app.shop.test", "/"), "LANG=fr");
  EXPECT_EQ(Header("app.shop.test", "/", false, OneYear), "");  // and expires when it says

  // The usual logout: an update dated in the past removes the cookie.
  Add("sid=1; path=/; expires=Wed, 01 Jan 2031 00:00:00 GMT");
  Add("sid=; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(Header("app.shop.test", "/"), "");
  EXPECT_EQ(manager_.CookieStore.Count(), 0);
  Add("lang=en; path=/");

  Add("lang=x; path=/; max-age=0");  // carries its computed expiry over: gone at the next build
  EXPECT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(Header("app.shop.test", "/"), "");
  EXPECT_EQ(manager_.CookieStore.Count(), 0);
}

TEST_F(IdCookieManagerTest, RefusedCookiesLeaveTheJarAlone) {
  Add("lang=en; path=/; domain=.other.test", "www.other.test");
  Add("lang=evil; path=/; domain=.other.test");  // from app.shop.test
  Add("all=1; path=/; domain=.test", "shop.test");
  EXPECT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(Header("www.other.test", "/"), "lang=en");
  EXPECT_EQ(Header("other.test", "/"), "");

  int asked = 0;
  manager_.OnNewCookie = [&](TIdCookieManager& ASender, TIdCookieRFC2109& ACookie, bool& VAccept) {
    EXPECT_EQ(&ASender, &manager_);
    EXPECT_TRUE(VAccept);
    EXPECT_EQ(ACookie.CookieValue, "refused");
    ++asked;
    VAccept = false;
  };
  Add("lang=refused; path=/", "www.other.test");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(Header("www.other.test", "/"), "lang=en");
}

// An unreadable cookie, or one that holds a control byte, is refused and leaves nothing behind; a
// handler's error reaches the caller and the cookie goes too.
TEST_F(IdCookieManagerTest, BrokenCookiesAreRefusedAndHandlerErrorsReachTheCaller) {
  manager_.AddSetCookie2("a=1; path=/; Port=\"x\"", "app.shop.test", now_);
  Add("ctl=a\rX-Evil: 1; path=/");
  Add("del=\x7f; path=/");
  Add("name\x01=v; path=/", "www.shop.test");
  Add("tab=a\tb; path=/");
  EXPECT_EQ(manager_.CookieStore.Count(), 1);
  EXPECT_EQ(Header("app.shop.test", "/"), "tab=a\tb");

  manager_.OnNewCookie = [](TIdCookieManager&, TIdCookieRFC2109&, bool&) { throw EIdException("handler"); };
  EXPECT_THROW(Add("b=2; path=/"), EIdException);
  manager_.OnNewCookie = nullptr;
  EXPECT_EQ(manager_.CookieStore.Count(), 1);

  manager_.AddSetCookie2("c=3; path=/; Port=\"80,8080\"", "app.shop.test", now_);
  EXPECT_EQ(Header("app.shop.test", "/"), "c=3; tab=a\tb");
}

// A server that sets ever new names, or huge values, cannot grow the store or every later request.
TEST_F(IdCookieManagerTest, TheStoreKeepsTheNewestCookiesOfADomainAndRefusesHugeOnes) {
  for (int i = 0; i < MaxCookiesPerDomain + 20; ++i) Add("c" + std::to_string(i) + "=v; path=/");
  EXPECT_EQ(manager_.CookieStore.Count(), MaxCookiesPerDomain);
  const std::string header = Header("app.shop.test", "/");
  EXPECT_EQ(header.find("c19=v"), std::string::npos) << header;
  EXPECT_NE(header.find("c20=v"), std::string::npos) << header;
  EXPECT_NE(header.find("c199=v"), std::string::npos) << header;
  Add("wide=1; path=/; domain=.shop.test");  // another domain's list has its own room
  EXPECT_EQ(manager_.CookieStore.Count(), MaxCookiesPerDomain + 1);

  Add("huge=" + std::string(MaxCookieBytes - 4, 'x') + "; path=/", "other.test");
  EXPECT_EQ(manager_.CookieStore.Count(), MaxCookiesPerDomain + 1);
  Add("fits=" + std::string(MaxCookieBytes - 5, 'x') + "; path=/", "other.test");
  EXPECT_EQ(manager_.CookieStore.Count(), MaxCookiesPerDomain + 2);
}

TEST(IdCookieManager, RaisesCreateAndDestroyWithItsStore) {
  TScopedTimeZone zone("UTC-1");
  int created = 0;
  int destroyedWith = -1;
  {
    TIdCookieManager manager(nullptr, [&](TIdCookieManager& ASender, TIdCookies& ACookies) {
      EXPECT_EQ(&ACookies, &ASender.CookieStore);
      EXPECT_EQ(ACookies.Owner(), &ASender);
      ++created;
    });
    manager.AddSetCookie("old=1; path=/; expires=Thu, 01 Jan 2004 00:00:00 GMT", "h");
    manager.AddSetCookie("keep=1; path=/", "h");
    manager.OnDestroy = [&](TIdCookieManager&, TIdCookies& ACookies) { destroyedWith = ACookies.Count(); };
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(destroyedWith, 1);  // purged before the event
}
