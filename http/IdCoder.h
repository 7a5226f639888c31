// The encoder and decoder components: an encoder turns bytes from a stream into text, a decoder
// writes the bytes that a text stands for into a stream.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "connection/IdBaseComponent.h"
#include "util/IdStreams.h"

// The byte count that asks an encoder for every byte left in the stream.
inline constexpr std::int32_t IdEncodeAllRemaining = std::numeric_limits<std::int32_t>::max();

class TIdEncoder : public TIdBaseComponent {
 public:
  using TIdBaseComponent::TIdBaseComponent;
  // Encodes ABytes bytes from the stream's position, or all that remain for IdEncodeAllRemaining.
  virtual std::string EncodeStream(TStream& ASrcStream, std::int32_t ABytes) = 0;
  // Encodes the bytes of AText, read in place.
  std::string EncodeText(std::string_view AText);

  // Makes an encoder of class TEncoder with no owner just for AText.
  template <class TEncoder>
  static std::string EncodeOnce(std::string_view AText) {
    TEncoder encoder(nullptr);
    return encoder.EncodeText(AText);
  }
};

class TIdDecoder : public TIdBaseComponent {
 public:
  using TIdBaseComponent::TIdBaseComponent;
  // Writes the bytes that AText stands for to ADestStream.
  virtual void DecodeInto(std::string_view AText, TStream& ADestStream) = 0;
};
