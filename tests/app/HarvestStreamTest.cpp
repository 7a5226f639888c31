/*
 * Checks that a page written in pieces harvests as the whole page does, and that an open anchor is
 * held only up to a limit. One recorder serves as link list and progress indicator, so items and
 * progress changes share one ordered list. LinkCount is global and shows in the recorded "max"
 * numbers, so it is set to 0 before each harvest.
 */
#include "app/HarvestStream.h"

#include <string>

#include <gtest/gtest.h>

#include "app/LinkHarvest.h"
#include "stack/IdException.h"
#include "tests/support/HarvestRecorder.h"

TEST(HarvestStream, WritesInPiecesHarvestAsTheWholePageDoes) {
  const std::string page =
      "<ul><li><a href='http://a.test/' class=x>A</a><li><a href=/local>L</a>"
      "<li><a href=\"https://b.test/title/\" id=\"b\">B</a><a href='http://open";
  LinkCount = 0;
  THarvestRecorder whole;
  HarvestLinks(page, whole, whole);
  LinkCount = 0;
  THarvestRecorder written;
  THarvestStream stream(written, written);
  // Seven bytes are one fewer than "<a href=", so each anchor's start is split between writes.
  for (std::size_t at = 0; at < page.size(); at += 7) {
    const std::string piece = page.substr(at, 7);
    EXPECT_EQ(stream.Write(piece.data(), static_cast<std::int64_t>(piece.size())),
              static_cast<std::int64_t>(piece.size()));
  }
  // The client's bookkeeping sees a stream positioned at the end of what it wrote; a seek or a new size
  // takes nothing back.
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(page.size()));
  stream.SetPosition(0);
  stream.SetSize(0);
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(page.size()));
  EXPECT_EQ(stream.HeldBytes(), 12u);  // "'http://open", the open anchor's bytes
  stream.Finish();
  EXPECT_EQ(written.Calls, whole.Calls);
  // The /local anchor and the unclosed one count too, though neither gives an item.
  EXPECT_EQ(LinkCount, 4);
}

TEST(HarvestStream, AnAnchorOpenForMoreThanItMayHoldFailsWithAClearError) {
  LinkCount = 0;
  THarvestRecorder recorder;
  THarvestStream stream(recorder, recorder, 100);
  const std::string first = "<a href=http://a.test/>A</a><a href=http://";
  stream.Write(first.data(), static_cast<std::int64_t>(first.size()));
  const std::string more(40, 'x');
  stream.Write(more.data(), static_cast<std::int64_t>(more.size()));  // 47 bytes held
  stream.Write(more.data(), static_cast<std::int64_t>(more.size()));  // 87
  try {
    stream.Write(more.data(), static_cast<std::int64_t>(more.size()));
    FAIL() << "127 bytes held";
  } catch (const EIdException& error) {
    // The message gives the 87 bytes held before the write that would have passed the limit of
    // 100.
    EXPECT_EQ(error.Message, "Out of memory: an anchor open for 87 bytes");
  }
  EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"max 1", "item http://a.test/", "pos 1", "max 2"}));
}
