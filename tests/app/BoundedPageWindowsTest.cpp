// The page held whole in a 32-bit Windows program, whose address space runs out long before a
// quarter of the machine's memory: the growth that finds no room fails as the bound does, with an
// exception the harvest's callers take, instead of one that ends the program.
#include "app/BoundedPage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "stack/IdException.h"

TEST(BoundedPageWindows, AGrowthThatFindsNoRoomFailsAsOutOfMemory) {
  ASSERT_EQ(sizeof(void*), 4u) << "a 32-bit program";
  TBoundedPage page(std::numeric_limits<std::int64_t>::max());
  const std::string block(std::size_t{64} << 20, 'x');
  std::string message;
  try {
    for (int i = 0; i < 64; ++i) page.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));  // 4 GiB
  } catch (const EIdException& e) {
    message = e.Message;
  }
  EXPECT_EQ(message, "Out of memory: a page of more than " + std::to_string(page.Size()) + " bytes");
  EXPECT_GT(page.Size(), 0);
  EXPECT_EQ(page.Size() % block.size(), 0u);  // the write that failed left the page as it was
}
