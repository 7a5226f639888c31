#include "util/IdMultiByteSearch.h"

#include <gtest/gtest.h>

namespace {

// The lead bytes of a double-byte code page such as 932: 0x81 to 0x9F and 0xE0 to 0xFC.
TLeadByteTable ShiftJisLeads() {
  TLeadByteTable table{};
  for (unsigned byte = 0x81; byte <= 0x9F; ++byte) table[byte] = true;
  for (unsigned byte = 0xE0; byte <= 0xFC; ++byte) table[byte] = true;
  return table;
}

}  // namespace

TEST(IdMultiByteSearch, MatchesBeginOnlyWhereACharacterBegins) {
  const TLeadByteTable leads = ShiftJisLeads();
  struct Case {
    std::string_view sub, text;
    std::size_t want;
  };
  const Case cases[] = {
      {"\\", "\x95\\x\\", 4},  // the first backslash is the trail byte of a character
      {"A",
       "\x81"
       "A"
       "A",
       3},  // so is the first A
      {"\x81"
       "A",
       "x\x81"
       "A",
       2},  // a whole character is found
      {"A",
       "\x81"
       "AB",
       0},  // only a trail byte matches
      {"a", "abc", 1},
      {"c", "abc", 3},
      {"", "abc", 0},
      {"abcd", "abc", 0},
      {"\x81", "ab\x81", 3},  // a lead byte at the very end stands alone
  };
  for (const Case& c : cases) EXPECT_EQ(MultiBytePos(c.sub, c.text, leads), c.want) << c.text;
  const TLeadByteTable none{};
  EXPECT_EQ(MultiBytePos("A",
                         "\x81"
                         "A",
                         none),
            2u);  // without lead bytes it is a byte search
}
