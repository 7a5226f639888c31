#include "app/ItemOutput.h"

#include <cerrno>

#include "app/ItemForms.h"
#include "app/UrlReference.h"
#include "util/IdConsole.h"

namespace {

[[noreturn]] void RaiseWriteError() {
  throw EWriteError(errno != 0 ? WriteErrorText(errno) : "unknown error");
}

}  // namespace

TItemOutput::TItemOutput(std::FILE* AOut, TOutputForm AForm) : out_(AOut), form_(AForm) {
  std::setvbuf(out_, nullptr, _IONBF, 0);
}

void TItemOutput::BeginPage(std::string_view APage, std::string_view AFinal) {
  // Assigned into the room of the last page's texts: a page of a long run makes no new strings.
  page_.assign(APage);
  final_.assign(AFinal);
  // The JSON of the page's two addresses is the same for every item of the page: made once here.
  if (form_.Json) {
    jsonFront_.assign("{\"page\":");
    AppendJsonText(jsonFront_, page_);
    jsonFront_.append(",\"final\":");
    AppendJsonText(jsonFront_, final_);
    jsonFront_.append(",\"item\":");
  }
}

void TItemOutput::Append(std::string_view AItem) {
  // The item as shown; only a form that changes it makes a new string, since a page may list millions.
  std::string changed;
  if (form_.Absolute) {
    changed = ResolveReference(final_, CleanItem(AItem));
  } else if (form_.Clean || form_.Json) {
    changed = CleanItem(AItem);
  }
  const std::string_view item = form_.Absolute || form_.Clean || form_.Json ? std::string_view(changed) : AItem;
  if (form_.Unique && !written_.Insert(item)) return;
  if (form_.Json && item.size() + AItem.size() >= Block) {
    // Large: the line goes to the file in pieces after what comes before it, as a large item does.
    Write(jsonFront_);
    WritePending();
    const auto now = [this](std::string_view ABytes) { WriteNow(ABytes); };
    WriteJsonText(item, Block, now);
    WriteNow(",\"raw\":");
    WriteJsonBytes(AItem, Block, now);
    WriteNow("}");
    WriteNow(std::string_view(&form_.Terminator, 1));
    return;
  }
  if (form_.Json) {
    Write(jsonFront_);
    AppendJsonText(pending_, item);
    Write(",\"raw\":");
    AppendJsonBytes(pending_, AItem);
    Write("}");
  } else {
    if (form_.WithPage) {
      Write(page_);
      Write("\t");
    }
    if (item.size() >= Block) {
      // An item as large as a block goes to the file as it is, after what comes before it: a copy in
      // the block would double the memory that a huge anchor holds.
      WritePending();
      WriteNow(item);
      WriteNow(std::string_view(&form_.Terminator, 1));
      return;
    }
    Write(item);
  }
  Write(std::string_view(&form_.Terminator, 1));
  // Only whole items go to the file, so that a run cut short (Ctrl-C) leaves no half item behind.
  if (form_.EachItemAtOnce || pending_.size() >= Block) WritePending();
}

void TItemOutput::Write(std::string_view ABytes) {
  pending_ += ABytes;
}

void TItemOutput::WriteNow(std::string_view ABytes) {
  errno = 0;
  if (std::fwrite(ABytes.data(), 1, ABytes.size(), out_) != ABytes.size()) RaiseWriteError();
}

void TItemOutput::WritePending() {
  errno = 0;
  const std::size_t size = pending_.size();
  const std::size_t written = std::fwrite(pending_.data(), 1, size, out_);
  pending_.clear();  // the room stays for the next block
  if (written != size) RaiseWriteError();
}

void TItemOutput::Flush() {
  WritePending();
  errno = 0;
  if (std::fflush(out_) != 0) RaiseWriteError();
}

void TItemOutput::Close() {
  Flush();
  std::FILE* out = out_;
  out_ = nullptr;
  errno = 0;
  if (std::fclose(out) != 0) RaiseWriteError();
}
