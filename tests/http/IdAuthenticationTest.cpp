#include "http/IdAuthentication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/IdAuthenticationManager.h"
#include "stack/IdException.h"
#include "tests/support/Raising.h"

namespace {

TIdHeaderList LinesOf(const std::vector<std::string>& ALines) {
  TIdHeaderList list;
  for (const std::string& line : ALines) list.Add(line);
  return list;
}

// A scheme that only exists to be registered.
class TTestAuthentication : public TIdBasicAuthentication {};

constexpr TIdAuthenticationClass TestClass() {
  return {"TTestAuthentication", [] { return std::unique_ptr<TIdAuthentication>(new TTestAuthentication); }};
}

}  // namespace

TEST(IdAuthentication, RegistryKnowsBasic) {
  const auto found = FindAuthScheme("BASIC");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, TIdBasicAuthentication::Class());
  EXPECT_EQ(found->Create()->ClassName(), "TIdBasicAuthentication");
  EXPECT_FALSE(FindAuthScheme("Digest").has_value());
}

TEST(IdAuthentication, RegisteringANameTwiceFails) {
  for (const char* name : {"Basic", "basic"}) {
    EXPECT_EQ(MessageOf<EIdAlreadyRegisteredAuthenticationMethod>([&] { RegisterAuthScheme(name, TestClass()); }),
              "This authentication method is already registered with class name TIdBasicAuthentication.")
        << name;
  }
  EXPECT_EQ(*FindAuthScheme("Basic"), TIdBasicAuthentication::Class());

  RegisterAuthScheme("X-Test", TestClass());
  EXPECT_EQ(*FindAuthScheme("x-test"), TestClass());
}

TEST(IdAuthentication, FindChallengeMatchesTheSchemeCase) {
  struct Case {
    std::vector<std::string> lines;
    std::string want;
  };
  const Case cases[] = {
      {{"Digest realm=a", "Basic realm=b"}, "Basic realm=b"},
      {{"basic realm=b"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    TIdBasicAuthentication auth;
    auth.AssignChallenges(LinesOf(c.lines));
    EXPECT_EQ(auth.FindChallenge("Basic"), c.want) << c.lines.size() << " lines";
  }
  TIdBasicAuthentication unassigned;
  EXPECT_EQ(unassigned.Challenges(), nullptr);
  EXPECT_EQ(unassigned.FindChallenge("Basic"), "");
}

TEST(IdAuthentication, ProcessChallengeReadsTheParameters) {
  struct Case {
    std::string challenge, user;
    std::vector<std::string> added;
    std::string realm;
    TIdAuthStep step;
  };
  const Case cases[] = {
      {"Basic realm=\"Members Area\"", "joe", {"realm: \"Members Area\""}, "Members Area", asSendRequest},
      {"Basic realm=\"Members Area\"", "", {"realm: \"Members Area\""}, "Members Area", asAskProgram},
      {"Basic realm=a, charset=b", "joe", {"realm: a", "charset: b"}, "", asSendRequest},
      {"Basic realm=\"a, b\"", "joe", {"realm: \"a", "b\""}, "", asSendRequest},
      {"Basic", "joe", {}, "", asSendRequest},
  };
  for (const Case& c : cases) {
    TIdBasicAuthentication auth;
    auth.SetLoginName(c.user);
    const int before = auth.Parameters.Count();
    auth.AssignChallenges(LinesOf({"Digest realm=x", c.challenge}));
    EXPECT_EQ(auth.DecideNext(), c.step) << c.challenge;
    const std::vector<std::string> lines = auth.Parameters.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), c.added) << c.challenge;
    EXPECT_EQ(auth.RealmText, c.realm) << c.challenge;
  }
}

TEST(IdAuthentication, MissingChallengeDecidesOnTheUserName) {
  TIdBasicAuthentication auth;
  EXPECT_EQ(auth.ProcessChallenge(), asAskProgram);
  auth.SetLoginName("joe");
  EXPECT_EQ(auth.ProcessChallenge(), asSendRequest);
  EXPECT_EQ(auth.Parameters.Count(), 1);
}

TEST(IdAuthentication, ComposeAuthorization) {
  TIdBasicAuthentication auth;
  auth.SetLoginName("Aladdin");
  auth.SetLoginPassword("open sesame");
  EXPECT_EQ(auth.ComposeAuthorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  auth.SetLoginPassword("");
  EXPECT_EQ(auth.Parameters.FindHeader("Password"), -1);
  EXPECT_EQ(auth.LoginPassword(), "");
  EXPECT_EQ(auth.ComposeAuthorization(), "Basic QWxhZGRpbjo=");  // "Aladdin:"
}

TEST(IdAuthentication, BasicSteps) {
  TIdBasicAuthentication auth;
  EXPECT_EQ(auth.StepCount(), 1);
  EXPECT_FALSE(auth.KeepsConnection());
  auth.StepIndex = 3;
  auth.ResetSteps();
  EXPECT_EQ(auth.StepIndex, 0);
}

TEST(IdAuthenticationStore, RememberAuthenticationKeepsTheSiteAndParameters) {
  TIdBasicAuthentication auth;
  auth.SetLoginName("joe");
  auth.SetLoginPassword("pw");
  TIdURI uri("http://joe:pw@host:81/dir/page.html?q=1#frag");
  TIdAuthenticationStore store;
  store.RememberAuthentication(auth, uri);

  ASSERT_EQ(store.Items().size(), 1u);
  const TIdAuthenticationItem& item = *store.Items()[0];
  EXPECT_EQ(item.SiteURI.FullText, "http://host:81/dir/page.html?q=1");
  EXPECT_EQ(item.SiteURI.LoginName, "");
  EXPECT_EQ(item.SavedParameters.Lines(), (std::vector<std::string>{"Username: joe", "Password: pw"}));
  EXPECT_EQ(uri.FullText, "http://joe:pw@host:81/dir/page.html?q=1#frag");
}
