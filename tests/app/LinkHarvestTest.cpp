#include "app/LinkHarvest.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LinkHarvestText.h"

using namespace std::string_literals;

namespace {

class TFakeLinks : public TLinkList {
 public:
  void Append(std::string_view AItem) override { Items.emplace_back(AItem); }
  std::vector<std::string> Items;
};

// Holds Position within 0 .. Max as the window's progress bar does, and records every change.
class TFakeProgress : public TProgressIndicator {
 public:
  std::int32_t Max() const override { return max_; }
  void SetMax(std::int32_t AValue) override {
    max_ = AValue;
    position_ = std::min(position_, max_);
    Calls.push_back("max " + std::to_string(AValue));
  }
  std::int32_t Position() const override { return position_; }
  void SetPosition(std::int32_t AValue) override {
    position_ = std::clamp(AValue, 0, max_);
    Calls.push_back("pos " + std::to_string(AValue));
  }
  std::vector<std::string> Calls;

 private:
  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
};

using THarvest = void (*)(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress);

// Every case runs through both scans: over the page's bytes and over its converted text.
class LinkHarvest : public ::testing::TestWithParam<THarvest> {
 protected:
  void SetUp() override { LinkCount = 0; }
  void HarvestLinks(std::string_view APage, TLinkList& ALinks, TProgressIndicator& AProgress) {
    GetParam()(APage, ALinks, AProgress);
  }
  TFakeLinks links;
  TFakeProgress progress;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scans, LinkHarvest, ::testing::Values(&HarvestLinks, &HarvestLinksInText),
                         [](const ::testing::TestParamInfo<THarvest>& AInfo) {
                           return AInfo.param == &HarvestLinks ? "Bytes" : "Text";
                         });

TEST_P(LinkHarvest, FragmentsGiveTheirCountsAndItems) {
  struct Case {
    std::string page;
    std::int32_t anchors;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"<p>no anchor anywhere</p>", 0, {}},
      {"<A HREF='http://site.test/'>", 0, {}},
      {"<a  href='http://site.test/'>", 0, {}},
      {"<a class='x' href='http://site.test/'>", 0, {}},
      {"<a href='http://site.test/' class='nav'>", 1, {"'http://site.test/' "}},
      {"<a href=/about.html>", 1, {}},
      {"<a href='https://other.test/a' title='t' class='c'>", 1, {"'https://other.test/a' "}},
      {"<a href='http://other.test/title/page.html'>", 1, {"'http://other.test/"}},
      {"<a href='http://other.test/' data-id=\"x\">", 1, {"'http://other.test/' data-"}},
      {"<a href='HTTP://OTHER.TEST/'>", 1, {}},
      {"<a href='http://other.test/'", 1, {}},
      // An item runs to the next ">", over any anchors before it; each of those is met all the same.
      {"<a href=x<a href=http://b>", 2, {"x<a href=http://b", "http://b"}},
      {"<a href=<a href=<a href=http>", 3, {"<a href=<a href=http", "<a href=http", "http"}},
      // "http" and the keywords count only inside the item.
      {"<a href=x>http<a href=y>", 2, {}},
      {"<a href=http://a>class<a href=http://b class>", 2, {"http://a", "http://b "}},
      // The "http" test comes before the cuts, so a cut may leave an empty item.
      {"<a href=class http://x>", 1, {""}},
      // Keywords cut in list order: "target" first, which takes the "t" that "title" would need.
      {"<a href=http://targetitle>", 1, {"http://"}},
      {"<a href=\"http://a\" id=\"1\" target=_blank title=t>", 1, {"\"http://a\" "}},
      // Bytes stay as they are, zero bytes and bytes above 127 alike.
      {"<a href=http://\xe9\0\x80/>"s, 1, {"http://\xe9\0\x80/"s}},
      {"<a href=http://a>\n<li><a href=http://a>", 2, {"http://a", "http://a"}},
  };
  for (const Case& c : cases) {
    LinkCount = 5;
    TFakeLinks caseLinks;
    TFakeProgress caseProgress;
    HarvestLinks(c.page, caseLinks, caseProgress);
    EXPECT_EQ(LinkCount, 5 + c.anchors) << c.page;
    EXPECT_EQ(caseProgress.Max(), c.anchors == 0 ? 100 : 5 + c.anchors) << c.page;
    EXPECT_EQ(caseProgress.Position(), static_cast<std::int32_t>(c.items.size())) << c.page;
    EXPECT_EQ(caseLinks.Items, c.items) << c.page;
  }
}

