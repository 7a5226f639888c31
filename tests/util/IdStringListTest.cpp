/*
 * Checks a string list's conversion to and from text, its lookups by name and its editing. SetText
 * accepts CR, LF or the pair as a line end while Text writes CR LF, so a round trip makes line
 * ends uniform.
 */
#include "util/IdStringList.h"

#include <gtest/gtest.h>

TEST(IdStringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("a");
  list.Add("");
  list.Add("b");
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(IdStringList, SetTextSplitsAtEveryLineEnd) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR is two line ends
      {"\r\n", {""}},
      {"\r\r", {"", ""}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // Shows that SetText replaces the earlier lines instead of adding to them.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(list.Lines(), c.want) << c.text;
  }
  TStringList list;
  list.SetText("x=1\ny");
  EXPECT_EQ(list.Text(), "x=1\r\ny\r\n");
}

TEST(IdStringList, NamesAndValues) {
  TStringList list;
  // The first "=" divides name from value, so "Key=v=w" has the value "v=w". "flag" has none and
  // therefore no name, though IndexOf still finds it as a whole line.
  list.SetText("Host=a\nempty=\nflag\nKey=v=w");
  EXPECT_EQ(list.IndexOfName("HOST"), 0);
  EXPECT_EQ(list.IndexOfName("flag"), -1);
  EXPECT_EQ(list.Values("key"), "v=w");
  EXPECT_EQ(list.Values("empty"), "");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.NameOf(2), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");
  EXPECT_EQ(list.NameOf(3), "Key");
  EXPECT_EQ(list.IndexOf("FLAG"), 2);
  EXPECT_EQ(list.IndexOf("fla"), -1);
}

TEST(IdStringList, EditingKeepsTheOrder) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  list.Insert(0, "a");
  // An index equal to the count appends.
  list.Insert(2, "c");
  list.Put(1, "B");
  list.Delete(0);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"B", "c"}));
  TStringList copy;
  copy.Assign(list);
  list.Clear();
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(list.Count(), 0);
}
