/*
 * Runs the whole text through one decoder into a string stream.
 */
#include "tests/support/MimeDecoder.h"

#include "util/IdStreams.h"

std::string MimeDecoded(std::string_view AText) {
  TMimeDecoder decoder;
  TStringStream out;
  decoder.DecodeInto(AText, out);
  return out.DataString();
}
