#include "http/IdHeaderList.h"

#include <cassert>

#include "util/IdGlobal.h"
#include "util/IdSysUtils.h"

namespace {

// ALine from the 1-based APos to the end; empty when APos lies beyond it.
std::string_view From(std::string_view ALine, std::size_t APos) {
  return APos > ALine.size() ? std::string_view() : ALine.substr(APos - 1);
}

// The 1-based inclusive range AFirst..ALast of AText; empty when ALast < AFirst.
std::string_view Between(std::string_view AText, std::size_t AFirst, std::size_t ALast) {
  if (ALast < AFirst || AFirst > AText.size()) return {};
  return AText.substr(AFirst - 1, ALast - AFirst + 1);
}

// The bytes of ALine before the first ASeparator (the right-trimmed NameSeparator); empty when it
// holds none. A view, so that a look-up over every line copies nothing.
std::string_view NameIn(std::string_view ALine, std::string_view ASeparator) {
  const std::size_t p = TextPos(ASeparator, ALine);
  return p == 0 ? std::string_view() : ALine.substr(0, p - 1);
}

// Whether the name of ALine (NameIn) is AName, letter case ignored. Only a line that holds the
// separator right after a name's worth of bytes can have that name, so the search for the separator
// runs only on those.
bool NameIs(std::string_view ALine, std::string_view ASeparator, std::string_view AName) {
  const std::size_t n = AName.size();
  if (!ASeparator.empty() &&
      (ALine.size() < n + ASeparator.size() || ALine[n] != ASeparator.front() ||
       ALine.substr(n, ASeparator.size()) != ASeparator || !SameText(ALine.substr(0, n), AName))) {
    return false;
  }
  return SameText(NameIn(ALine, ASeparator), AName);
}

}  // namespace

