// Message header lines "name: value", one header per line, with long values folded over
// continuation lines that begin with a space or a TAB. Names are found without regard to letter
// case; values are unfolded and trimmed on read and folded on write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/IdStringList.h"

// A line of a header list with its name (as NameViewAt gives it), found once and read from again;
// valid while the line is unchanged.
struct TIdHeaderAt {
  int Index = -1;  // -1: no such line
  std::string_view Name;
};

class TIdHeaderList : public TStringList {
 public:
  std::string NameSeparator = ": ";  // written between name and value; read up to its right-trimmed form
  bool JoinContinuations = true;     // reading a value appends the continuation lines that follow it
  bool WrapLongValues = true;        // storing a value folds it and drops the old continuation lines
  std::int32_t WrapColumn = 78;      // column limit for folding

  // The bytes of line AIndex before the first ":" (the right-trimmed separator); empty when the line
  // holds none or AIndex is out of range. Blanks are kept: "Name : v" has the name "Name ".
  std::string NameAt(int AIndex) const;
  // The bytes NameAt copies, as a view into the line.
  std::string_view NameViewAt(int AIndex) const;
  // Line AIndex with its name.
  TIdHeaderAt HeaderAt(int AIndex) const { return {AIndex, NameViewAt(AIndex)}; }
  // The value of the header at line AIndex, unfolded and trimmed; empty when AIndex is out of range.
  std::string ValueAt(int AIndex) const;
  // ValueAt written into VValue, whose memory is reused.
  void ValueInto(int AIndex, std::string& VValue) const { ValueInto(HeaderAt(AIndex), VValue); }
  void ValueInto(const TIdHeaderAt& AHeader, std::string& VValue) const;
  // ValueAt as a view: into the line when the value stands on it alone, else into VScratch, where
  // it is unfolded. Valid while the line and VScratch are.
  std::string_view ValueView(int AIndex, std::string& VScratch) const { return ValueView(HeaderAt(AIndex), VScratch); }
  std::string_view ValueView(const TIdHeaderAt& AHeader, std::string& VScratch) const;
  // The first line whose name equals AName without regard to case; -1 when none.
  int FindHeader(std::string_view AName) const;
  // ValueAt(FindHeader(AName)): an absent header reads as empty text.
  std::string LookupValue(std::string_view AName) const { return ValueAt(FindHeader(AName)); }
  // Sets the first header named AName to AValue (appending it when absent); an empty value deletes
  // that header. Later headers of the same name stay.
  void StoreValue(std::string_view AName, std::string_view AValue);
  // Appends to ADest the value of every header named AName, in line order; nothing when ADest is null.
  void CollectValues(std::string_view AName, TStringList* ADest) const;
  // Deletes the continuation lines that follow line AIndex.
  void RemoveContinuations(int AIndex);
  // Replaces line AIndex by the folded pieces of AText, in order from AIndex on.
  void InsertWrapped(std::string_view AText, int AIndex);
  // The folded pieces of AText, each without its trailing blanks.
  TStringList WrapLine(std::string_view AText) const;

 private:
  // NameSeparator right-trimmed: where a line is split into name and value when read.
  std::string_view ReadSeparator() const;
  // The bytes of the header's line after its name and the one byte that follows it.
  std::string_view FirstValuePart(const TIdHeaderAt& AHeader) const;
  bool Holds(const TIdHeaderAt& AHeader) const { return AHeader.Index >= 0 && AHeader.Index < Count(); }
  // Reading the value of line AIndex joins the continuation line after it.
  bool ValueContinues(int AIndex) const;
};

// No byte of AText is a control byte other than TAB: it can stand in one header line as it is.
bool IsHeaderText(std::string_view AText);

// ALine continues the header above it: it begins with a blank or a TAB.
inline bool IsContinuationLine(std::string_view ALine) {
  return !ALine.empty() && (ALine.front() == ' ' || ALine.front() == '\t');
}

// Inserts ABreakStr into ALine after the last of ABreakChars before column AMaxCol, never inside a
// double-quoted stretch. An ABreakStr already in the line counts as a break and is not doubled; a run
// without break characters is never broken.
std::string WrapTextAt(std::string_view ALine, std::string_view ABreakStr, std::string_view ABreakChars,
                       std::int32_t AMaxCol);
