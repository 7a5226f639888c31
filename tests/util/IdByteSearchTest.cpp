#include "util/IdByteSearch.h"

#include <string>

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {
constexpr std::size_t None = std::string_view::npos;
}

TEST(IdByteSearch, FindsTheFirstOccurrenceFromAStart) {
  struct Case {
    std::string_view text, pattern;
    std::size_t from, want;
  };
  const Case cases[] = {
      {"<a href=", "<a href=", 0, 0},
      {"x<a hre", "<a href=", 0, None},
      {"abcabc", "bc", 2, 4},
      {"abcabc", "bc", 5, None},
      {"abc", "", 0, None},
      {"abc", "c", 3, None},
      {"abc", "abc", 4, None},
      {"aaab", "aab", 0, 1},
      {"", "a", 0, None},
      {"ab\0cd"sv, "\0c"sv, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindBytes(c.text, c.pattern, c.from), c.want) << c.pattern << " in " << c.text << " from " << c.from;
  }
}

TEST(IdByteSearch, AgreesWithAPlainSearchAtEveryOffset) {
  // Texts of every length up to a few blocks, full of near misses (the pattern's first two bytes),
  // with the pattern at every offset or nowhere, searched from every start.
  for (const std::string pattern : {"<a href=", "ht", ">", "class"}) {
    for (std::size_t length = 0; length < 56; ++length) {
      for (std::size_t place = 0; place <= length; ++place) {
        const std::string decoy = (pattern.substr(0, 2) + "x").substr(0, 2);
        std::string text(length, 'x');
        for (std::size_t i = 0; i + 1 < length; i += 5) text.replace(i, 2, decoy);
        if (place + pattern.size() <= length) text.replace(place, pattern.size(), pattern);
        for (std::size_t from = 0; from <= length + 1; ++from) {
          const std::size_t want = std::string_view(text).find(pattern, from);
          ASSERT_EQ(FindBytes(text, pattern, from), want) << pattern << " in " << text << " from " << from;
        }
      }
    }
  }
}
