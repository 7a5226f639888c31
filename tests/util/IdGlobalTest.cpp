/*
 * Pins the text helpers with small tables: splitting, searching, list lookup, address and path
 * texts, and a minimum. Two ways of counting meet here. BytePos, LastPos and FindInMemory give
 * places from 1, with 0 for "not found", while IndexInList counts from 0 and gives -1. SplitOff
 * and SplitOffNoCase change the text passed to them, so those tests check what is left as well as
 * what is returned.
 */
#include "util/IdGlobal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(IdGlobal, SplitOffTakesTheTextBeforeTheDelimiter) {
  struct Case {
    const char* text;
    std::string delimiter;
    bool remove;
    const char* want;
    const char* rest;
  };
  // Without a delimiter in the text the whole of it is returned; it is then emptied if remove is
  // true and left whole if not. With remove false a found delimiter stays in the text as well.
  const Case cases[] = {
      {"a,b,c", ",", true, "a", "b,c"},     {"a,b,c", ",", false, "a", "a,b,c"},
      {"a,b,c", ";", true, "a,b,c", ""},    {"a,b,c", ";", false, "a,b,c", "a,b,c"},
      {"a, b, c", ", ", true, "a", "b, c"}, {"a,", ",", true, "a", ""},
      {",a", ",", true, "", "a"},           {"", ",", true, "", ""},
      {"abc", "", true, "abc", ""},  // an empty delimiter is never found
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, as SplitOff edits it in place.
    std::string text = c.text;
    EXPECT_EQ(SplitOff(text, c.delimiter, c.remove), c.want) << c.text << " at '" << c.delimiter << "'";
    EXPECT_EQ(text, c.rest) << c.text << " at '" << c.delimiter << "'";
  }
  // The zero byte is found as a byte, also with text after it.
  std::string withZero("key\0value", 9);
  // The delimiter is built with a count, because the literal "\0" would convert to an empty
  // string, which is never found.
  EXPECT_EQ(SplitOff(withZero, std::string(1, '\0')), "key");
  EXPECT_EQ(withZero, "value");
}

TEST(IdGlobal, SplitOffNoCaseFindsTheDelimiterInAnyCaseAndKeepsTheTextsCase) {
  std::string text = "keyVALUEx";
  EXPECT_EQ(SplitOffNoCase(text, "value"), "key");
  EXPECT_EQ(text, "x");
  text = "Set-Cookie: A";
  // The fourth argument turns case sensitivity off, so "cookie:" matches "Cookie:".
  EXPECT_EQ(SplitOff(text, "cookie:", true, false), "Set-");
  EXPECT_EQ(text, " A");
  text = "abc";
  EXPECT_EQ(SplitOffNoCase(text, "X", false), "abc");
  EXPECT_EQ(text, "abc");
}

TEST(IdGlobal, BytePosAndLastPos) {
  // The first "b" is at index 1, so its place is 2.
  EXPECT_EQ(BytePos("b", "abcb"), 2u);
  EXPECT_EQ(BytePos("", "abc"), 0u);
  EXPECT_EQ(BytePos("abcd", "abc"), 0u);
  struct Case {
    const char* sub;
    const char* text;
    std::ptrdiff_t start;
    std::size_t want;
  };
  // The letters' case is ignored, so "xabyAB" has matches at 2 and 5. The start limits where a
  // match may begin: from 4 the one at 5 is too late and 2 is found, from 1 neither is. Both -1
  // and a start past the end search the whole text.
  const Case cases[] = {{"ab", "xabyAB", -1, 5}, {"ab", "xabyAB", 4, 2},  {"ab", "xabyAB", 100, 5},
                        {"ab", "xabyAB", 1, 0},  {"zz", "xabyAB", -1, 0}, {"long", "ab", -1, 0},
                        {"a", "a", -1, 1},       {"ab", "", -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LastPos(c.sub, c.text, c.start), c.want) << c.sub << " in " << c.text << " from " << c.start;
  }
}

TEST(IdGlobal, IndexInList) {
  const std::vector<std::string_view> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  EXPECT_EQ(IndexInList("MAY", months, true), 4);
  EXPECT_EQ(IndexInList("may", months, true), -1);
  EXPECT_EQ(IndexInList("may", months, false), 4);
  EXPECT_EQ(IndexInList("", months, false), -1);
  const std::vector<std::string> twice = {"a", "b", "a"};
  // With duplicates the first one counts.
  EXPECT_EQ(IndexInList("a", twice, true), 0);
}

