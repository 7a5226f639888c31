/*
 * Checks the text helpers with tables of inputs and results: formatting, strict number parsing,
 * trimming and comparison without regard to case. Parsing either yields a value within the range
 * of its type or reports failure, while formatting tolerates missing and surplus arguments.
 */
#include "tests/support/Raising.h"
#include "util/IdSysUtils.h"

#include <gtest/gtest.h>

TEST(IdSysUtils, FormatFillsStringsAndIntegersInOrder) {
  struct Case {
    const char* format;
    std::initializer_list<TFormatArg> args;
    const char* want;
  };
  // The precision in %0.2d is a minimum of digits: 5 becomes 05, 123 stays whole, and the sign is
  // not counted, so -5 becomes -05.
  const Case cases[] = {
      {"Socket Error # %d\r\n%s", {10061, "refused"}, "Socket Error # 10061\r\nrefused"},
      {" %0.2d%0.2d", {5, 30}, " 0530"},
      {"%0.2d:%0.2d", {0, 123}, "00:123"},
      {"%0.2d", {-5}, "-05"},
      {"%d", {std::int64_t{-2147483648}}, "-2147483648"},
      {"100%%", {}, "100%"},
      {"%s and %s", {"one"}, "one and "},  // a placeholder without an argument
      {"%d", {}, "0"},
      {"%s", {42}, "42"},
      {"%x %", {1}, "%x %"},  // not a placeholder, left as written
      {"(%s)", {"a", "unused"}, "(a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.want) << c.format;
}

TEST(IdSysUtils, TryStrToIntTakesOnlyASignedDecimalWithinRange) {
  struct Case {
    const char* text;
    // Empty means refused, which keeps a failure apart from a valid 0.
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+17", 17},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", {}},
      {"-2147483649", {}},
      {"99999999999999999999", {}},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {"+-1", {}},
      {"--1", {}},
      {" 1", {}},
      {"1 ", {}},
      {"1a", {}},
      {"0x10", {}},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.want) << "'" << c.text << "'";
  EXPECT_EQ(StrToIntDef("x", -1), -1);
  EXPECT_EQ(TryStrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(TryStrToInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(TryStrToUInt32("4294967295"), 4294967295u);
  EXPECT_EQ(TryStrToUInt32("4294967296"), std::nullopt);
  // A sign is refused rather than wrapped round to 4294967295.
  EXPECT_EQ(TryStrToUInt32("-1"), std::nullopt);
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToInt("12x"); }), "'12x' is not a valid integer value");
}

TEST(IdSysUtils, TrimAndCaseFolding) {
  // Control characters such as \x01 are trimmed like blanks; the inner space stays.
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(UpperCase("abz\xe9"), "ABZ\xe9");  // ASCII letters only
  EXPECT_EQ(LowerCase("ABZ\xc9"), "abz\xc9");
  EXPECT_TRUE(SameText("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  // These pairs differ only by 0x20, just as the two cases of a letter do, so folding by that bit
  // alone would wrongly match them.
  EXPECT_FALSE(SameText("x[@", "X{`")) << "only letters are folded";
  EXPECT_FALSE(SameText("Content-Length", "Content-Lengtx"));
  // Plain byte order would give the opposite, since "a" comes after "A".
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_TRUE(StartsText("http", "HTTP/1.1"));
  EXPECT_FALSE(StartsText("http/1.1", "HTTP"));
}