TEST_P(LinkHarvest, MaxFollowsEveryAnchorAndPositionEveryItem) {
  HarvestLinks("<a href=http://a> <a href=/b> <a href=http://c>", links, progress);
  EXPECT_EQ(progress.Calls, (std::vector<std::string>{"max 1", "pos 1", "max 2", "max 3", "pos 2"}));
}

TEST_P(LinkHarvest, ASecondHarvestAppendsAndCountsOnwards) {
  const std::string page = "<a href=http://a>1</a><a href=/local>2</a><a href='https://b' class=x>3</a>";
  HarvestLinks(page, links, progress);
  progress.SetPosition(0);  // as the end of the next download leaves it
  HarvestLinks(page, links, progress);
  EXPECT_EQ(LinkCount, 6);
  EXPECT_EQ(progress.Max(), 6);
  EXPECT_EQ(progress.Position(), 2);
  EXPECT_EQ(links.Items, (std::vector<std::string>{"http://a", "'https://b' ", "http://a", "'https://b' "}));
}

TEST_P(LinkHarvest, AnEmptyPageChangesNothing) {
  LinkCount = 7;
  progress.SetMax(9);
  progress.SetPosition(4);
  progress.Calls.clear();
  HarvestLinks("", links, progress);
  EXPECT_EQ(LinkCount, 7);
  EXPECT_EQ(progress.Max(), 9);
  EXPECT_EQ(progress.Position(), 4);
  EXPECT_TRUE(progress.Calls.empty());
  EXPECT_TRUE(links.Items.empty());
}

TEST_P(LinkHarvest, PositionIsHeldWithinTheNewMax) {
  // A position left from before is cut down by the first, small Max and then counts on from there.
  progress.SetMax(10);
  progress.SetPosition(3);
  HarvestLinks("<a href=http://a><a href=http://b>", links, progress);
  EXPECT_EQ(progress.Max(), 2);
  EXPECT_EQ(progress.Position(), 2);
  EXPECT_EQ(links.Items.size(), 2u);
}

TEST_P(LinkHarvest, AFailingListStopsTheHarvest) {
  class TFullList : public TLinkList {
   public:
    void Append(std::string_view) override { throw std::runtime_error("full"); }
  } full;
  EXPECT_THROW(HarvestLinks("<a href=/x><a href=http://a><a href=http://b>", full, progress), std::runtime_error);
  EXPECT_EQ(LinkCount, 2);
  EXPECT_EQ(progress.Position(), 0);
}

TEST(LinkHarvestText, FindsWhatTheByteScanFindsOnPagesOfOverlappingPieces) {
  // Where every byte is its own character the two scans agree; random pages of the pieces the scan
  // looks for, overlapping in every way, try the converted scan's reuse of earlier searches.
  const char* const pieces[] = {"<a href=", ">", "http", "class", "id=\"", "target", "title", "t", "x", "<a ", "\xe9"};
  std::mt19937 random(14);
  for (int round = 0; round < 2000; ++round) {
    std::string page;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) page += pieces[random() % std::size(pieces)];
    TFakeLinks byBytes, byText;
    TFakeProgress bytesProgress, textProgress;
    LinkCount = 0;
    HarvestLinks(page, byBytes, bytesProgress);
    const std::int32_t count = LinkCount;
    LinkCount = 0;
    HarvestLinksInText(page, byText, textProgress);
    ASSERT_EQ(LinkCount, count) << page;
    ASSERT_EQ(byText.Items, byBytes.Items) << page;
    ASSERT_EQ(textProgress.Calls, bytesProgress.Calls) << page;
  }
}
