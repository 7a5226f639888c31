/*
 * Stores lines in a vector and treats a line as a name and value split at its first "=", worked
 * out afresh at each look-up rather than stored. Values finds the line through IndexOfName and
 * cuts it with ValueFromIndex. Indexes are not checked, so callers keep them within Count. Text
 * and SetText convert between the lines and one block of text.
 */
#include "util/IdStringList.h"

#include "util/IdSysUtils.h"

void TStringList::ClearInto(std::vector<std::string>& VSpare) {
  VSpare.clear();
  lines_.swap(VSpare);
}

void TStringList::Insert(int AIndex, std::string ALine) {
  lines_.insert(lines_.begin() + AIndex, std::move(ALine));
}

void TStringList::Delete(int AIndex) {
  lines_.erase(lines_.begin() + AIndex);
}

int TStringList::IndexOf(std::string_view AText) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(Get(i), AText)) return i;
  }
  return -1;
}

int TStringList::IndexOfName(std::string_view AName) const {
  for (int i = 0; i < Count(); ++i) {
    const std::size_t eq = Get(i).find('=');
    // A line without "=" has no name and is passed over, while "=x" has an empty name.
    if (eq != std::string::npos && SameText(std::string_view(Get(i)).substr(0, eq), AName)) return i;
  }
  return -1;
}

std::string TStringList::NameOf(int AIndex) const {
  const std::string& line = Get(AIndex);
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int AIndex) const {
  const std::string& line = Get(AIndex);
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStringList::Values(std::string_view AName) const {
  const int index = IndexOfName(AName);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(std::string_view AText) {
  lines_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '\r' && AText[i] != '\n') continue;
    lines_.emplace_back(AText.substr(start, i - start));
    // CR LF counts as one line end, so "a\r\n\r\nb" gives "a", "" and "b".
    if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < AText.size()) lines_.emplace_back(AText.substr(start));
}
