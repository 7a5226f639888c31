/*
 * Checks the text of a progress line and how often a meter draws it. The line is tested as a
 * function of its numbers alone, while the meter gets invented times and writes to a temporary
 * file that is read back.
 */
#include "app/ProgressMeter.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;

TEST(ProgressMeter, LineShowsPlaceBytesRateAndWithALengthPercentAndTimeLeft) {
  EXPECT_EQ(ProgressLine("3/40", 512, std::nullopt, 0s), "3/40  512 B");
  EXPECT_EQ(ProgressLine("3", 3 * 1024 * 1024, std::nullopt, 2s), "3  3.0 MiB  1.5 MiB/s");
  // 1 of 4 MiB in 1 s is 25% at 1.0 MiB/s, so the other 3 MiB need 3 s.
  EXPECT_EQ(ProgressLine("1/1", 1024 * 1024, 4 * 1024 * 1024, 1s),
            "1/1  1.0 MiB of 4.0 MiB  25%  1.0 MiB/s  0:03 left");
  // Past 2 GiB the count keeps moving: 64 bits.
  EXPECT_EQ(ProgressLine("1", std::int64_t{5} << 30, std::nullopt, 0s), "1  5.0 GiB");
  EXPECT_EQ(HumanBytes(1023), "1023 B");
  EXPECT_EQ(HumanBytes(1536), "1.5 KiB");
}

TEST(ProgressMeter, RedrawsAtMostTenTimesASecondAndClearsTheLine) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TProgressMeter meter(file);
  const TMonotonicTime start{};
  meter.BeginBody("1/2", std::nullopt, start);
  // A hundred updates, 10 ms apart from 0 to 990 ms, may leave only ten drawings.
  for (int ms = 0; ms < 1000; ms += 10) meter.Update(ms, start + std::chrono::milliseconds(ms));
  meter.Clear();
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  std::size_t draws = 0;
  // A drawing begins with a carriage return and the label, so the blanks of the clearing are not
  // counted.
  for (std::size_t at = text.find("\r1/2"); at != std::string::npos; at = text.find("\r1/2", at + 1)) ++draws;
  EXPECT_EQ(draws, 10u);
  // The clearing blanks what was drawn and returns to the start of the line.
  const std::size_t last = text.rfind('\r', text.size() - 2);
  EXPECT_EQ(text.back(), '\r');
  EXPECT_EQ(text.find_first_not_of(' ', last + 1), text.size() - 1);
}
