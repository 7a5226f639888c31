#include "http/IdCoderMIME.h"

#include <gtest/gtest.h>

#include <string>

#include "stack/IdException.h"
#include "tests/support/MimeDecoder.h"
#include "tests/support/Raising.h"
#include "util/IdStreams.h"

namespace {

TMemoryStream StreamOf(std::string_view ABytes) {
  TMemoryStream stream;
  stream.WriteText(ABytes);
  stream.SetPosition(0);
  return stream;
}

}  // namespace

TEST(IdCoderMIME, EncodeOnceAndDecodeBack) {
  std::string allBytes;
  for (int c = 0; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
      {"", ""},
      {"user:", "dXNlcjo="},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(TIdEncoder::EncodeOnce<TIdEncoderMIME>(bytes), text) << bytes;
    EXPECT_EQ(MimeDecoded(text), bytes) << text;
  }
  EXPECT_EQ(MimeDecoded(TIdEncoder::EncodeOnce<TIdEncoderMIME>(allBytes)), allBytes);
}

TEST(IdCoderMIME, LongInputStaysOnOneLine) {
  const std::string text = TIdEncoder::EncodeOnce<TIdEncoderMIME>(std::string(60, 'x'));
  EXPECT_EQ(text.size(), 80u);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

TEST(IdCoderMIME, EncodeStreamCounts) {
  TIdEncoderMIME encoder;
  TMemoryStream ten = StreamOf("0123456789");
  EXPECT_EQ(encoder.EncodeStream(ten, 3), "MDEy");
  EXPECT_EQ(ten.Position(), 3);

  TMemoryStream four = StreamOf("abcd");
  EXPECT_EQ(encoder.EncodeStream(four, 6), "YWJjZA==");
  EXPECT_EQ(four.Position(), 4);

  TMemoryStream rest = StreamOf("xxabc");
  rest.SetPosition(2);
  EXPECT_EQ(encoder.EncodeStream(rest, IdEncodeAllRemaining), "YWJj");
  EXPECT_EQ(encoder.EncodeStream(rest, IdEncodeAllRemaining), "");

  TMemoryStream untouched = StreamOf("abcdef");
  EXPECT_EQ(MessageOf([&] { encoder.EncodeStream(untouched, 4); }), "Uneven size in Encode.");
  EXPECT_EQ(untouched.Position(), 0);
  EXPECT_EQ(encoder.EncodeStream(untouched, -3), "") << "a negative count encodes nothing";
  EXPECT_EQ(untouched.Position(), 0);
}

TEST(IdCoderMIME, DecodeIntoWritesOnceAndChecksTheSize) {
  TMimeDecoder decoder;
  TStringStream out;
  decoder.DecodeInto("YWI=", out);
  EXPECT_EQ(out.DataString(), "ab");
  EXPECT_EQ(MessageOf([&] { decoder.DecodeInto("YWJjZ", out); }), "Uneven size in DecodeToStream.");
  EXPECT_EQ(out.DataString(), "ab");
}

TEST(IdCoderMIME, CharactersOutsideTheAlphabetTakeTheValue255) {
  // 255 in every place sets all the bits a group can carry.
  const std::string outside[] = {std::string(4, '\0'), std::string(4, '\x80'), std::string(4, '\xff'), "!!!!"};
  for (const std::string& text : outside) EXPECT_EQ(MimeDecoded(text), "\xff\xff\xff") << int(text[0]);
}

TEST(IdCoderMIME, BuildDecodeTable) {
  EXPECT_EQ(MimeDecodeTable['A' - 1], 0);
  EXPECT_EQ(MimeDecodeTable['/' - 1], 63);
  EXPECT_EQ(MimeDecodeTable['=' - 1], 255);

  TIdDecodeTable table{};
  TIdDecoder4to3::BuildDecodeTable("ba", table);
  EXPECT_EQ(table['b' - 1], 0);
  EXPECT_EQ(table['a' - 1], 1);
  EXPECT_EQ(table['c' - 1], 255);
}
