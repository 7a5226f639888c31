// Base64 (RFC 2045, section 6.8) written as one unbroken line.
#pragma once

#include <string_view>

#include "http/IdCoder3to4.h"

inline constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The decode table of the Base64 alphabet, computed by the compiler.
inline constexpr TIdDecodeTable MimeDecodeTable = [] {
  TIdDecodeTable table{};
  TIdDecoder4to3::BuildDecodeTable(Base64Alphabet, table);
  return table;
}();

class TIdEncoderMIME : public TIdEncoder3to4 {
 public:
  explicit TIdEncoderMIME(TComponent* AOwner = nullptr);
};
