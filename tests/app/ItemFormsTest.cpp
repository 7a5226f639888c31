#include "app/ItemForms.h"

#include <gtest/gtest.h>

TEST(ItemForms, CleanTakesTheValueABrowserWouldTake) {
  struct Case {
    std::string item;
    std::string want;
  };
  const Case cases[] = {
      {"'http://x/' ", "http://x/"},
      {"\"http://x/\" rel=\"noopener\"", "http://x/"},
      {" \t\r\nhttp://x/ more", "http://x/"},
      {"'http://x/a b'", "http://x/a%20b"},
      {"\"http://x/\nnext\" x", "http://x/%0Anext"},
      {"'http://x/ \"quoted\"'", "http://x/%20\"quoted\""},
      {"'http://unclosed/", "http://unclosed/"},
      {"http://x/\x7f\x01\xe9", "http://x/%7F%01\xe9"},
      {"", ""},
      {"''", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanItem(c.item), c.want) << "item: " << c.item;
}

TEST(ItemForms, JsonTextKeepsValidUtf8AndReplacesEachInvalidByte) {
  EXPECT_EQ(JsonText("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
  EXPECT_EQ(JsonText("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"), "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"");
  // A lone continuation byte, a cut sequence, an overlong form and a surrogate.
  EXPECT_EQ(JsonText("\x80|\xe2\x82|\xc0\xaf|\xed\xa0\x80"),
            "\"\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
}

TEST(ItemForms, JsonBytesIsLossless) {
  EXPECT_EQ(JsonBytes("'x\xc3\xa9\xff\"'"), "\"'x\\u00C3\\u00A9\\u00FF\\\"'\"");
}