TEST(IdGlobal, FindInMemory) {
  // The block has no terminating zero, so the size passed along is the only thing that ends the
  // search.
  const char block[] = {'a', 'b', 'c', '\r', '\n'};
  EXPECT_EQ(FindInMemory("\r\n", block, sizeof block), 4u);
  EXPECT_EQ(FindInMemory("a", block, sizeof block), 1u);
  EXPECT_EQ(FindInMemory("\n", block, sizeof block), 5u);
  EXPECT_EQ(FindInMemory("abc\r\n", block, sizeof block), 1u);
  EXPECT_EQ(FindInMemory("abc\r\nx", block, sizeof block), 0u);
  // The "c" matches, but "\r" follows it, so a partial match does not count.
  EXPECT_EQ(FindInMemory("c\n", block, sizeof block), 0u);
  EXPECT_EQ(FindInMemory("", block, sizeof block), 0u);
  // The block's size is the limit: a match just past it does not count.
  EXPECT_EQ(FindInMemory("\r\n", block, 4), 0u);
  EXPECT_EQ(FindInMemory("a", block, 0), 0u);
}

TEST(IdGlobal, IPv4AndHostNameTexts) {
  struct Case {
    const char* text;
    bool ipv4;
    bool hostName;
  };
  // Blanks around an address are ignored, and a part above 255 or too large for an integer makes
  // it no address. The two answers are not opposites: ".example" is neither, because of its
  // leading dot, while the empty text passes as a host name.
  const Case cases[] = {{"10.0.0.1", true, false},        {" 127.0.0.1 ", true, false},
                        {"255.255.255.255", true, false}, {"1.2.3.4.5", true, false},  // only four parts are looked at
                        {"256.0.0.1", false, true},       {"1.2.3", false, true},
                        {"1.2.3.x", false, true},         {"1..2.3", false, true},
                        {"-1.2.3.4", false, true},        {"99999999999.1.1.1", false, true},
                        {"myhost", false, true},          {"", false, true},
                        {".example", false, false},       {"mail.example", false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidIPv4(c.text), c.ipv4) << c.text;
    EXPECT_EQ(IsHostNameText(c.text), c.hostName) << c.text;
  }
}

TEST(IdGlobal, DomainPart) {
  // The result starts at the first dot and includes it; a text without a dot comes back whole.
  EXPECT_EQ(DomainPart("mail.example"), ".example");
  EXPECT_EQ(DomainPart("a.b.example"), ".b.example");
  EXPECT_EQ(DomainPart("localhost"), "localhost");
  EXPECT_EQ(DomainPart(""), "");
}

TEST(IdGlobal, MergePath) {
  struct Case {
    const char* base;
    const char* path;
    const char* want;
  };
  // The base counts as a folder even without a final slash, and a path that starts with a slash
  // replaces it. Each ".." removes one folder but stops at the root, while "." is kept as it is.
  // In the last row "x" is added, the first ".." removes it, the second removes "c", and "y" lands
  // in "/a/b".
  const Case cases[] = {
      {"/a/b/", "../c", "/a/c"},
      {"/a/b", "c/", "/a/b/c/"},
      {"/a", "./c", "/a/./c"},
      {"/", "../x", "/x"},
      {"/a/b/", "/z", "/z"},
      {"", "/z", "/z"},
      {"/a//b", "c", "/a/b/c"},
      {"/a/b/", "", "/a/b/"},
      {"/a/b", "", "/a/b/"},
      {"/a/b/", "../..", "/"},
      {"a", "b", "a/b"},
      {"/", "", "/"},
      {"/a/b/c/", "x/../../y", "/a/b/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(MergePath(c.base, c.path), c.want) << c.base << " + " << c.path;
  // The third argument replaces the slash as separator, both in reading the two texts and in
  // writing the result.
  EXPECT_EQ(MergePath("\\a\\b\\", "..\\c", "\\"), "\\a\\c");
}

TEST(IdGlobal, MinOf) {
  // Both orders are tried, so returning a fixed argument would fail one of them.
  EXPECT_EQ(MinOf(3, -4), -4);
  EXPECT_EQ(MinOf(-4, 3), -4);
}
