/*
 * Runs short scripts of calls on the memory streams and compares bytes, size and position after
 * them. Most cases turn on the difference between the size, which says what belongs to the stream,
 * and the block behind it, which a shrink keeps: old bytes in that block must read as zeros once
 * SetSize or a later write grows the stream over them. The last test drives a TMemoryStream and a
 * plain string model through the same pseudo-random steps, so mixtures of calls that the fixed
 * cases leave out are compared too.
 */
#include "util/IdStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/support/Raising.h"
#include "util/IdSysUtils.h"

TEST(IdStreams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream stream;
  stream.WriteText("hello");
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Position(), 5);
  // Two back from the end of five bytes is position 3, so "p!" replaces "lo" and the size stays 5.
  EXPECT_EQ(stream.Seek(-2, soEnd), 3);
  stream.WriteText("p!");
  EXPECT_EQ(stream.Bytes(), "help!");
  // Writing past the end fills the gap with zero bytes.
  stream.SetPosition(7);
  stream.WriteText("x");
  // The length 8 is needed because the literal holds zero bytes; without it the string would end
  // after "help!".
  EXPECT_EQ(stream.Bytes(), std::string("help!\0\0x", 8));
  // Seeking before the start stops at 0; reading past the end gives what there is.
  EXPECT_EQ(stream.Seek(-100, soCurrent), 0);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  stream.SetPosition(6);
  EXPECT_EQ(stream.Read(buffer, 16), 2);
  // A position past the end is accepted as it is. Reads from there return 0, as does a negative
  // count, so a caller never gets a negative number back here.
  stream.SetPosition(100);
  EXPECT_EQ(stream.Read(buffer, 16), 0);
  EXPECT_EQ(stream.Read(buffer, -1), 0);
  EXPECT_EQ(stream.Write(buffer, 0), 0);
  // A write across the end overwrites what is there and appends the rest.
  stream.SetPosition(6);
  // Position 6 of 8: "y" replaces the zero byte, "z" replaces the "x", and "w" is appended as the
  // ninth byte.
  stream.WriteText("yzw");
  EXPECT_EQ(stream.Bytes(), std::string("help!\0yzw", 9));
  EXPECT_EQ(stream.Position(), 9);
}

TEST(IdStreams, SetSizeAndTakeBytes) {
  TMemoryStream stream;
  stream.WriteText("abcdef");
  // The write left the position at 6; cutting the size to 3 pulls it back to the new end. Growing,
  // as SetSize(10) does below, leaves it where it was.
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.Bytes(), "abc");
  stream.SetPosition(1);
  stream.SetSize(10);
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(stream.Size(), 10);
  stream.SetSize(2);
  // Taking the bytes also empties the stream and rewinds it, so it can be filled again from the
  // start.
  EXPECT_EQ(stream.TakeBytes(), "ab");
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(IdStreams, ReadBufferWantsEveryByte) {
  TStringStream stream;
  stream.WriteText("abc");
  EXPECT_EQ(stream.DataString(), "abc");
  stream.SetPosition(0);
  char buffer[4] = {};
  stream.ReadBuffer(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  stream.SetPosition(1);
  // Two bytes remain after position 1 and three are wanted. Read would return the short count;
  // ReadBuffer raises instead.
  EXPECT_EQ(MessageOf<EReadError>([&] { stream.ReadBuffer(buffer, 3); }), "Stream read error");
  stream.ReadBuffer(buffer, 0);  // nothing wanted, nothing to fail
}

TEST(IdStreams, ReadMemoryStreamReadsTheCallersMemoryAndStoresNothing) {
  const std::string memory = "0123456789";
  TIdReadMemoryStream stream;
  // Only the first four of the ten characters are attached, so "4" and what follows must stay out
  // of reach.
  stream.AttachMemory(memory.data(), 4);
  EXPECT_EQ(stream.Size(), 4);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // A refused write reports 0 bytes written rather than raising.
  EXPECT_EQ(stream.Write("zz", 2), 0);
  EXPECT_EQ(memory, "0123456789");
  EXPECT_EQ(stream.Seek(-1, soEnd), 3);
  EXPECT_EQ(stream.Read(buffer, 8), 1);
  EXPECT_EQ(buffer[0], '3');
  // A view cannot grow past the memory it was given; it can shrink.
  stream.SetSize(100);
  EXPECT_EQ(stream.Size(), 4);
  stream.SetSize(2);
  EXPECT_EQ(stream.Size(), 2);
  EXPECT_EQ(stream.Position(), 2);
  // Attaching again starts at the front of the new memory.
  stream.AttachMemory(memory.data() + 5, 5);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "56");
}

namespace {

// The plain form of a memory stream: a string that is the stream, zero-filled wherever it grows.
struct TPlainStream {
  // May be shorter than position: a seek past the end changes nothing here until the next write.
  std::string bytes;
  std::int64_t position = 0;
  void Write(std::string_view AText) {
    const auto end = static_cast<std::size_t>(position) + AText.size();
    // Must come before the replace, which throws when its start lies past the end of the string.
    // With "ab", position 5 and "x", the end is 6: the resize adds four zeros and the replace then
    // sets the last one.
    if (end > bytes.size()) bytes.resize(end);
    bytes.replace(static_cast<std::size_t>(position), AText.size(), AText);
    position = static_cast<std::int64_t>(end);
  }
  void SetSize(std::int64_t ANewSize) {
    bytes.resize(static_cast<std::size_t>(ANewSize));
    position = std::min(position, ANewSize);
  }
};

}  // namespace

