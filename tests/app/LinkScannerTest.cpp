#include "app/LinkScanner.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/HarvestRecorder.h"
#include "tests/support/PlainHarvest.h"

using namespace std::string_literals;

namespace {

// The calls the plain form of the rules makes for APage, LinkCount starting at 3.
std::vector<std::string> PlainCalls(const std::string& APage) {
  LinkCount = 3;
  THarvestRecorder recorder;
  PlainHarvestLinks(APage, recorder, recorder);
  recorder.Calls.push_back("count " + std::to_string(LinkCount));
  return recorder.Calls;
}

// The calls of one scanner fed APage in pieces that end at ACuts (ascending), LinkCount starting at 3.
std::vector<std::string> ScannerCalls(const std::string& APage, const std::vector<std::size_t>& ACuts) {
  LinkCount = 3;
  THarvestRecorder recorder;
  TLinkScanner scanner(recorder, recorder);
  std::size_t at = 0;
  for (const std::size_t cut : ACuts) {
    scanner.Feed(std::string_view(APage).substr(at, cut - at));
    at = cut;
  }
  scanner.Finish(std::string_view(APage).substr(at));
  recorder.Calls.push_back("count " + std::to_string(LinkCount));
  return recorder.Calls;
}

std::string Shown(const std::string& APage, const std::vector<std::size_t>& ACuts) {
  std::string shown = "page \"" + APage + "\" cut at";
  // Appended in two steps: GCC 12 at -O3 takes " " + a temporary for an overlapping copy (-Wrestrict).
  for (const std::size_t cut : ACuts) shown.append(" ").append(std::to_string(cut));
  return shown;
}

// Pages made of the pieces the scan looks for, their near misses and a few plain bytes.
std::string RandomPage(std::mt19937& ARandom, std::size_t AMaxTokens) {
  static const std::string tokens[] = {"<a href=",
                                       "<a href=",
                                       ">",
                                       ">",
                                       "http",
                                       "https://",
                                       "class",
                                       "id=\"",
                                       "target",
                                       "title",
                                       "<a hre",
                                       "<a  href=",
                                       "<",
                                       "x",
                                       " ",
                                       "'",
                                       "\"",
                                       "t",
                                       "i",
                                       "=",
                                       "\0"s,
                                       "\xe9",
                                       "abcdefghijklmnopqrstuvwxyz0123456789"};
  std::string page;
  const std::size_t count = std::uniform_int_distribution<std::size_t>(0, AMaxTokens)(ARandom);
  for (std::size_t i = 0; i < count; ++i) {
    page += tokens[std::uniform_int_distribution<std::size_t>(0, std::size(tokens) - 1)(ARandom)];
  }
  return page;
}

}  // namespace

TEST(LinkScanner, FixturesInThreePiecesCutAnywhereMatchThePlainScan) {
  const std::string fixtures[] = {
      "<a href='http://site.test/' class='nav'>",
      "<p><a href=/about.html>About</a> <a href='https://other.test/a' title='t' class='c'>x</a></p>",
      "<a href=x<a href=http://b>",
      "<a href=<a href=<a href=http>",
      "<a href=http://a>class<a href=http://b class>",
      "<a href=\"http://a\" id=\"1\" target=_blank title=t>",
      "<a href='http://other.test/'",
      "<a href=http://a> <a href=http://b",
      "<a hre<a href=http://c>f=",
  };
  for (const std::string& page : fixtures) {
    const std::vector<std::string> want = PlainCalls(page);
    for (std::size_t i = 0; i <= page.size(); ++i) {
      for (std::size_t j = i; j <= page.size(); ++j) {
        ASSERT_EQ(ScannerCalls(page, {i, j}), want) << Shown(page, {i, j});
      }
    }
  }
}

TEST(LinkScanner, RandomPagesWholeInRandomPiecesAndByteByByteMatchThePlainScan) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 400; ++round) {
    const std::string page = RandomPage(random, 120);
    const std::vector<std::string> want = PlainCalls(page);
    ASSERT_EQ(ScannerCalls(page, {}), want) << Shown(page, {});
    std::vector<std::size_t> pieces, bytes;
    for (std::size_t at = 0; at < page.size();) {
      at = std::min(page.size(), at + std::uniform_int_distribution<std::size_t>(1, 48)(random));
      pieces.push_back(at);
    }
    for (std::size_t at = 1; at <= page.size(); ++at) bytes.push_back(at);
    ASSERT_EQ(ScannerCalls(page, pieces), want) << Shown(page, pieces);
    ASSERT_EQ(ScannerCalls(page, bytes), want) << page;
  }
}

TEST(LinkScanner, PagesOfManyAnchorsMatchThePlainScan) {
  // More anchors than the scan takes from one pass at a time, of every kind, with or without filler.
  const std::string_view anchors[] = {"<a href='http://a.test/1'>",
                                      "<a href=\"https://b.test/\" class=\"c\" title=t>",
                                      "<a href=/local>",
                                      "<a href=x<a href=http://n id=\"i\">",
                                      "</a> <p>text</p>\n",
                                      "<a href='http://t.test/' target=_blank>"};
  std::mt19937 random(1222);
  for (int round = 0; round < 20; ++round) {
    std::string page;
    for (int i = 0; i < 150; ++i) page += anchors[random() % std::size(anchors)];
    const std::vector<std::string> want = PlainCalls(page);
    ASSERT_EQ(ScannerCalls(page, {}), want) << Shown(page, {});
    std::vector<std::size_t> pieces;
    for (std::size_t at = 0; at < page.size();) {
      at = std::min(page.size(), at + std::uniform_int_distribution<std::size_t>(1, 700)(random));
      pieces.push_back(at);
    }
    ASSERT_EQ(ScannerCalls(page, pieces), want) << Shown(page, pieces);
  }
}

TEST(LinkScanner, ItemsGoOutWhenTheirCloserArrivesAndOnlyOpenAnchorsAreHeld) {
  LinkCount = 0;
  THarvestRecorder recorder;
  TLinkScanner scanner(recorder, recorder);
  const std::string text(100'000, 'x');
  scanner.Feed(text + "<a hr");
  EXPECT_EQ(scanner.HeldBytes(), 7u);  // only what may begin an anchor
  scanner.Feed("ef=http://a");
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"max 1"}));
  scanner.Feed(text);
  EXPECT_EQ(scanner.HeldBytes(), text.size() + 8);  // everything after the open anchor's "="
  scanner.Feed("<a href=http://b> and more text");
  EXPECT_EQ(recorder.Calls.size(), 6u);  // both items are out, before the page ends
  EXPECT_EQ(recorder.Calls[1].substr(0, 19), "item http://a" + text.substr(0, 6));
  EXPECT_EQ(recorder.Calls[4], "item http://b");
  EXPECT_LE(scanner.HeldBytes(), 7u);
  scanner.Finish("<a href=http://c");
  EXPECT_EQ(LinkCount, 3);
  EXPECT_EQ(scanner.HeldBytes(), 0u);

  // Finish readies the scanner for another page, which does not see the last one's open anchor.
  recorder.Calls.clear();
  scanner.Feed("<a href=http:");
  scanner.Finish("//d>");
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"max 4", "item http://d", "pos 3"}));

  // Restart drops a page whose fetch failed: its open anchor is neither listed nor continued.
  recorder.Calls.clear();
  scanner.Feed("<a href=http://e" + text);
  scanner.Restart();
  EXPECT_EQ(scanner.HeldBytes(), 0u);
  scanner.Finish("x> <a href=http://f>");
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"max 5", "max 6", "item http://f", "pos 4"}));
}
