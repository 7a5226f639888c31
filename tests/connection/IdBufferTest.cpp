/*
 * Checks two receive buffers that share one interface: bytes are appended at the end, removed from
 * the front, and each removal is reported to a callback. The simple buffer moves the rest to the
 * front on a removal, while the managed one advances a read offset and compacts later. The first
 * tests run both kinds through the same steps; the later ones check what only the managed buffer
 * has: its offset, its stream view of the unread part, and a memory block borrowed from another
 * stream and handed back.
 */
#include "connection/IdBuffer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stack/IdException.h"
#include "tests/support/Raising.h"

namespace {

// Records every removal notice.
struct Notices {
  std::vector<std::int32_t> counts;
  TIdBufferRemovalNotify Callback() {
    // The callback captures this object, so a Notices must outlive the buffer it is given to; the
    // tests declare it first.
    return [this](TIdSimpleBuffer&, std::int32_t ACount) { counts.push_back(ACount); };
  }
};

// Both buffer classes behind the simple buffer's interface.
struct Kind {
  const char* name;
  std::unique_ptr<TIdSimpleBuffer> (*make)(TIdBufferRemovalNotify);
};
const Kind kinds[] = {
    {"simple", [](TIdBufferRemovalNotify n) { return std::make_unique<TIdSimpleBuffer>(std::move(n)); }},
    {"managed",
     [](TIdBufferRemovalNotify n) -> std::unique_ptr<TIdSimpleBuffer> {
       // The return type is spelled out because a lambda converts to the function pointer in Kind
       // only if it returns exactly the base class pointer.
       return std::make_unique<TIdManagedBuffer>(std::move(n));
     }},
};

void Append(TStream& ABuffer, std::string_view AText) {
  // WriteText writes at the current position, so without this seek the text could overwrite stored
  // bytes.
  ABuffer.Seek(0, soEnd);
  ABuffer.WriteText(AText);
}

std::string Unread(const TIdManagedBuffer& ABuffer) {
  // Size counts the unread bytes only, so it pairs with UnreadData and not with Memory.
  return std::string(ABuffer.UnreadData(), static_cast<std::size_t>(ABuffer.Size()));
}

// Bytes whose value tells their index, so a misplaced byte shows.
std::string Numbered(std::size_t ACount) {
  std::string text(ACount, '\0');
  // 251 is a prime below 256, so the pattern does not line up with shifts by powers of two, which
  // could otherwise go unnoticed.
  for (std::size_t i = 0; i < ACount; ++i) text[i] = static_cast<char>(i % 251);
  return text;
}

// What a fresh stream reports as its capacity, measured rather than taken to be 0. A buffer at or
// below it has given its memory back.
const std::int64_t kEmptyCapacity = TMemoryStream().Capacity();

}  // namespace

TEST(IdBuffer, TakeTextHandsOutTheFrontAndNotifies) {
  for (const Kind& kind : kinds) {
    Notices notices;
    auto buffer = kind.make(notices.Callback());
    Append(*buffer, "abc\r\nwxyz");
    EXPECT_EQ(buffer->TakeText(5), "abc\r\n") << kind.name;
    EXPECT_EQ(buffer->Size(), 4) << kind.name;
    EXPECT_EQ(buffer->TakeText(0), "") << kind.name;
    EXPECT_EQ(buffer->TakeText(4), "wxyz") << kind.name;
    // Taking nothing is reported as well, as a removal of 0.
    EXPECT_EQ(notices.counts, (std::vector<std::int32_t>{5, 0, 4})) << kind.name;
    EXPECT_EQ(buffer->Size(), 0) << kind.name;
    EXPECT_LE(buffer->Capacity(), kEmptyCapacity) << kind.name << ": an emptied buffer keeps its memory";
  }
}

TEST(IdBuffer, TakeTextZeroFromEmptyStillNotifies) {
  for (const Kind& kind : kinds) {
    Notices notices;
    auto buffer = kind.make(notices.Callback());
    // Zero bytes are available even from an empty buffer, so this is no error and the notice still
    // goes out.
    EXPECT_EQ(buffer->TakeText(0), "") << kind.name;
    EXPECT_EQ(notices.counts, std::vector<std::int32_t>{0}) << kind.name;
  }
}

