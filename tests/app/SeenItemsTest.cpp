#include "app/SeenItems.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>

using namespace std::string_literals;

TEST(SeenItems, EachItemIsNewOnceAsInASetOfStrings) {
  // Lengths around the steps of the stored length (127, 128, 16383, 16384), empty items, NUL bytes,
  // items that differ only in their last byte, and many repeats; through many growths of the table.
  std::mt19937 random(7);
  std::vector<std::string> pool = {"",
                                   "\0"s,
                                   "\0\0"s,
                                   "a",
                                   "a\0"s,
                                   std::string(127, 'x'),
                                   std::string(128, 'x'),
                                   std::string(16383, 'y'),
                                   std::string(16384, 'y'),
                                   std::string(100000, 'z')};
  for (int i = 0; i < 5000; ++i) {
    std::string item = "http://h/" + std::to_string(random() % 3000);
    if (i % 7 == 0) item.push_back(static_cast<char>(random() % 256));
    pool.push_back(item);
  }
  TSeenItems seen;
  std::unordered_set<std::string> model;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& item : pool) {
      ASSERT_EQ(seen.Insert(item), model.insert(item).second) << "item of " << item.size() << " bytes";
    }
  }
  EXPECT_EQ(seen.Count(), model.size());
}
