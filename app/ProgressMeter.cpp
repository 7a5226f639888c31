/*
 * Turns byte counts and clock readings into one status line, redrawn in place with a carriage
 * return. BeginBody sets the place, length and start time that later Update calls measure against;
 * the caller passes in the times. The width of the last drawn line outlives a body, so that Update
 * and Clear can blank what is still shown.
 */
#include "app/ProgressMeter.h"

#include <cinttypes>

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// "0:07", "1:02:03".
std::string Clock(std::int64_t ASeconds) {
  char text[32];
  if (ASeconds >= 3600) {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", ASeconds / 3600, static_cast<int>(ASeconds / 60 % 60),
                  static_cast<int>(ASeconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(ASeconds / 60), static_cast<int>(ASeconds % 60));
  }
  return text;
}

}  // namespace

std::string PlaceText(TRunPlace APlace) {
  std::string text = std::to_string(APlace.Index);
  if (APlace.Count) text.append("/").append(std::to_string(*APlace.Count));
  return text;
}

std::string HumanBytes(std::int64_t ABytes) {
  if (ABytes < 1024) return std::to_string(ABytes) + " B";
  static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(ABytes) / 1024;
  int unit = 0;
  // Stops at the last unit, EiB. For 1536 bytes the loop does not run and the text is "1.5 KiB".
  while (value >= 1024 && unit < 5) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string ProgressLine(const std::string& APlace, std::int64_t ABytes, std::optional<std::int64_t> ALength,
                         std::chrono::steady_clock::duration AElapsed) {
  const double seconds = std::chrono::duration<double>(AElapsed).count();
  std::string line = APlace + "  " + HumanBytes(ABytes);
  // A length of 0 would divide by zero; the cap holds 100% when more bytes arrive than announced.
  if (ALength && *ALength > 0) {
    line += " of " + HumanBytes(*ALength) + "  " +
            std::to_string(std::min<std::int64_t>(100, ABytes * 100 / *ALength)) + "%";
  }
  if (seconds <= 0) return line;
  const double rate = static_cast<double>(ABytes) / seconds;
  line += "  " + HumanBytes(static_cast<std::int64_t>(rate)) + "/s";
  // A rate under one byte a second gives no estimate. With 1024 of 4096 bytes after 2 s the rate
  // is 512, and 3072 / 512 shows "0:06 left".
  if (ALength && rate >= 1 && *ALength > ABytes) {
    line += "  " + Clock(static_cast<std::int64_t>(static_cast<double>(*ALength - ABytes) / rate)) + " left";
  }
  return line;
}

void TProgressMeter::BeginBody(std::string APlace, std::optional<std::int64_t> ALength, TMonotonicTime ANow) {
  place_ = std::move(APlace);
  length_ = ALength;
  start_ = ANow;
  // Lets the first Update draw at once; width_ stays, so a longer line of the previous body is
  // still blanked.
  drawn_.reset();
}

void TProgressMeter::Update(std::int64_t ABytes, TMonotonicTime ANow) {
  if (drawn_ && ANow - *drawn_ < RedrawInterval) return;
  drawn_ = ANow;
  const std::string line = ProgressLine(place_, ABytes, length_, ANow - start_);
  // Blanks cover the rest of a longer line drawn before.
  const std::size_t pad = width_ > line.size() ? width_ - line.size() : 0;
  std::fprintf(err_, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(err_);
  width_ = line.size();
}

void TProgressMeter::Clear() {
  if (width_ == 0) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(err_);
  width_ = 0;
}

std::int64_t TCountingStream::Write(const void* ABuffer, std::int64_t ACount) {
  const std::int64_t written = inner_.Write(ABuffer, ACount);
  // Reports the inner stream's position, not a sum of the counts written.
  if (onCount_) onCount_(inner_.Position());
  return written;
}