TEST(IdBuffer, RemovingMoreThanHeldOrANegativeCountChangesNothing) {
  struct Case {
    const char* name;
    void (*remove)(TIdSimpleBuffer&, std::int32_t);
    std::int32_t count;
  };
  const auto take = [](TIdSimpleBuffer& b, std::int32_t n) { b.TakeText(n); };
  const auto drop = [](TIdSimpleBuffer& b, std::int32_t n) { b.DropBytes(n); };
  // The buffers hold 7 unread bytes.
  const Case cases[] = {{"TakeText(size + 1)", take, 8},
                        {"DropBytes(size + 1)", drop, 8},
                        {"TakeText(-1)", take, -1},
                        {"DropBytes(-1)", drop, -1},
                        {"TakeText(INT32_MIN)", take, INT32_MIN}};
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      Notices notices;
      auto buffer = kind.make(notices.Callback());
      Append(*buffer, "12abcdefg");
      // Leaves 7 unread bytes of the 9 stored. The count of 8 in the table is therefore too many
      // for the unread part but would pass a check made against all bytes the managed buffer still
      // stores.
      buffer->DropBytes(2);
      // Forgets the notice for the 2 bytes dropped above, so that any notice left later comes from
      // the refused removal.
      notices.counts.clear();
      EXPECT_EQ(MessageOf<EIdNotEnoughDataInBuffer>([&] { c.remove(*buffer, c.count); }), "Not enough data in buffer.")
          << kind.name << " " << c.name;
      EXPECT_EQ(buffer->Size(), 7) << kind.name << " " << c.name;
      EXPECT_TRUE(notices.counts.empty()) << kind.name << " " << c.name;
      // Only the managed buffer has a read offset; for the simple one the cast gives null and the
      // check is skipped.
      if (auto* managed = dynamic_cast<TIdManagedBuffer*>(buffer.get())) {
        EXPECT_EQ(managed->ReadOffset(), 2) << c.name;
      }
      EXPECT_EQ(buffer->TakeText(7), "abcdefg") << kind.name << " " << c.name;
    }
  }
}

TEST(IdBuffer, ARemovalNoticeThatThrowsComesAfterTheRemoval) {
  for (const Kind& kind : kinds) {
    // The notice throws on every removal, yet the bytes must already be gone: 6 - 2 - 1 leaves 3,
    // and the last call empties the buffer.
    auto buffer = kind.make([](TIdSimpleBuffer&, std::int32_t) { throw EIdNotConnected("Not Connected"); });
    Append(*buffer, "abcdef");
    EXPECT_THROW(buffer->TakeText(2), EIdNotConnected) << kind.name;
    EXPECT_THROW(buffer->DropBytes(1), EIdNotConnected) << kind.name;
    EXPECT_EQ(buffer->Size(), 3) << kind.name;
    EXPECT_THROW(buffer->DropBytes(3), EIdNotConnected) << kind.name;
    EXPECT_EQ(buffer->Size(), 0) << kind.name;
  }
}

TEST(IdSimpleBuffer, APartialRemovalMovesTheRestToTheFront) {
  TIdSimpleBuffer buffer;
  Append(buffer, "abcdef");
  buffer.DropBytes(2);
  EXPECT_EQ(buffer.Bytes(), "cdef");
}

TEST(IdManagedBuffer, TakingLeavesTheBytesInPlaceBehindReadOffset) {
  TIdManagedBuffer buffer;
  Append(buffer, "abc\r\nwxyz");
  // Remembered to show that taking bytes neither moves nor reallocates the block.
  const char* block = buffer.Memory();
  buffer.TakeText(5);
  EXPECT_EQ(buffer.ReadOffset(), 5);
  EXPECT_EQ(buffer.Memory(), block);
  EXPECT_EQ(buffer.Bytes(), "abc\r\nwxyz");
  EXPECT_EQ(buffer.UnreadData(), block + 5);
  EXPECT_EQ(Unread(buffer), "wxyz");
  buffer.TakeText(4);
  // Taking the last unread byte resets the offset, so the next bytes start at the front again.
  EXPECT_EQ(buffer.ReadOffset(), 0);
}

TEST(IdManagedBuffer, CompactsOnceReadOffsetReachesTheThreshold) {
  const std::string data = Numbered(40000);
  TIdManagedBuffer buffer;
  Append(buffer, data);
  // An offset of 20000 is still below the threshold, so the taken bytes stay stored in front.
  buffer.DropBytes(20000);
  EXPECT_EQ(buffer.ReadOffset(), 20000);
  EXPECT_EQ(buffer.Bytes().substr(0, 10), data.substr(0, 10)) << "compacted before the threshold";
  buffer.SetPosition(15000);  // the byte at 35000, which the next removal leaves unread
  // The offset would reach 33000, which triggers compaction: the 7000 bytes left move to the
  // front, and the position on byte 35000 becomes 35000 - 33000 = 2000.
  buffer.DropBytes(13000);
  EXPECT_EQ(buffer.ReadOffset(), 0);
  EXPECT_EQ(buffer.Bytes(), data.substr(33000));
  EXPECT_EQ(buffer.Position(), 2000) << "the position should stay on the same byte";
  char c = 0;
  buffer.ReadBuffer(&c, 1);
  EXPECT_EQ(c, data[35000]);
}

