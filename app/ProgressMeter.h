// The command line's progress bar on standard error: the URL's place in the run, the bytes of the
// body so far (64-bit), the rate and, when the length is known, the percentage and the time left.
// It redraws at most ten times a second and leaves nothing on the line when cleared.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "util/IdStreams.h"

using TMonotonicTime = std::chrono::steady_clock::time_point;

// A URL's place in the run: its number (from 1) and the number of URLs when it is known.
struct TRunPlace {
  std::size_t Index = 0;
  std::optional<std::size_t> Count;
};
// "3/40", or "3" while the length of the run is not known.
std::string PlaceText(TRunPlace APlace);

// "1023 B", "1.5 KiB", "2.0 GiB".
std::string HumanBytes(std::int64_t ABytes);
// The text of one progress line. APlace is "3/40" (or "3" when the count is not known).
std::string ProgressLine(const std::string& APlace, std::int64_t ABytes, std::optional<std::int64_t> ALength,
                         std::chrono::steady_clock::duration AElapsed);

class TProgressMeter {
 public:
  explicit TProgressMeter(std::FILE* AErr) : err_(AErr) {}
  // A new body begins (of the URL at APlace in the run; ALength when it is known).
  void BeginBody(std::string APlace, std::optional<std::int64_t> ALength, TMonotonicTime ANow);
  // ABytes of the body have arrived; redraws when the last drawing is a tenth of a second old.
  void Update(std::int64_t ABytes, TMonotonicTime ANow);
  // Blanks the line, so that a message can be written there.
  void Clear();

 private:
  std::FILE* err_;
  std::string place_;
  std::optional<std::int64_t> length_;
  TMonotonicTime start_{};
  std::optional<TMonotonicTime> drawn_;  // none: not drawn since the body began
  std::size_t width_ = 0;                // of the line on the terminal; 0: nothing shown
};

// A stream that passes the bytes on to another and tells each new count of bytes written.
class TCountingStream : public TStream {
 public:
  using TCountEvent = std::function<void(std::int64_t ACount)>;
  TCountingStream(TStream& AInner, TCountEvent AOnCount) : inner_(AInner), onCount_(std::move(AOnCount)) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override { return inner_.Read(ABuffer, ACount); }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override { return inner_.Seek(AOffset, AOrigin); }
  std::int64_t Size() const override { return inner_.Size(); }
  void SetSize(std::int64_t ANewSize) override { inner_.SetSize(ANewSize); }

 private:
  TStream& inner_;
  TCountEvent onCount_;
};
