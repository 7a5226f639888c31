#include "app/ItemOutput.h"

#include <cerrno>
#include <cstring>

#include "app/ItemForms.h"
#include "app/UrlReference.h"

namespace {

[[noreturn]] void RaiseWriteError() {
  throw EWriteError(errno != 0 ? std::strerror(errno) : "unknown error");
}

}  // namespace

void TItemOutput::BeginPage(std::string APage, std::string AFinal) {
  page_ = std::move(APage);
  final_ = std::move(AFinal);
}

void TItemOutput::Append(std::string AItem) {
  std::string item = AItem;
  if (form_.Absolute) {
    item = ResolveReference(final_, CleanItem(AItem));
  } else if (form_.Clean || form_.Json) {
    item = CleanItem(AItem);
  }
  if (form_.Unique && !written_.insert(item).second) return;
  std::string line;
  if (form_.Json) {
    line = "{\"page\":" + JsonText(page_) + ",\"final\":" + JsonText(final_) + ",\"item\":" + JsonText(item) +
           ",\"raw\":" + JsonBytes(AItem) + "}";
  } else if (form_.WithPage) {
    line = page_ + "\t" + item;
  } else {
    line = std::move(item);
  }
  line += form_.Terminator;
  Write(line);
}

void TItemOutput::Write(const std::string& ABytes) {
  errno = 0;
  if (std::fwrite(ABytes.data(), 1, ABytes.size(), out_) != ABytes.size()) RaiseWriteError();
}

void TItemOutput::Flush() {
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