TEST(IdStreams, BytesAShrinkLeftInTheBlockNeverReappear) {
  // Each row shrinks "abcdefgh" to "ab", leaving six spare bytes in the block, then grows again.
  struct Case {
    const char* name;
    void (*grow)(TMemoryStream&);
    std::string want;
    // Every row starts at position 2, where the shrink left it; SetSize growing the stream does
    // not move it.
    std::int64_t wantPosition;
  };
  const Case cases[] = {
      {"SetSize over the spare bytes", [](TMemoryStream& s) { s.SetSize(5); }, std::string("ab\0\0\0", 5), 2},
      {"SetSize past the block", [](TMemoryStream& s) { s.SetSize(10); }, std::string("ab") + std::string(8, '\0'), 2},
      {"a write past the end",
       [](TMemoryStream& s) {
         s.SetPosition(5);
         s.WriteText("x");
       },
       std::string("ab\0\0\0x", 6), 6},
      {"a write at the end", [](TMemoryStream& s) { s.WriteText("yz"); }, "abyz", 4},
      {"a write across the block's end",
       [](TMemoryStream& s) {
         s.SetPosition(1);
         s.WriteText("0123456789");
       },
       "a0123456789", 11},
      {"none", [](TMemoryStream&) {}, "ab", 2},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    stream.WriteText("abcdefgh");
    // The capacity is remembered rather than written as a number, since only its staying the same
    // matters.
    const std::int64_t capacity = stream.Capacity();
    stream.SetSize(2);
    EXPECT_EQ(stream.Capacity(), capacity) << c.name << ": a shrink keeps the memory";
    // The block still counts the eight bytes once written, although the size is now 2.
    EXPECT_EQ(stream.BlockSize(), 8) << c.name;
    c.grow(stream);
    EXPECT_EQ(stream.Bytes(), c.want) << c.name;
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(c.want.size())) << c.name;
    EXPECT_EQ(stream.Position(), c.wantPosition) << c.name;
    stream.SetPosition(0);
    // Sixteen is more than the longest expected result, 11 bytes, so a read that runs past the
    // size shows up as extra characters.
    std::string read(16, '?');
    read.resize(static_cast<std::size_t>(stream.Read(read.data(), 16)));
    EXPECT_EQ(read, c.want) << c.name;
    // The row "none" matters here: the result must be cut to "ab", not handed over with the six
    // spare bytes.
    EXPECT_EQ(stream.TakeBytes(), c.want) << c.name;
    EXPECT_EQ(stream.Size(), 0) << c.name;
  }
}

TEST(IdStreams, SetSizeForOverwriteTakesTheSpareBytesBackWithoutNewMemory) {
  TMemoryStream stream;
  stream.WriteText(std::string(100, 'a'));
  stream.SetSize(10);
  // Kept to prove that growing back to 100 happens in the same memory. Bytes 10 to 99 are not
  // compared after that step.
  const char* block = stream.Memory();
  stream.SetSizeForOverwrite(100);
  EXPECT_EQ(stream.Memory(), block);
  EXPECT_EQ(stream.Size(), 100);
  stream.SetSizeForOverwrite(300);  // past the block: the bytes beyond it are zeros
  EXPECT_EQ(stream.Bytes().substr(100), std::string(200, '\0'));
  stream.SetPosition(250);
  stream.SetSizeForOverwrite(20);
  EXPECT_EQ(stream.Position(), 20);
  EXPECT_EQ(stream.BlockSize(), 300);
  stream.Clear();
  EXPECT_EQ(stream.BlockSize(), 0);
  // Compared with a new stream rather than with 0, because an empty one may have some capacity of
  // its own.
  EXPECT_EQ(stream.Capacity(), TMemoryStream().Capacity());
}

TEST(IdStreams, MemoryStreamMatchesThePlainFormOverRandomSteps) {
  // A fixed seed makes each run take the same steps, so a reported step number can be reached
  // again.
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t ALimit) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly; the lowest two merely count round 0 to 3.
    // Without the shift, next(4) would choose the operations in a regular pattern.
    return (seed >> 8) % ALimit;
  };
  TMemoryStream stream;
  TPlainStream plain;
  for (int step = 0; step < 3000; ++step) {
    switch (next(4)) {
      case 0: {  // a write of 1 to 40 letters
        std::string text(next(40) + 1, '\0');
        for (char& c : text) c = static_cast<char>('A' + next(26));
        stream.WriteText(text);
        plain.Write(text);
        break;
      }
      case 1: {  // a seek, at times past the end
        // Ranges from 0 to 19 past the end, so a later write often has a gap to fill.
        const auto position = static_cast<std::int64_t>(next(static_cast<std::uint32_t>(plain.bytes.size()) + 20));
        stream.SetPosition(position);
        plain.position = position;
        break;
      }
      case 2: {  // a size, mostly a shrink
        const auto size = static_cast<std::int64_t>(next(static_cast<std::uint32_t>(plain.bytes.size()) + 10));
        stream.SetSize(size);
        plain.SetSize(size);
        break;
      }
      default:
        // Reached in about one step of 200, which lets the stream build up content between two
        // resets.
        if (next(50) == 0) {
          EXPECT_EQ(stream.TakeBytes(), plain.bytes);
          plain = {};
        }
    }
    // Stops at the first difference, as later steps would only repeat its consequences.
    ASSERT_EQ(stream.Bytes(), plain.bytes) << "step " << step;
    ASSERT_EQ(stream.Position(), plain.position) << "step " << step;
  }
}
