#include "util/IdStreams.h"

#include <gtest/gtest.h>

#include "tests/support/Raising.h"
#include "util/IdSysUtils.h"

TEST(IdStreams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream stream;
  stream.WriteText("hello");
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Seek(-2, soEnd), 3);
  stream.WriteText("p!");
  EXPECT_EQ(stream.Bytes(), "help!");
  // Writing past the end fills the gap with zero bytes.
  stream.SetPosition(7);
  stream.WriteText("x");
  EXPECT_EQ(stream.Bytes(), std::string("help!\0\0x", 8));
  // Seeking before the start stops at 0; reading past the end gives what there is.
  EXPECT_EQ(stream.Seek(-100, soCurrent), 0);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  stream.SetPosition(6);
  EXPECT_EQ(stream.Read(buffer, 16), 2);
  stream.SetPosition(100);
  EXPECT_EQ(stream.Read(buffer, 16), 0);
  EXPECT_EQ(stream.Read(buffer, -1), 0);
  EXPECT_EQ(stream.Write(buffer, 0), 0);
  // A write across the end overwrites what is there and appends the rest.
  stream.SetPosition(6);
  stream.WriteText("yzw");
  EXPECT_EQ(stream.Bytes(), std::string("help!\0yzw", 9));
  EXPECT_EQ(stream.Position(), 9);
}

TEST(IdStreams, SetSizeAndTakeBytes) {
  TMemoryStream stream;
  stream.WriteText("abcdef");
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.Bytes(), "abc");
  stream.SetPosition(1);
  stream.SetSize(10);
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(stream.Size(), 10);
  stream.SetSize(2);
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
  EXPECT_EQ(MessageOf<EReadError>([&] { stream.ReadBuffer(buffer, 3); }), "Stream read error");
  stream.ReadBuffer(buffer, 0);  // nothing wanted, nothing to fail
}

TEST(IdStreams, ReadMemoryStreamReadsTheCallersMemoryAndStoresNothing) {
  const std::string memory = "0123456789";
  TIdReadMemoryStream stream;
  stream.AttachMemory(memory.data(), 4);
  EXPECT_EQ(stream.Size(), 4);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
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
