/*
 * Checks how a reference found in a page is resolved against the page's address, and how a scheme
 * is told from a path. The resolver is run over a table of pairs that share one base, then over
 * cases with a bare host or a scheme in the reference.
 */
#include "app/UrlReference.h"

#include <gtest/gtest.h>

TEST(UrlReference, ResolvesAsTheRfcExamplesDo) {
  // The normal and abnormal examples of RFC 3986 section 5.4.
  const std::string base = "http://a/b/c/d;p?q";
  // Surplus ".." segments stop at the root, and dots inside a query stay as they are. "http:g" is
  // kept whole although its scheme is the base's.
  const std::pair<std::string, std::string> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"http:g", "http:g"},
  };
  for (const auto& [reference, want] : cases) EXPECT_EQ(ResolveReference(base, reference), want) << reference;
  // A base without a path still gets a slash between the host and the reference.
  EXPECT_EQ(ResolveReference("http://h:8080", "x/y"), "http://h:8080/x/y");
  // A reference with a scheme of its own loses its dot segments too (RFC 3986 5.2.2).
  EXPECT_EQ(ResolveReference(base, "https://o/a/./b/../c?q/../x#f/../y"), "https://o/a/c?q/../x#f/../y");
  EXPECT_EQ(ResolveReference(base, "http://o/.."), "http://o/");
}

TEST(UrlReference, SchemeNeedsALetterFirstAndAColonBeforeAnySlash) {
  EXPECT_TRUE(HasScheme("https://x"));
  EXPECT_TRUE(HasScheme("a+b-c.d:x"));
  // The slash comes before the first colon, so this is a path whose query holds an address.
  EXPECT_FALSE(HasScheme("/go?to=http://x"));
  EXPECT_FALSE(HasScheme("1http://x"));
  EXPECT_FALSE(HasScheme("http"));
}
