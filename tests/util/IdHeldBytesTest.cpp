#include "util/IdHeldBytes.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <string>

TEST(IdHeldBytes, AppendsDropsAndAssignsLikeAString) {
  THeldBytes held;
  std::string model;
  EXPECT_TRUE(held.Empty());
  // Appends of every size through many growths, with drops from the front between them.
  for (std::size_t i = 0; i < 300; ++i) {
    const std::string piece(i * 7 % 1000, static_cast<char>('a' + i % 26));
    held.Append(piece);
    model += piece;
    if (i % 5 == 0) {
      const std::size_t drop = model.size() / 3;
      held.DropFront(drop);
      model.erase(0, drop);
    }
    ASSERT_EQ(held.View(), model) << "after piece " << i;
  }
  held.DropFront(model.size() + 10);  // more than is held: all of it
  EXPECT_TRUE(held.Empty());
  held.Assign("fresh");
  EXPECT_EQ(held.View(), "fresh");
  held.Assign(held.View().substr(2));  // from its own bytes
  EXPECT_EQ(held.View(), "esh");
  held.Clear();
  EXPECT_EQ(held.Size(), 0u);
  held.Append("again");
  held.Release();
  EXPECT_TRUE(held.Empty());
  held.Append("after release");
  EXPECT_EQ(held.View(), "after release");
}

TEST(IdHeldBytes, RoomThatCannotBeHadRaisesAndKeepsTheBytes) {
  THeldBytes held;
  held.Append("kept");
  const char byte = 'x';
  // Sizes that the held bytes and the new ones together cannot have: refused before a byte is read.
  for (const std::size_t size :
       {std::numeric_limits<std::size_t>::max() - 3, std::numeric_limits<std::size_t>::max()}) {
    EXPECT_THROW(held.Append(std::string_view(&byte, size)), std::bad_alloc);
    EXPECT_EQ(held.View(), "kept");
  }
}
