// Decodes arbitrary text as Base64, and encodes arbitrary bytes and decodes them back. Decoding may
// refuse only a text whose length is not a multiple of 4; a round trip gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http/IdCoderMIME.h"
#include "stack/IdException.h"
#include "util/IdStreams.h"

namespace {

struct TMimeDecoder : TIdDecoder4to3 {
  TMimeDecoder() {
    DecodeTable = MimeDecodeTable;
    FillChar = '=';
  }
};

std::string Decoded(const std::string& AText) {
  TMimeDecoder decoder;
  TStringStream out;
  decoder.DecodeInto(AText, out);
  return out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
  try {
    const std::string decoded = Decoded(bytes);
    if (decoded.size() > bytes.size() / 4 * 3) std::abort();
  } catch (const EIdException&) {
    if (bytes.size() % 4 == 0) std::abort();
  }

  const std::string text = TIdEncoder::EncodeOnce<TIdEncoderMIME>(bytes);
  if (text.size() != (bytes.size() + 2) / 3 * 4) std::abort();
  if (text.find_first_not_of(std::string(Base64Alphabet) + "=") != std::string::npos) std::abort();
  if (Decoded(text) != bytes) std::abort();
  return 0;
}
