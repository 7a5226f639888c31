#include "app/ItemForms.h"

#include <gtest/gtest.h>

namespace {

// The JSON forms as whole strings, the reference the tests compare with.
std::string JsonText(std::string_view AText) {
  std::string json;
  AppendJsonText(json, AText);
  return json;
}

std::string JsonBytes(std::string_view ABytes) {
  std::string json;
  AppendJsonBytes(json, ABytes);
  return json;
}

}  // namespace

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

// The piecewise forms give the whole forms' bytes at every piece size, whatever bytes lie at the cuts:
// sequences of two to four bytes, cut ones, lone continuation bytes, escapes, long runs of either.
TEST(ItemForms, JsonInPiecesEqualsTheWholeJson) {
  const std::string texts[] = {
      "",
      "plain ascii \"quoted\" \\ \n\t\x01 end",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe2\x82 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
      std::string(9, '\x80') + "\xf0\x9f\x98\x80" + std::string(5, '\xbf') + "\xe2\x82\xac",
      "\xf0\x9f\x98\x80\x80\x80\x80\x80\xc3\xa9",
  };
  for (const std::string& text : texts) {
    for (std::size_t piece = 1; piece <= 12; ++piece) {
      std::string textJson;
      std::string bytesJson;
      std::size_t writes = 0;
      WriteJsonText(text, piece, [&](std::string_view APart) {
        textJson += APart;
        ++writes;
      });
      WriteJsonBytes(text, piece, [&](std::string_view APart) { bytesJson += APart; });
      EXPECT_EQ(textJson, JsonText(text)) << "piece " << piece << ", text of " << text.size() << " bytes";
      EXPECT_EQ(bytesJson, JsonBytes(text)) << "piece " << piece << ", text of " << text.size() << " bytes";
      if (text.size() > 2 * piece + 8) {
        EXPECT_GT(writes, 1u) << "piece " << piece;
      }
    }
  }
}
