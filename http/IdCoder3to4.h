// Coders that map each group of 3 bytes onto 4 characters of a 64-character alphabet, with a fill
// character standing for the bytes a short last group lacks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/IdCoder.h"

class TIdEncoder3to4 : public TIdEncoder {
 public:
  // ABytes must be IdEncodeAllRemaining or a multiple of 3; raises EIdException "Uneven size in
  // Encode." otherwise, before reading anything.
  std::string EncodeStream(TStream& ASrcStream, std::int32_t ABytes) override;
  // The 4 characters of the 3 bytes.
  std::string EncodeGroup(std::uint8_t AByte1, std::uint8_t AByte2, std::uint8_t AByte3) const;
  // The 64-character alphabet; index 0 is its first character.
  const std::string& CodingTable() const { return codingTable_; }

  char FillChar = '\0';  // stands for each byte missing from the last group

 protected:
  // Only a coder with an alphabet can encode; it passes the alphabet here.
  TIdEncoder3to4(TComponent* AOwner, std::string_view ACodingTable) : TIdEncoder(AOwner), codingTable_(ACodingTable) {}

 private:
  std::string codingTable_;
};

// The 6-bit value of each character code from 1 to 127 (entry code - 1); 255 outside the alphabet.
using TIdDecodeTable = std::array<std::uint8_t, 127>;

class TIdDecoder4to3 : public TIdDecoder {
 public:
  using TIdDecoder::TIdDecoder;
  // The text's length must be a multiple of 4; raises EIdException "Uneven size in
  // DecodeToStream." otherwise, before writing anything. Characters outside the alphabet are not
  // reported; they count as the value 255.
  void DecodeInto(std::string_view AText, TStream& ADestStream) override;
  // The 3 bytes of the 4 characters.
  std::array<std::uint8_t, 3> DecodeGroup(char AChar1, char AChar2, char AChar3, char AChar4) const;
  // Every entry 255, then the entry of AAlphabet[i] := i.
  static constexpr void BuildDecodeTable(std::string_view AAlphabet, TIdDecodeTable& VTable) {
    VTable.fill(255);
    for (std::size_t i = 0; i < AAlphabet.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(AAlphabet[i]);
      if (c >= 1 && c <= VTable.size()) VTable[c - 1] = static_cast<std::uint8_t>(i);
    }
  }

  TIdDecodeTable DecodeTable = EmptyTable();  // built from the alphabet by a concrete decoder
  char FillChar = '\0';

 private:
  static constexpr TIdDecodeTable EmptyTable() {
    TIdDecodeTable table{};
    BuildDecodeTable({}, table);
    return table;
  }
  // The table's value of AChar; 255 for the codes it has no entry for (0 and 128 to 255).
  std::uint32_t ValueOf(char AChar) const;
};