TEST(IdManagedBuffer, AsAStreamItShowsOnlyTheUnreadPart) {
  TIdManagedBuffer buffer;
  Append(buffer, "taken|unread");
  // Removes "taken|", so stream position 0 now means the sixth stored byte after the front.
  buffer.DropBytes(6);

  // Appending lands after the unread bytes.
  EXPECT_EQ(buffer.Seek(0, soEnd), 6);
  buffer.WriteText("+more");
  EXPECT_EQ(buffer.Size(), 11);
  EXPECT_EQ(Unread(buffer), "unread+more");

  // Seeks count from the first unread byte and never reach a taken one.
  struct Case {
    std::int64_t offset;
    TSeekOrigin origin;
    std::int64_t want;
  };
  // With 11 unread bytes, 2 before the end is 9. Targets before the first unread byte are clamped
  // to 0 instead of raising.
  const Case cases[] = {{0, soBeginning, 0}, {3, soBeginning, 3}, {-4, soBeginning, 0},
                        {-2, soEnd, 9},      {-20, soEnd, 0},     {-100, soCurrent, 0}};
  for (const Case& c : cases) {
    // Gives each row the same start, which the row relative to the current position depends on.
    buffer.SetPosition(5);
    EXPECT_EQ(buffer.Seek(c.offset, c.origin), c.want) << c.offset << " from origin " << int(c.origin);
    EXPECT_EQ(buffer.Position(), c.want);
  }
  buffer.SetPosition(0);
  char c = 0;
  buffer.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'u');

  // The size set is the unread count, and 0 empties the buffer.
  buffer.SetSize(3);
  EXPECT_EQ(Unread(buffer), "unr");
  EXPECT_EQ(buffer.ReadOffset(), 6);
  buffer.SetSize(0);
  EXPECT_EQ(buffer.ReadOffset(), 0);
  EXPECT_EQ(buffer.Size(), 0);
}

TEST(IdManagedBuffer, CopyingOutReadsTheUnreadBytesAndDropsThem) {
  TIdManagedBuffer buffer;
  Append(buffer, "head\nbody bytes");
  buffer.TakeText(5);
  std::string block(4, '\0');
  buffer.SetPosition(0);
  buffer.ReadBuffer(block.data(), 4);
  // Reading only moves the position to 4; the drop removes the bytes, and the position falls back
  // to 0, still on the byte after "body".
  buffer.DropBytes(4);
  EXPECT_EQ(block, "body");
  EXPECT_EQ(buffer.Position(), 0);
  EXPECT_EQ(Unread(buffer), " bytes");
}

TEST(IdManagedBuffer, RemovalsKeepThePositionOffTakenBytes) {
  TIdManagedBuffer buffer;
  Append(buffer, "abcdef");
  buffer.SetPosition(1);  // on 'b'
  // Takes the byte under the position, which must then move on to the first unread byte, 'd'.
  buffer.DropBytes(3);
  char c = 0;
  buffer.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'd');
  EXPECT_EQ(buffer.Position(), 1);
}

TEST(IdManagedBuffer, ClearBufferReleasesTheBlock) {
  TIdManagedBuffer buffer;
  Append(buffer, Numbered(1000));
  buffer.DropBytes(10);
  // Releases the memory even though 990 bytes are still unread.
  buffer.ClearBuffer();
  EXPECT_EQ(buffer.ReadOffset(), 0);
  EXPECT_EQ(buffer.Size(), 0);
  EXPECT_LE(buffer.Capacity(), kEmptyCapacity);
}

