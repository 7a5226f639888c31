#include "http/IdHeaderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

TIdHeaderList ListOf(const std::vector<std::string>& ALines) {
  TIdHeaderList list;
  for (const std::string& line : ALines) list.Add(line);
  return list;
}

}  // namespace

TEST(IdHeaderList, StoreValueFoldsAtTheColumnLimit) {
  const std::string accept =
      "text/html, application/xhtml+xml, application/xml;q=0.9, image/webp, image/apng, */*;q=0.8";
  // Strings throughout: GCC 12 at -O3 takes a literal put in front of a temporary, or a one-character
  // literal assigned, for an overlapping copy (-Wrestrict).
  const std::string quoted = std::string("\"") + std::string(40, 'q') + " " + std::string(40, 'r') + "\"";
  struct Case {
    std::string name, value;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"X", std::string(71, 'a') + " bbbb", {"X: " + std::string(71, 'a') + " bbbb"}},
      {"X", std::string(72, 'a') + " bbbb", {"X: " + std::string(72, 'a'), " bbbb"}},
      {"Accept",
       accept,
       {"Accept: text/html, application/xhtml+xml, application/xml;q=0.9, image/webp,", " image/apng, */*;q=0.8"}},
      {"X", std::string(90, 'z'), {"X:", " " + std::string(90, 'z')}},
      // The quoted stretch stays whole; the break before its opening quote is still taken.
      {"X", "lead " + quoted + " tail", {"X: lead", " " + quoted, " tail"}},
      // A break found on the last byte adds nothing: the line stays longer than the limit.
      {"X", "lead " + quoted, {"X: lead " + quoted}},
      // An existing CR LF space is the break, and no other is added while the pieces fit.
      {"X", "first part\r\n second part", {"X: first part", " second part"}},
  };
  for (const Case& c : cases) {
    TIdHeaderList list;
    list.StoreValue(c.name, c.value);
    EXPECT_EQ(list.Lines(), c.lines) << "value: " << c.value;
  }
}

TEST(IdHeaderList, FoldedValuesReadBack) {
  const std::string accept =
      "text/html, application/xhtml+xml, application/xml;q=0.9, image/webp, image/apng, */*;q=0.8";
  TIdHeaderList list;
  list.StoreValue("Accept", accept);
  list.StoreValue("X", std::string(90, 'z'));
  EXPECT_EQ(list.LookupValue("Accept"), accept);
  EXPECT_EQ(list.LookupValue("x"), std::string(90, 'z'));
}

TEST(IdHeaderList, WrapTextAtWithOtherBreaks) {
  EXPECT_EQ(WrapTextAt("aa bb cc ddd", "|", " ", 4), "aa |bb |cc |ddd");
  EXPECT_EQ(WrapTextAt("aa bb cc dd", "|", " ", 4), "aa |bb |cc dd");  // one byte left: no break before it
  EXPECT_EQ(WrapTextAt("aa, bb", "\r\n ", ",", 3), "aa,\r\n  bb");
  EXPECT_EQ(WrapTextAt("", "\r\n ", " ", 78), "");
  EXPECT_EQ(WrapTextAt("no break here", "", " ", 2), "no break here");
}

TEST(IdHeaderList, StoreValueReplacesOrDeletesOnlyTheFirst) {
  struct Case {
    std::string value;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"new", {"A: 1", "x-dup: new", "B: 2", "X-Dup: second"}},
      {"", {"A: 1", "B: 2", "X-Dup: second"}},
  };
  for (const Case& c : cases) {
    TIdHeaderList list = ListOf({"A: 1", "X-Dup: first", " folded", "\tmore", "B: 2", "X-Dup: second"});
    list.StoreValue("x-dup", c.value);
    EXPECT_EQ(list.Lines(), c.lines) << "value: '" << c.value << "'";
  }

  TIdHeaderList absent = ListOf({"A: 1"});
  absent.StoreValue("Missing", "");
  EXPECT_EQ(absent.Lines(), std::vector<std::string>{"A: 1"});
}

TEST(IdHeaderList, StoreValueWithoutWrappingKeepsContinuations) {
  TIdHeaderList list = ListOf({"X: old", " folded"});
  list.WrapLongValues = false;
  list.StoreValue("X", std::string(100, 'v'));
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"X: " + std::string(100, 'v'), " folded"}));
}