bool IsHeaderText(std::string_view AText) {
  for (const unsigned char c : AText) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string_view TIdHeaderList::ReadSeparator() const {
  return TrimRightView(NameSeparator);
}

std::string TIdHeaderList::NameAt(int AIndex) const {
  return std::string(NameViewAt(AIndex));
}

std::string_view TIdHeaderList::NameViewAt(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  return NameIn(Get(AIndex), ReadSeparator());
}

std::string_view TIdHeaderList::FirstValuePart(const TIdHeaderAt& AHeader) const {
  // Skips the name and exactly one byte, the ":"; the separator's blank goes with the trimming.
  return From(Get(AHeader.Index), AHeader.Name.size() + 2);
}

bool TIdHeaderList::ValueContinues(int AIndex) const {
  return JoinContinuations && AIndex + 1 < Count() && IsContinuationLine(Get(AIndex + 1));
}

std::string TIdHeaderList::ValueAt(int AIndex) const {
  std::string value;
  ValueInto(AIndex, value);
  return value;
}

void TIdHeaderList::ValueInto(const TIdHeaderAt& AHeader, std::string& VValue) const {
  if (!Holds(AHeader)) {
    VValue.clear();
    return;
  }
  if (!ValueContinues(AHeader.Index)) {
    VValue.assign(TrimView(FirstValuePart(AHeader)));
    return;
  }
  VValue.assign(FirstValuePart(AHeader));
  // Each piece is appended in place, so unfolding takes time in proportion to the value's size.
  for (int i = AHeader.Index + 1; i < Count() && IsContinuationLine(Get(i)); ++i) {
    VValue.resize(TrimRightView(VValue).size());
    VValue += ' ';
    VValue += TrimView(Get(i));
  }
  VValue.resize(TrimRightView(VValue).size());
  VValue.erase(0, VValue.size() - TrimLeftView(VValue).size());
}

std::string_view TIdHeaderList::ValueView(const TIdHeaderAt& AHeader, std::string& VScratch) const {
  if (Holds(AHeader) && !ValueContinues(AHeader.Index)) return TrimView(FirstValuePart(AHeader));
  ValueInto(AHeader, VScratch);
  return VScratch;
}

int TIdHeaderList::FindHeader(std::string_view AName) const {
  const std::string_view separator = ReadSeparator();
  for (int i = 0; i < Count(); ++i) {
    if (NameIs(Get(i), separator, AName)) return i;
  }
  return -1;
}

void TIdHeaderList::StoreValue(std::string_view AName, std::string_view AValue) {
  int index = FindHeader(AName);
  if (!AValue.empty()) {
    if (index < 0) index = Add({});
    std::string line;
    line.reserve(AName.size() + NameSeparator.size() + AValue.size());
    line.append(AName).append(NameSeparator).append(AValue);
    if (WrapLongValues) {
      RemoveContinuations(index);
      InsertWrapped(line, index);
    } else {
      Put(index, std::move(line));
    }
    return;
  }
  if (index < 0) return;
  if (WrapLongValues) RemoveContinuations(index);
  Delete(index);
}

void TIdHeaderList::CollectValues(std::string_view AName, TStringList* ADest) const {
  if (ADest == nullptr) return;
  const std::string_view separator = ReadSeparator();
  for (int i = 0; i < Count(); ++i) {
    if (NameIs(Get(i), separator, AName)) ADest->Add(ValueAt(i));
  }
}

void TIdHeaderList::RemoveContinuations(int AIndex) {
  if (AIndex < 0) return;
  while (AIndex + 1 < Count() && IsContinuationLine(Get(AIndex + 1))) Delete(AIndex + 1);
}

void TIdHeaderList::InsertWrapped(std::string_view AText, int AIndex) {
  assert(AIndex >= 0 && AIndex < Count());
  const TStringList pieces = WrapLine(AText);
  // An empty text folds to no piece at all; the line then becomes that empty text.
  Put(AIndex, pieces.Count() > 0 ? pieces[pieces.Count() - 1] : std::string());
  for (int i = pieces.Count() - 2; i >= 0; --i) Insert(AIndex, pieces[i]);
}

TStringList TIdHeaderList::WrapLine(std::string_view AText) const {
  std::string wrapped = WrapTextAt(AText, "\r\n ", "\t ,", WrapColumn);
  TStringList pieces;
  while (!wrapped.empty()) pieces.Add(TrimRight(SplitOff(wrapped, "\r\n")));
  return pieces;
}

std::string WrapTextAt(std::string_view ALine, std::string_view ABreakStr, std::string_view ABreakChars,
                       std::int32_t AMaxCol) {
  const auto isBreakChar = [&](char c) { return ABreakChars.find(c) != std::string_view::npos; };
  const std::size_t length = ALine.size();
  // Positions count from 1, as in the line's own column numbers.
  std::int64_t column = 1;
  std::size_t pos = 1;
  std::size_t lineStart = 1;
  std::size_t breakPos = 0;
  bool inQuote = false;  // only the double quote opens or closes a quoted stretch
  bool existingBreak = false;
  std::string result;
  result.reserve(length + length / 8);
  // No byte of these single-byte or UTF-8 lines starts a double-byte character, so every byte is
  // one column.
  while (pos <= length) {
    const char ch = CharAt(ALine, pos);
    if (!ABreakStr.empty() && ch == ABreakStr.front()) {
      if (!inQuote) {
        existingBreak = SameText(ALine.substr(pos - 1, ABreakStr.size()), ABreakStr);
        if (existingBreak) {
          pos += ABreakStr.size() - 1;
          breakPos = pos;
        }
      }
    } else if (isBreakChar(ch)) {
      if (!inQuote) breakPos = pos;
    } else if (ch == '"') {
      inQuote = !inQuote;
    }
    ++pos;
    ++column;
    if (inQuote || !(existingBreak || (column > AMaxCol && breakPos > lineStart))) continue;
    column = static_cast<std::int64_t>(pos - breakPos);
    result += Between(ALine, lineStart, breakPos);
    // Moves the scan past the blanks and commas after the break; they still go with the next piece.
    if (ch != '"') {
      while (pos <= length &&
             (isBreakChar(CharAt(ALine, pos)) || CharAt(ALine, pos) == '\r' || CharAt(ALine, pos) == '\n')) {
        ++pos;
      }
    }
    if (!existingBreak && pos < length) result += ABreakStr;
    ++breakPos;
    lineStart = breakPos;
    existingBreak = false;
  }
  result += From(ALine, lineStart);
  return result;
}
