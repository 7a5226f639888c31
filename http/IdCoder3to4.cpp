/*
 * Converts between bytes and groups of 4 characters. Encoding reads the requested bytes at once
 * and passes them on in threes, and decoding collects the whole result before writing it. FillChar
 * marks a short last group in both directions.
 */
#include "http/IdCoder3to4.h"

#include <cassert>

#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"

std::string TIdEncoder3to4::EncodeStream(TStream& ASrcStream, std::int32_t ABytes) {
  if (ABytes != IdEncodeAllRemaining && ABytes % 3 > 0) {
    throw EIdException(std::string(IdResourceStrings::RSUnevenSizeInEncodeStream));
  }
  std::int64_t n = ASrcStream.Size() - ASrcStream.Position();
  // A count beyond the end is lowered to what is left, so a short last group can occur here too.
  if (ABytes != IdEncodeAllRemaining && ABytes < n) n = ABytes;
  // Nothing left, or a negative count: there is nothing to encode.
  if (n <= 0) return {};
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ASrcStream.ReadBuffer(bytes.data(), n);

  std::string result;
  result.reserve(static_cast<std::size_t>((n + 2) / 3 * 4));
  // Positions past the end count as zero bits.
  const auto byteAt = [&](std::size_t i) { return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0; };
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::string group = EncodeGroup(byteAt(i), byteAt(i + 1), byteAt(i + 2));
    const std::size_t have = bytes.size() - i;
    // One leftover byte gets two fill characters, two bytes get one.
    if (have < 3) group[3] = FillChar;
    if (have < 2) group[2] = FillChar;
    result += group;
  }
  return result;
}

std::string TIdEncoder3to4::EncodeGroup(std::uint8_t AByte1, std::uint8_t AByte2, std::uint8_t AByte3) const {
  assert(codingTable_.size() == 64);
  // Masking with 63 keeps the low bits that the next character takes over: bytes 4D 61 6E (hex)
  // give the indexes 19, 22, 5 and 46.
  return {codingTable_[AByte1 >> 2], codingTable_[((AByte1 << 4) & 63) | (AByte2 >> 4)],
          codingTable_[((AByte2 << 2) & 63) | (AByte3 >> 6)], codingTable_[AByte3 & 63]};
}

std::uint32_t TIdDecoder4to3::ValueOf(char AChar) const {
  const unsigned char c = static_cast<unsigned char>(AChar);
  return c >= 1 && c <= DecodeTable.size() ? DecodeTable[c - 1] : 255;
}

std::array<std::uint8_t, 3> TIdDecoder4to3::DecodeGroup(char AChar1, char AChar2, char AChar3, char AChar4) const {
  // A fill character's value of 255 reaches no higher than bit 13 in third place and bit 7 in
  // fourth, below the bytes that DecodeInto keeps.
  const std::uint32_t v = ValueOf(AChar1) << 18 | ValueOf(AChar2) << 12 | ValueOf(AChar3) << 6 | ValueOf(AChar4);
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

void TIdDecoder4to3::DecodeInto(std::string_view AText, TStream& ADestStream) {
  if (AText.size() % 4 > 0) throw EIdException(std::string(IdResourceStrings::RSUnevenSizeInDecodeStream));
  std::string bytes;
  bytes.reserve(AText.size() / 4 * 3);
  for (std::size_t i = 0; i < AText.size(); i += 4) {
    const auto group = DecodeGroup(AText[i], AText[i + 1], AText[i + 2], AText[i + 3]);
    std::size_t keep = 3;
    // The third character is tested first, because a group with two fill characters also has one
    // in fourth place.
    if (AText[i + 2] == FillChar) {
      keep = 1;
    } else if (AText[i + 3] == FillChar) {
      keep = 2;
    }
    bytes.append(reinterpret_cast<const char*>(group.data()), keep);
  }
  if (!bytes.empty()) ADestStream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}