TEST(IdManagedBuffer, ABorrowedBlockIsTheContentWithoutACopyAndGoesBackWhenEmptied) {
  constexpr std::int64_t room = 64;
  // Each row borrows the lender's 64-byte block holding "head\nbody", takes the head, then acts.
  struct Case {
    const char* name;
    void (*act)(TIdManagedBuffer&, TMemoryStream&);
    bool wantBack;  // the lender holds the borrowed block again afterwards
  };
  const Case cases[] = {
      {"emptied by a removal", [](TIdManagedBuffer& b, TMemoryStream&) { b.DropBytes(4); }, true},
      {"emptied by ClearBuffer", [](TIdManagedBuffer& b, TMemoryStream&) { b.ClearBuffer(); }, true},
      {"emptied by SetSize(0)", [](TIdManagedBuffer& b, TMemoryStream&) { b.SetSize(0); }, true},
      {"the lender found a block of its own meanwhile",
       [](TIdManagedBuffer& b, TMemoryStream& l) {
         // The lender now has a block of its own, so the borrowed one cannot go back to it when
         // the next line empties the buffer.
         l.SetSize(room);
         b.DropBytes(4);
       },
       false},
      {"grown past the block",
       [](TIdManagedBuffer& b, TMemoryStream&) {
         // The 9 stored bytes and 100 more do not fit in 64, so the buffer has to move to a larger
         // block. The 4 unread bytes and the 100 are then dropped together.
         Append(b, std::string(100, 'x'));
         b.DropBytes(104);
       },
       false},
      {"handed over whole", [](TIdManagedBuffer& b, TMemoryStream&) { b.TakeBytes(); }, false},
  };
  for (const Case& c : cases) {
    Notices notices;
    TIdManagedBuffer buffer(notices.Callback());
    TMemoryStream lender;
    lender.SetSize(room);
    const char* block = lender.Memory();
    std::memcpy(lender.Memory(), "head\nbody", 9);
    // Lowers the size to the 9 bytes of text while the block keeps its 64 bytes.
    lender.SetSize(9);
    ASSERT_TRUE(buffer.BorrowBlock(lender, room)) << c.name;
    EXPECT_EQ(buffer.Memory(), block) << c.name;
    EXPECT_EQ(buffer.Bytes(), "head\nbody") << c.name;
    EXPECT_EQ(buffer.Position(), 9) << c.name << ": as after appending the bytes";
    EXPECT_EQ(lender.BlockSize(), 0) << c.name;
    // Borrowing replaces the content, so it is refused while the buffer holds bytes, and the
    // refusal changes nothing.
    EXPECT_FALSE(buffer.BorrowBlock(lender, room)) << c.name << ": bytes are stored";
    EXPECT_EQ(buffer.TakeText(5), "head\n") << c.name;
    c.act(buffer, lender);
    EXPECT_EQ(buffer.Size(), 0) << c.name;
    EXPECT_EQ(buffer.ReadOffset(), 0) << c.name;
    EXPECT_LE(buffer.Capacity(), kEmptyCapacity) << c.name << ": an emptied buffer holds no block";
    EXPECT_EQ(lender.Memory() == block, c.wantBack) << c.name;
    if (c.wantBack) {
      EXPECT_EQ(lender.Size(), 0) << c.name;
      // The block comes back at its full 64 bytes but with no content, ready to be filled again.
      EXPECT_EQ(lender.BlockSize(), room) << c.name;
    }
  }
}

TEST(IdManagedBuffer, ReturningABorrowedBlockEarlyKeepsEveryStoredByteAndOffset) {
  constexpr std::int64_t room = 64;
  TIdManagedBuffer buffer;
  TMemoryStream lender;
  lender.SetSize(room);
  const char* block = lender.Memory();
  // The size goes to 0 but the block stays, so the text below is written into the block remembered
  // above.
  lender.SetSize(0);
  lender.WriteText("line one\nline t");
  ASSERT_TRUE(buffer.BorrowBlock(lender, room));
  buffer.DropBytes(9);
  buffer.SetPosition(2);
  // Copies all 15 stored bytes, the 9 taken ones included, into a block of the buffer's own. That
  // is why the offset and the position keep their values.
  buffer.ReturnBorrowedBlock(room);
  EXPECT_EQ(lender.Memory(), block);
  EXPECT_EQ(lender.Size(), 0);
  EXPECT_NE(buffer.Memory(), block);
  EXPECT_EQ(buffer.Bytes(), "line one\nline t");
  EXPECT_EQ(buffer.ReadOffset(), 9);
  EXPECT_EQ(buffer.Position(), 2);
  EXPECT_GE(buffer.Capacity(), 15 + room) << "room for the next receive behind the bytes";
  // The block is the buffer's own now: emptying frees it and the lender keeps its own.
  buffer.ReturnBorrowedBlock(room);
  buffer.DropBytes(6);
  EXPECT_EQ(lender.Memory(), block);
  EXPECT_LE(buffer.Capacity(), kEmptyCapacity);
}
