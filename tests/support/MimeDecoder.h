// Base64 decoding for tests: the decoder of the MIME alphabet set up as a concrete decoder would
// set itself up, for checking what an encoder or an "Authorization" value holds.
#pragma once

#include <string>
#include <string_view>

#include "http/IdCoderMIME.h"

struct TMimeDecoder : TIdDecoder4to3 {
  TMimeDecoder() {
    DecodeTable = MimeDecodeTable;
    FillChar = '=';
  }
};

// AText decoded in one piece.
std::string MimeDecoded(std::string_view AText);