TEST(IdHeaderList, NamesAndLookups) {
  const TIdHeaderList list = ListOf({"Content-Type: text/html", "Name : v", "no colon", "", "Empty:"});
  EXPECT_EQ(list.FindHeader("content-type"), 0);
  EXPECT_EQ(list.LookupValue("content-type"), "text/html");
  EXPECT_EQ(list.NameAt(1), "Name ");
  EXPECT_EQ(list.FindHeader("Name"), -1);
  EXPECT_EQ(list.NameAt(2), "");
  EXPECT_EQ(list.ValueAt(2), "o colon");  // no name: the first byte is taken for the ":"
  EXPECT_EQ(list.ValueAt(3), "");
  EXPECT_EQ(list.ValueAt(4), "");
  EXPECT_EQ(list.ValueAt(-1), "");
  EXPECT_EQ(list.ValueAt(5), "");
  EXPECT_EQ(list.NameAt(5), "");
  EXPECT_EQ(list.LookupValue("Missing"), "");
}

TEST(IdHeaderList, FindHeaderMatchesTheNameBeforeTheFirstSeparatorOnly) {
  struct Case {
    std::string separator;
    const char* name;
    int want;
  };
  const TIdHeaderList lines =
      ListOf({"Content-Typex: a", "X:Y: b", "Name : c", ":d", "Content-Type: e", "K =L = f", "K = g"});
  const Case cases[] = {
      {": ", "Content-Type", 4}, {": ", "CONTENT-TYPEX", 0}, {": ", "X", 1}, {": ", "X:Y", -1},
      {": ", "Name ", 2},        {": ", "Name", -1},         {": ", "", 3},  {" = ", "K", 5},
      {" = ", "K =L", -1},       {" = ", "Name", -1},
  };
  for (const Case& c : cases) {
    TIdHeaderList list = lines;
    list.NameSeparator = c.separator;
    EXPECT_EQ(list.FindHeader(c.name), c.want) << c.separator << "|" << c.name;
  }
}

TEST(IdHeaderList, ValueAtUnfoldsContinuations) {
  struct Case {
    std::vector<std::string> lines;
    bool join;
    std::string want;
  };
  const Case cases[] = {
      {{"X: value", " more", "\tstill more"}, true, "value more still more"},
      {{"X: value ", "   spaced  "}, true, "value spaced"},
      {{"X: value", "", " after a blank line"}, true, "value"},
      {{"X: value", "Y: other"}, true, "value"},
      {{"X: value", " more"}, false, "value"},
  };
  for (const Case& c : cases) {
    TIdHeaderList list = ListOf(c.lines);
    list.JoinContinuations = c.join;
    EXPECT_EQ(list.ValueAt(0), c.want) << "second line: " << c.lines[1];
    std::string scratch = "stale";
    EXPECT_EQ(list.ValueView(0, scratch), c.want) << "second line: " << c.lines[1];
    std::string value = "stale and long enough to live outside the string";
    list.ValueInto(0, value);
    EXPECT_EQ(value, c.want) << "second line: " << c.lines[1];
  }
  const TIdHeaderList list = ListOf({"X: v"});
  std::string value = "stale";
  list.ValueInto(1, value);
  EXPECT_EQ(value, "") << "a line beyond the list reads as empty text";
  EXPECT_EQ(list.ValueView(-1, value), "");
}

TEST(IdHeaderList, CollectValues) {
  const TIdHeaderList list = ListOf({"Set-Cookie: a=1", " ; path=/", "Other: x", "set-cookie: b=2", "Set-Cookie: c=3"});
  TStringList values;
  list.CollectValues("Set-Cookie", &values);
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"a=1 ; path=/", "b=2", "c=3"}));
  list.CollectValues("Set-Cookie", nullptr);
}

TEST(IdHeaderList, SeparatorIsConfigurable) {
  TIdHeaderList list;
  list.NameSeparator = "="s;  // a string, as above
  list.StoreValue("realm", "x");
  EXPECT_EQ(list.Lines(), std::vector<std::string>{"realm=x"});
  EXPECT_EQ(list.LookupValue("REALM"), "x");
}
