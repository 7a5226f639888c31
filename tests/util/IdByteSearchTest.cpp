/*
 * Runs the byte searches at each level from bsPortable to the machine's best and compares them
 * with a table or with the standard library's find. The table settles the edge cases of a span.
 * The two sweeps then vary text length, match place, start and end, so that matches fall at many
 * offsets, and take their expected answers from the plain search. NearMisses supplies texts that
 * are hard to search, because partial matches stand close together.
 */
#include "util/IdByteSearch.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

// The same value serves as the "not found" result and, passed as the span's end, as "up to the end
// of the text".
constexpr std::size_t None = std::string_view::npos;

// Every level this machine can run, so that each block search is tested where the processor has it.
std::vector<TByteSearchLevel> Levels() {
  std::vector<TByteSearchLevel> levels;
  // Counting up relies on the levels having consecutive values and on a machine that runs its best
  // level running the lower ones too.
  for (int level = bsPortable; level <= BestByteSearchLevel(); ++level) {
    levels.push_back(static_cast<TByteSearchLevel>(level));
  }
  return levels;
}

// Texts of every length up to a few blocks, full of near misses of APattern (its first, middle or last
// byte in place, the others not), with the pattern at APlace or nowhere.
std::string NearMisses(std::string_view APattern, std::size_t ALength, std::size_t APlace) {
  std::string text(ALength, 'x');
  // Decoys start every three bytes, so for a pattern longer than that each one overwrites the tail
  // of the one before.
  for (std::size_t i = 0; i + APattern.size() <= ALength; i += 3) {
    std::string decoy(APattern.size(), 'y');
    // The kept byte goes round first, middle, last: for the 8 bytes of "<a href=" the indexes are
    // 0, 3 and 7.
    const std::size_t keep = (i / 3) % 3 == 0 ? 0 : (i / 3) % 3 == 1 ? (APattern.size() - 1) / 2 : APattern.size() - 1;
    decoy[0] = APattern[0];
    decoy[keep] = APattern[keep];
    // At even places both ends are right, so a check of the first and last byte alone would accept
    // the decoy. For a two-byte pattern such as "ht" this makes a real match.
    if (i % 2 == 0) decoy.back() = APattern.back();
    text.replace(i, decoy.size(), decoy);
  }
  // The pattern goes in last, so no decoy can damage it. A place too near the end leaves it out.
  if (APlace + APattern.size() <= ALength) text.replace(APlace, APattern.size(), APattern);
  return text;
}

}  // namespace

TEST(IdByteSearch, FindsTheFirstOccurrenceInsideASpan) {
  struct Case {
    std::string_view text, pattern;
    std::size_t from, to, want;
  };
  // An empty pattern, a start past the text and an end before the start all give None, not an
  // error. The sv suffix keeps the zero byte in the last case, where a plain literal would be cut
  // at it.
  const Case cases[] = {
      {"<a href=", "<a href=", 0, None, 0},
      {"x<a hre", "<a href=", 0, None, None},
      {"abcabc", "bc", 2, None, 4},
      {"abcabc", "bc", 5, None, None},
      {"abcabc", "bc", 0, 2, None},  // the match must end by the span's end
      {"abcabc", "bc", 0, 3, 1},
      {"abc", "", 0, None, None},
      {"abc", "c", 3, None, None},
      {"abc", "c", 0, 2, None},
      {"abc", "abc", 4, None, None},
      {"abc", "b", 2, 1, None},
      {"aaab", "aab", 0, None, 1},
      {"", "a", 0, None, None},
      {"ab\0cd"sv, "\0c"sv, 0, None, 2},
  };
  for (const TByteSearchLevel level : Levels()) {
    for (const Case& c : cases) {
      EXPECT_EQ(FindBytesWith(level, c.text, c.pattern, c.from, c.to), c.want)
          << c.pattern << " in " << c.text << " from " << c.from << " to " << c.to << ", level " << int{level};
    }
  }
}

TEST(IdByteSearch, EveryLevelAgreesWithAPlainSearchAtEveryOffsetAndSpan) {
  for (const std::string_view pattern : {"<a href="sv, "ht"sv, ">"sv, "class"sv, "id=\""sv}) {
    for (std::size_t length = 0; length < 80; ++length) {
      // Below length 20 each place is tried; from there the step grows to 2, 3 and at last 4,
      // which keeps the number of runs down.
      for (std::size_t place = 0; place <= length; place += 1 + length / 20) {
        const std::string text = NearMisses(pattern, length, place);
        for (std::size_t from = 0; from <= length + 1; ++from) {
          // The ends are the text's end, a point about midway between from and that end, and one
          // byte more than a match at from needs, so that only from and from + 1 can match.
          for (const std::size_t to : {length, length / 2 + from / 2, from + pattern.size() + 1}) {
            const std::string_view span = std::string_view(text).substr(0, std::min(to, length));
            // The expected place is searched for, not taken from place, because an earlier decoy
            // may be a true match. A start beyond the span gives npos.
            const std::size_t want = span.find(pattern, from);
            for (const TByteSearchLevel level : Levels()) {
              ASSERT_EQ(FindBytesWith(level, text, pattern, from, to), want)
                  << pattern << " in " << text << " from " << from << " to " << to << ", level " << int{level};
            }
          }
        }
      }
    }
  }
}

TEST(IdByteSearch, FindEachBeforeGivesTheStopAndEveryPatternsFirstOccurrenceBeforeIt) {
  // "target" and "title" share their first letter, so finding a "t" does not yet tell which
  // pattern it belongs to.
  constexpr std::array<std::string_view, 6> patterns = {"http", "class", "id=\"", "target", "title", "<a href="};
  const std::string_view texts[] = {
      "",
      "'http://a.test/title/x' class=c",
      "titl target=t titletitle http",
      "ht cl id ta ti hhtttp id=\"\" classclass <a hre <a href=",
      "'https://cdn.example.test/a/1234567' class=\"nav\" title=\"Item\" and then a longer tail id=\"x\"",
  };
  const TEachBeforeSearch search(patterns, '>');
  for (const std::string_view base : texts) {
    // The stop nowhere, then at each place in turn, also inside a pattern.
    for (std::size_t stopAt = 0; stopAt <= base.size() + 1; ++stopAt) {
      std::string text(base);
      // With stopAt at the text's size or beyond, nothing is replaced and the text has no stop.
      if (stopAt < text.size()) text[stopAt] = '>';
      for (std::size_t from = 0; from <= text.size(); ++from) {
        const std::size_t stop = text.find('>', from);
        std::array<std::size_t, patterns.size()> want;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
          // Cutting the text at the stop means a match must end before it: one that the stop
          // interrupts does not count. A stop of npos leaves the whole text.
          want[i] = std::string_view(text).substr(0, stop).find(patterns[i], from);
        }
        for (const TByteSearchLevel level : Levels()) {
          // Left uninitialized, so the comparison below also requires FindWith to write npos for a
          // pattern it does not find.
          std::array<std::size_t, patterns.size()> found;
          ASSERT_EQ(search.FindWith(level, text, from, found), stop)
              << text << " from " << from << ", level " << int{level};
          ASSERT_EQ(found, want) << text << " from " << from << ", level " << int{level};
        }
      }
    }
  }
}
