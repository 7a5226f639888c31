/*
 * Lets EncodeStream, written for streams, encode text held in memory.
 */
#include "http/IdCoder.h"

std::string TIdEncoder::EncodeText(std::string_view AText) {
  TIdReadMemoryStream stream;
  stream.AttachMemory(AText.data(), static_cast<std::int64_t>(AText.size()));
  return EncodeStream(stream, IdEncodeAllRemaining);
}
