#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, DefaultsWithoutArguments) {
  const TParsedCommandLine parsed = ParseCommandLine({});
  ASSERT_EQ(parsed.Error, "");
  const TCommandLineOptions& o = parsed.Options;
  EXPECT_TRUE(o.Urls.empty());
  EXPECT_TRUE(o.FollowRedirects);
  EXPECT_EQ(o.MaxRedirects, 15);
  EXPECT_EQ(o.TimeoutMs, 30000);
  EXPECT_EQ(o.Proxy, pkNone);
  EXPECT_FALSE(o.Progress.has_value());
}

TEST(CommandLine, OptionsAndUrls) {
  const TParsedCommandLine parsed = ParseCommandLine(
      {"--no-follow", "--max-redirects=3", "--timeout", "0", "http://a/", "--user", "u:p:w", "--socks5",
       "127.0.0.1:1080", "--socks-user=s:t", "-0", "-v", "--no-progress", "--", "--not-an-option"});
  ASSERT_EQ(parsed.Error, "");
  const TCommandLineOptions& o = parsed.Options;
  EXPECT_EQ(o.Urls, (std::vector<std::string>{"http://a/", "--not-an-option"}));
  EXPECT_FALSE(o.FollowRedirects);
  EXPECT_EQ(o.MaxRedirects, 3);
  EXPECT_EQ(o.TimeoutMs, 0);
  ASSERT_TRUE(o.User.has_value());
  EXPECT_EQ(o.User->Username, "u");
  EXPECT_EQ(o.User->Password, "p:w");  // only the first colon separates
  EXPECT_EQ(o.Proxy, pkSocks5);
  EXPECT_EQ(o.ProxyEndpoint.Host, "127.0.0.1");
  EXPECT_EQ(o.ProxyEndpoint.Port, 1080);
  ASSERT_TRUE(o.ProxyUser.has_value());
  EXPECT_EQ(o.ProxyUser->Username, "s");
  EXPECT_TRUE(o.NullTerminated);
  EXPECT_TRUE(o.Verbose);
  EXPECT_EQ(o.Progress, false);
}

TEST(CommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},           {"-x"},           {"--timeout"},        {"--timeout", "-5"},
      {"--max-redirects=a"}, {"--proxy", "h"}, {"--proxy", "h:0"},   {"--proxy", "h:70000"},
      {"--user", "nocolon"}, {"--null=1"},     {"--socks4", ":1080"}};
  for (const auto& arguments : cases) {
    EXPECT_NE(ParseCommandLine(arguments).Error, "") << "first argument: " << arguments[0];
  }
}

TEST(CommandLine, HideCredentialsBlanksOnlyThePasswords) {
  char program[] = "linkharvest", user[] = "--user", userValue[] = "ann:s3:cret", proxy[] = "--proxy-user=p:w",
       url[] = "http://a:b@h/", end[] = "--", late[] = "--user";
  char* argv[] = {program, user, userValue, proxy, url, end, late};
  HideCredentials(7, argv);
  EXPECT_STREQ(userValue, "ann:*******");
  EXPECT_STREQ(proxy, "--proxy-user=p:*");
  EXPECT_STREQ(url, "http://a:b@h/");  // a URL is not an option value
  EXPECT_STREQ(late, "--user");
}
