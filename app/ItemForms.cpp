#include "app/ItemForms.h"

#include <algorithm>

namespace {

bool IsBlank(char AByte) {
  return AByte == ' ' || AByte == '\t' || AByte == '\r' || AByte == '\n';
}

constexpr char Hex[] = "0123456789ABCDEF";

// Appends the JSON escape of a byte below 0x20, '"' or '\', or the byte itself.
void AppendJsonAscii(std::string& VText, unsigned char AByte) {
  switch (AByte) {
    case '"':
      VText += "\\\"";
      return;
    case '\\':
      VText += "\\\\";
      return;
    case '\n':
      VText += "\\n";
      return;
    case '\r':
      VText += "\\r";
      return;
    case '\t':
      VText += "\\t";
      return;
    default:
      break;
  }
  if (AByte < 0x20) {
    VText.append("\\u00").append(1, Hex[AByte >> 4]).append(1, Hex[AByte & 0x0F]);
  } else {
    VText += static_cast<char>(AByte);
  }
}

// How many bytes at the start of AText stand in JSON as they are: printable ASCII other than the quote
// and the backslash. The bytes of a harvested URL nearly all are, so they go into the text a run at a time.
std::size_t PlainRun(std::string_view AText) {
  std::size_t length = 0;
  for (const char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
    ++length;
  }
  return length;
}

// The length of the valid UTF-8 sequence at the start of AText (2 to 4), or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view AText) {
  const auto byte = [&](std::size_t AIndex) { return static_cast<unsigned char>(AText[AIndex]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (AText.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string CleanItem(std::string_view AItem) {
  std::size_t start = 0;
  while (start < AItem.size() && IsBlank(AItem[start])) ++start;
  AItem.remove_prefix(start);
  std::string_view value;
  if (!AItem.empty() && (AItem[0] == '\'' || AItem[0] == '"')) {
    value = AItem.substr(1, AItem.find(AItem[0], 1) - 1);  // npos - 1 still runs to the end
  } else {
    std::size_t end = 0;
    while (end < AItem.size() && !IsBlank(AItem[end])) ++end;
    value = AItem.substr(0, end);
  }
  std::string clean;
  clean.reserve(value.size());
  for (const unsigned char c : value) {
    if (c < 0x21 || c == 0x7F) {
      clean.append(1, '%').append(1, Hex[c >> 4]).append(1, Hex[c & 0x0F]);
    } else {
      clean += static_cast<char>(c);
    }
  }
  return clean;
}

namespace {

// The characters AppendJsonText appends for AText, between its quotes.
void AppendJsonTextChars(std::string& VJson, std::string_view AText) {
  while (!AText.empty()) {
    if (const std::size_t plain = PlainRun(AText)) {
      VJson.append(AText.substr(0, plain));
      AText.remove_prefix(plain);
      continue;
    }
    const auto lead = static_cast<unsigned char>(AText[0]);
    if (lead < 0x80) {
      AppendJsonAscii(VJson, lead);
      AText.remove_prefix(1);
    } else if (const std::size_t length = Utf8SequenceLength(AText)) {
      VJson.append(AText.substr(0, length));
      AText.remove_prefix(length);
    } else {
      VJson += "\xEF\xBF\xBD";  // U+FFFD
      AText.remove_prefix(1);
    }
  }
}

// The characters AppendJsonBytes appends for ABytes, between its quotes.
void AppendJsonByteChars(std::string& VJson, std::string_view ABytes) {
  while (!ABytes.empty()) {
    if (const std::size_t plain = PlainRun(ABytes)) {
      VJson.append(ABytes.substr(0, plain));
      ABytes.remove_prefix(plain);
      continue;
    }
    const auto c = static_cast<unsigned char>(ABytes[0]);
    if (c >= 0x80) {
      VJson.append("\\u00").append(1, Hex[c >> 4]).append(1, Hex[c & 0x0F]);
    } else {
      AppendJsonAscii(VJson, c);
    }
    ABytes.remove_prefix(1);
  }
}

bool IsContinuationByte(char AByte) {
  return (static_cast<unsigned char>(AByte) & 0xC0) == 0x80;
}

// Hands AText's JSON characters to AWrite in pieces of about APiece bytes, quotes around them. With
// AWhole, a piece of the text ends before a byte that continues no UTF-8 sequence, or after three
// more that all do (a sequence is four bytes at most), so no sequence is cut and each piece reads as
// it reads within the whole text.
void WriteJsonPieces(std::string_view AText, std::size_t APiece, bool AWhole,
                     void (*AAppend)(std::string&, std::string_view),
                     const std::function<void(std::string_view)>& AWrite) {
  APiece = std::max<std::size_t>(APiece, 1);
  std::string json = "\"";
  while (!AText.empty()) {
    std::size_t cut = std::min(APiece, AText.size());
    for (int ahead = 0; AWhole && ahead < 3 && cut < AText.size() && IsContinuationByte(AText[cut]); ++ahead) ++cut;
    AAppend(json, AText.substr(0, cut));
    AText.remove_prefix(cut);
    if (json.size() >= APiece) {
      AWrite(json);
      json.clear();
    }
  }
  json += '"';
  AWrite(json);
}

}  // namespace

void AppendJsonText(std::string& VJson, std::string_view AText) {
  VJson += '"';
  AppendJsonTextChars(VJson, AText);
  VJson += '"';
}

void AppendJsonBytes(std::string& VJson, std::string_view ABytes) {
  VJson += '"';
  AppendJsonByteChars(VJson, ABytes);
  VJson += '"';
}

void WriteJsonText(std::string_view AText, std::size_t APiece, const std::function<void(std::string_view)>& AWrite) {
  WriteJsonPieces(AText, APiece, true, &AppendJsonTextChars, AWrite);
}

void WriteJsonBytes(std::string_view ABytes, std::size_t APiece, const std::function<void(std::string_view)>& AWrite) {
  WriteJsonPieces(ABytes, APiece, false, &AppendJsonByteChars, AWrite);
}
