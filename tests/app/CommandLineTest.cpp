/*
 * Checks how an argument list becomes options or one error text, how passwords are blanked in
 * argv, and whether each row of the option table turns up in the help text, man page, completion
 * script and README. The parsing tests pass the arguments without a program name and check Error,
 * then Options. HideCredentials gets an argv array instead and changes its strings in place. The
 * last two tests walk OptionTable(), so a new row there is covered with no change here.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/OptionDocs.h"
#include "app/OptionTable.h"

TEST(CommandLine, DefaultsWithoutArguments) {
  const TParsedCommandLine parsed = ParseCommandLine({});
  ASSERT_EQ(parsed.Error, "");
  const TCommandLineOptions& o = parsed.Options;
  EXPECT_TRUE(o.Urls.empty());
  EXPECT_TRUE(o.FollowRedirects);
  EXPECT_EQ(o.MaxRedirects, 14);  // the window's RedirectMaximum of 15 exchanges
  EXPECT_EQ(o.TimeoutMs, 30000);
  EXPECT_EQ(o.MaxTimeMs, 0);
  EXPECT_EQ(o.Proxy, pkNone);
  // Progress is empty until an option sets it, which keeps "not given" apart from the false that
  // --no-progress stores.
  EXPECT_FALSE(o.Progress.has_value());
  EXPECT_FALSE(o.Clean || o.Absolute || o.Unique || o.WithPage || o.Json);
}

TEST(CommandLine, OptionsBundlesAndUrls) {
  // Values come in three forms: after "=", as the next argument, or joined to a short option.
  // "-0v" bundles two flags, while "-ifile" is -i with "file" and "-Hx-a: 1" is -H with "x-a: 1".
  const TParsedCommandLine parsed = ParseCommandLine({"--no-follow",
                                                      "--max-redirects=3",
                                                      "--timeout",
                                                      "0",
                                                      "http://a/",
                                                      "--user",
                                                      "u:p:w",
                                                      "--proxy",
                                                      "p:8080",
                                                      "--socks5",
                                                      "127.0.0.1:1080",
                                                      "--socks-user=s:t",
                                                      "-0v",
                                                      "-ifile",
                                                      "-Hx-a: 1",
                                                      "-A",
                                                      "agent/1",
                                                      "--max-time",
                                                      "1.5",
                                                      "--absolute",
                                                      "--no-progress",
                                                      "--",
                                                      "--not-an-option"});
  ASSERT_EQ(parsed.Error, "");
  const TCommandLineOptions& o = parsed.Options;
  EXPECT_EQ(o.Urls, (std::vector<std::string>{"http://a/", "--not-an-option"}));
  EXPECT_FALSE(o.FollowRedirects);
  EXPECT_EQ(o.MaxRedirects, 3);
  EXPECT_EQ(o.TimeoutMs, 0);
  ASSERT_TRUE(o.User.has_value());
  EXPECT_EQ(o.User->Username, "u");
  EXPECT_EQ(o.User->Password, "p:w");  // only the first colon separates
  EXPECT_EQ(o.Proxy, pkSocks5);        // the last proxy option wins
  EXPECT_EQ(o.ProxyEndpoint.Host, "127.0.0.1");
  EXPECT_EQ(o.ProxyEndpoint.Port, 1080);
  ASSERT_TRUE(o.SocksUser.has_value());
  EXPECT_EQ(o.SocksUser->Username, "s");
  EXPECT_FALSE(o.ProxyUser.has_value());
  EXPECT_TRUE(o.NullTerminated);
  EXPECT_TRUE(o.Verbose);
  EXPECT_EQ(o.Input, "file");
  EXPECT_EQ(o.Headers, std::vector<std::string>{"x-a: 1"});
  EXPECT_EQ(o.UserAgent, "agent/1");
  EXPECT_EQ(o.MaxTimeMs, 1500);
  // Only --absolute was given, so it must switch Clean on too.
  EXPECT_TRUE(o.Absolute && o.Clean);
  // An empty optional does not equal false, so this also proves that a value was stored.
  EXPECT_EQ(o.Progress, false);
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  // An empty error means that the arguments are accepted.
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // 2147483647 is the largest signed 32-bit number. --max-time takes seconds but is stored in
  // milliseconds, so 2147483.5 passes as 2147483500, while 2147484 would be 2147484000, which is
  // too large. In "-0x" the 0 is accepted and only the x is named. The user options are checked
  // against the proxy that wins: --proxy followed by --socks5 leaves a SOCKS proxy and
  // --proxy-user is refused, while the reverse order passes.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-0x"}, "unknown option -x"},
      {{"--timeout"}, "--timeout needs a value"},
      {{"--timeout", "-5"}, "--timeout -5 is out of range (0-2147483647)"},
      {{"--timeout", "99999999999"}, "--timeout 99999999999 is out of range (0-2147483647)"},
      {{"--timeout", "2147483647"}, ""},
      {{"--max-redirects=a"}, "--max-redirects needs a number of 0 or more"},
      {{"--max-time", "2147484"}, "--max-time 2147484 is out of range (0-2147483)"},
      {{"--max-time", "2147483.5"}, ""},
      {{"--max-time", "1."}, "--max-time needs a number of seconds of 0 or more"},
      {{"--max-time", ".25"}, ""},
      {{"--proxy", "h"}, "--proxy needs HOST:PORT"},
      {{"--proxy", "h:70000"}, "--proxy needs HOST:PORT"},
      {{"--socks4", ":1080"}, "--socks4 needs HOST:PORT"},
      {{"--user", "nocolon"}, "--user needs USER:PASSWORD"},
      {{"--null=1"}, "--null takes no value"},
      {{"-i"}, "-i needs a value"},
      {{"-A", "a\nb"}, "-A holds a control character"},
      {{"-H", "X: a\rb"}, "-H holds a control character"},
      {{"-H", "no colon"}, "-H needs \"Name: value\" (or \"Name:\" to remove a header)"},
      {{"-"}, "- is not a URL"},
      {{""}, "an empty argument is not a URL"},
      {{"--proxy-user", "a:b", "x"}, "--proxy-user needs an HTTP proxy (--proxy)"},
      {{"--proxy-user", "a:b", "--proxy", "h:1", "--socks5", "h:2"}, "--proxy-user needs an HTTP proxy (--proxy)"},
      {{"--socks-user", "a:b", "--proxy", "h:1"}, "--socks-user needs a SOCKS proxy (--socks4, --socks4a or --socks5)"},
      {{"--socks5", "h:2", "--proxy", "h:1", "--proxy-user", "a:b"}, ""},
  };
  for (const Case& c : cases) {
    // The failure message reads arguments[0], so each case needs at least one argument, even if it
    // is an empty string.
    EXPECT_EQ(ParseCommandLine(c.arguments).Error, c.error) << "first argument: " << c.arguments[0];
  }
}

TEST(CommandLine, HideCredentialsBlanksThePasswordsOfOptionsAndUrls) {
  char program[] = "linkharvest", user[] = "--user", userValue[] = "ann:s3:cret", proxy[] = "--proxy-user=p:w",
       url[] = "http://a:bc@h/", bare[] = "bob:pw@h:8080/x", query[] = "http://h/?u=a:b@c", end[] = "--",
       late[] = "--user", lateUrl[] = "http://c:d@h/";
  char* argv[] = {program, user, userValue, proxy, url, bare, query, end, late, lateUrl};
  // The count must match argv. Each password byte turns into one "*", so no string changes length:
  // "s3:cret", which begins after the first colon, has 7 bytes and leaves 7 stars.
  HideCredentials(10, argv);
  EXPECT_STREQ(userValue, "ann:*******");
  EXPECT_STREQ(proxy, "--proxy-user=p:*");
  EXPECT_STREQ(url, "http://a:**@h/");
  EXPECT_STREQ(bare, "bob:**@h:8080/x");
  EXPECT_STREQ(query, "http://h/?u=a:b@c");  // an "@" after the path is not credentials
  EXPECT_STREQ(late, "--user");              // after "--" an argument is a URL
  EXPECT_STREQ(lateUrl, "http://c:*@h/");

  // A usage error ends the program, but not before the passwords after it are blanked.
  char bogus[] = "--bogus", after[] = "--user", afterValue[] = "a:b";
  char* withError[] = {program, bogus, after, afterValue};
  HideCredentials(4, withError);
  EXPECT_STREQ(afterValue, "a:*");
}

TEST(CommandLine, HelpManPageAndCompletionListEveryOption) {
  const std::string help = HelpText();
  const std::string man = ManPage();
  const std::string completion = BashCompletion();
  EXPECT_EQ(man.rfind(".TH LINKHARVEST 1 ", 0), 0u);
  for (const TOptionSpec& option : OptionTable()) {
    const std::string name = "--" + std::string(option.Long);
    EXPECT_NE(help.find(name), std::string::npos) << name;
    std::string roff;
    // roff writes a hyphen as "\-", so --user is looked for as "\fB\-\-user\fR". The closing \fR
    // keeps --proxy-user from passing for --proxy, as the space after the name does in the
    // completion check.
    for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find("\\fB" + roff + "\\fR"), std::string::npos) << name;
    EXPECT_NE(completion.find(name + " "), std::string::npos) << name;
  }
  // Options that take a file share one case label, in this order; --capath has its own because
  // compgen -d offers directories only.
  EXPECT_NE(completion.find("-i|--input|--cacert|--cert|--key)\n      compopt -o filenames"), std::string::npos)
      << completion;
  EXPECT_NE(completion.find("--capath)\n      compopt -o filenames; COMPREPLY=($(compgen -d"), std::string::npos)
      << completion;
}

TEST(CommandLine, TheReadmeListsEveryOption) {
  std::ifstream file(std::string(LH_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(file.is_open());
  const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t start = readme.find("## The command line");
  ASSERT_NE(start, std::string::npos);
  // The section ends at the next "## " heading. If it is the last one, find gives npos, and npos -
  // start is still longer than what is left, so substr takes the rest.
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  for (const TOptionSpec& option : OptionTable()) {
    const std::string name = "`--" + std::string(option.Long);
    EXPECT_NE(section.find(name), std::string::npos) << name << " is missing from the README's options";
  }
}
