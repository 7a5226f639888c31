// The string list of the run time: an ordered list of byte-string lines with name=value look-ups.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int AIndex) const { return lines_[static_cast<std::size_t>(AIndex)]; }
  const std::string& Get(int AIndex) const { return lines_[static_cast<std::size_t>(AIndex)]; }
  void Put(int AIndex, std::string ALine) { lines_[static_cast<std::size_t>(AIndex)] = std::move(ALine); }
  int Add(std::string ALine) {
    lines_.push_back(std::move(ALine));
    return Count() - 1;
  }
  void Insert(int AIndex, std::string ALine);
  void Delete(int AIndex);
  void Clear() { lines_.clear(); }
  // Clear, handing the lines over to VSpare (whose own lines go) so that their memory can be used
  // again; the list keeps VSpare's room for lines.
  void ClearInto(std::vector<std::string>& VSpare);
  // Replaces the lines by copies of the other list's lines.
  void Assign(const TStringList& ASource) { lines_ = ASource.lines_; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Index of the first line equal to AText without regard to ASCII case; -1 when none.
  int IndexOf(std::string_view AText) const;
  // Index of the first line whose name (text before its first "=") equals AName ignoring case.
  int IndexOfName(std::string_view AName) const;
  // The name of line AIndex: the text before its first "="; empty when it has none.
  std::string NameOf(int AIndex) const;
  // The text after the first "=" of line AIndex; empty when it has none.
  std::string ValueFromIndex(int AIndex) const;
  // The value of the first line named AName; empty when there is none.
  std::string Values(std::string_view AName) const;

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines by the lines of AText, split at CR LF, CR or LF; a final line end adds no line.
  void SetText(std::string_view AText);

 private:
  std::vector<std::string> lines_;
};
