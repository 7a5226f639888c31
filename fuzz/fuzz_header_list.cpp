// Reads arbitrary header text, then stores a value and reads it back.
//
// Input: one byte for the wrap column, one byte choosing the header name, then the header text and
// the value separated by the first zero byte.
//
// Folding breaks after a space, TAB or comma; each piece loses its trailing blanks and the next
// starts with one space, and reading joins the trimmed pieces with one space. So a value always
// reads back unchanged when every break can only fall where one space already stands: printable bytes
// (space to "~"), no blank at either end, no run of blanks, and every comma followed by a space or
// ending the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/IdHeaderList.h"

namespace {

bool FoldsLosslessly(std::string_view AValue) {
  if (AValue.empty() || AValue.front() == ' ' || AValue.back() == ' ') return false;
  for (std::size_t i = 0; i < AValue.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(AValue[i]);
    if (c < 0x20 || c > 0x7E) return false;
    const bool last = i + 1 == AValue.size();
    if (c == ' ' && !last && AValue[i + 1] == ' ') return false;
    if (c == ',' && !last && AValue[i + 1] != ' ') return false;
  }
  return true;
}

int HeadersNamed(const TIdHeaderList& AList, std::string_view AName) {
  TStringList values;
  AList.CollectValues(AName, &values);
  return values.Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 2) return 0;
  static const char* const names[] = {"X", "Accept", "content-type", "Set-Cookie"};
  const std::int32_t column = static_cast<std::int32_t>(AData[0]) - 16;
  const std::string name = names[AData[1] % 4];
  std::string text(reinterpret_cast<const char*>(AData + 2), ASize - 2);
  const std::size_t zero = text.find('\0');
  const std::string value = zero == std::string::npos ? std::string() : text.substr(zero + 1);
  if (zero != std::string::npos) text.resize(zero);

  TIdHeaderList list;
  list.WrapColumn = column;
  list.SetText(text);
  for (int i = -1; i <= list.Count(); ++i) {
    list.NameAt(i);
    list.ValueAt(i);
  }
  const int before = HeadersNamed(list, name);
  const int index = list.FindHeader(name);

  list.StoreValue(name, value);
  if (value.empty()) {
    if (HeadersNamed(list, name) != (before > 0 ? before - 1 : 0)) std::abort();
    return 0;
  }
  const int stored = list.FindHeader(name);
  if (stored < 0 || (index >= 0 && stored != index)) std::abort();
  if (FoldsLosslessly(value) && list.LookupValue(name) != value) std::abort();
  return 0;
}
