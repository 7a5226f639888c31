// A stream that the HTTP client writes a page's body into and that harvests the page's links as the
// bytes arrive: each write goes through the link scanner, which emits every item whose ">" has come
// and keeps only the bytes of anchors still open, so the body is never held whole. The stream can be
// written at its end only; it stores nothing and reads nothing back.
#pragma once

#include <cstdint>

#include "app/LinkScanner.h"
#include "util/IdStreams.h"

class THarvestStream : public TStream {
 public:
  // AMaxHeldBytes bounds the bytes of open anchors the stream keeps; by default a quarter of the
  // machine's physical memory, so that the room a string doubles into stays within half of it.
  THarvestStream(TLinkList& ALinks, TProgressIndicator& AProgress, std::size_t AMaxHeldBytes = DefaultMaxHeldBytes());

  // Scans the bytes. A page that keeps an anchor open for more bytes than that, or than memory can
  // hold, raises EIdException "Out of memory: an anchor open for N bytes" instead of exhausting it.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  // The position is always the end: a seek or a new size anywhere else changes nothing.
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return size_; }
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t) override {}

  // The body has ended: the anchors still open are counted out with empty items.
  void Finish() { scanner_.Finish(); }
  // The next page's body follows; what the last one left unscanned (it failed) is dropped.
  void Restart() {
    scanner_.Restart();
    size_ = 0;
  }
  std::size_t HeldBytes() const { return scanner_.HeldBytes(); }
  static std::size_t DefaultMaxHeldBytes();

 private:
  TLinkScanner scanner_;
  std::int64_t size_ = 0;  // the bytes written
};
