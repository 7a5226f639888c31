/*
 * Checks how a command-line argument becomes the URL handed to the client. Reading an argument
 * adds a missing scheme, refuses what the client cannot fetch and moves credentials out of the URL
 * into fields of their own. Masking is a separate text operation that keeps the user name and
 * hides the password.
 */
#include "app/TargetUrl.h"

#include <gtest/gtest.h>

#include "tests/support/Raising.h"

TEST(TargetUrl, ArgumentsBecomeAddressesOfTheirOwn) {
  struct Case {
    std::string argument;
    std::string outcome;  // the client's URL, or the message raised
  };
  const Case cases[] = {
      {"http://h/x", "http://h/x"},
      {"HTTPS://h/", "HTTPS://h/"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"h/?next=http://other/", "http://h/?next=http://other/"},
      {"http://h:/", "http://h:/"},
      {"ftp://h/", "Unsupported protocol: ftp"},
      {"ftp://h:21/", "Unsupported protocol: ftp"},
      {"file:///etc/passwd", "Unsupported protocol: file"},
      {"http://[::1]:8080/", "IPv6 addresses are not supported"},
      {"http://h:99999/", "Port 99999 is out of range (1-65535)"},
      {"http://h:0/", "Port 0 is out of range (1-65535)"},
      {"http://h:8x/", "Port 8x is not a number"},
      {"http://h:80:99/", "Port 80:99 is not a number"},  // the port is all after the host's first ":"
      {"http://u:pw@h:80/", "http://h:80/"},              // the colon of the credentials is no port's
  };
  for (const Case& c : cases) {
    std::string outcome;
    try {
      outcome = ReadTargetUrl(c.argument).Url;
    } catch (const EIdException& e) {
      // A refusal is compared through the same string as a URL, so one table holds both outcomes.
      outcome = e.Message;
    }
    EXPECT_EQ(outcome, c.outcome) << c.argument;
  }
}

TEST(TargetUrl, CredentialsAreTakenOutAndMasked) {
  // The credentials end at the last "@" before the path and split at their first ":", so the
  // password is "p%40ss:w", decoded to "p@ss:w". The "@" in the query stays where it is.
  const TTargetUrl target = ReadTargetUrl("http://bob:p%40ss:w@h:8080/x?a=b@c");
  EXPECT_EQ(target.Url, "http://h:8080/x?a=b@c");
  ASSERT_TRUE(target.Credentials.has_value());
  EXPECT_EQ(target.Credentials->Username, "bob");
  EXPECT_EQ(target.Credentials->Password, "p@ss:w");
  // A name without a colon still gives credentials, with an empty password.
  EXPECT_EQ(ReadTargetUrl("bob@h/").Credentials->Password, "");
  EXPECT_FALSE(ReadTargetUrl("http://h/").Credentials.has_value());

  EXPECT_EQ(MaskCredentials("http://bob:secret@h/"), "http://bob:*****@h/");
  EXPECT_EQ(MaskCredentials("bob:s@h/"), "bob:*****@h/");
  // Without a password there is nothing to mask.
  EXPECT_EQ(MaskCredentials("http://bob@h/"), "http://bob@h/");
  EXPECT_EQ(MaskCredentials("http://h/?a=b:c@d"), "http://h/?a=b:c@d");
  EXPECT_EQ(MaskCredentials("http://h#a:b@c"), "http://h#a:b@c");  // the authority ends at each of "/?#"
  EXPECT_EQ(MaskCredentials("http://a:b@h#x"), "http://a:*****@h#x");
}
