// Where the harvested items go on the command line: standard output, in the form the options ask
// for, with every write checked.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "app/LinkHarvest.h"
#include "app/SeenItems.h"
#include "stack/IdException.h"

// Standard output could not be written; the text is the system's reason.
class EWriteError : public EIdException {
 public:
  using EIdException::EIdException;
};

struct TOutputForm {
  bool Clean = false;     // the attribute value a browser would take
  bool Absolute = false;  // resolved against the page's final address (implies Clean)
  bool Unique = false;    // each item once per run, compared as written
  bool WithPage = false;  // the page's URL as given and a tab before the item
  bool Json = false;      // one JSON object per item
  char Terminator = '\n';
  bool EachItemAtOnce = false;  // each item goes to the file as soon as it is written: a person watches it
};

class TItemOutput : public TLinkList {
 public:
  // AOut must not have been written yet: its own buffer is turned off, since the items gather in a
  // block of their own (one copy less, and no question to the system about the buffer's size).
  TItemOutput(std::FILE* AOut, TOutputForm AForm);
  // The page whose items follow: its URL as given (credentials masked) and its final address,
  // which only a form that shows or resolves against it needs.
  void BeginPage(std::string_view APage, std::string_view AFinal);
  bool UsesFinalAddress() const { return form_.Absolute || form_.Json; }
  // Writes one item (its exact bytes) in the output form; raises EWriteError. The items gather in a
  // block that goes to the file, in whole items, whenever it is full and at each Flush (with
  // EachItemAtOnce, at once).
  void Append(std::string_view AItem) override;
  // Raise EWriteError when the bytes cannot be written.
  void Flush();
  void Close();

 private:
  // The items gather in blocks of this many bytes.
  static constexpr std::size_t Block = 64 * 1024;

  void Write(std::string_view ABytes);
  void WriteNow(std::string_view ABytes);
  void WritePending();

  std::FILE* out_;
  TOutputForm form_;
  std::string page_;
  std::string final_;
  std::string jsonFront_;  // with --json, each line's text up to the item: the page's two addresses
  TSeenItems written_;     // with --unique, the items written
  std::string pending_;    // items not yet handed to the file
};
