/*
 * Drives an overall time limit with made-up clock values, so nothing waits: checks pass before the
 * start and after the stop, and raise in between once the limit is reached.
 */
#include "app/OverallDeadline.h"

#include <gtest/gtest.h>

#include "tests/support/Raising.h"

TEST(OverallDeadline, RaisesFromTheDeadlineOnUntilStopped) {
  using namespace std::chrono_literals;
  TOverallDeadline deadline(1500);
  const std::chrono::steady_clock::time_point start{};
  deadline.Check(start + 1h);  // not started: no limit
  deadline.Start(start);
  deadline.Check(start + 1499ms);
  // Exactly 1500 ms is already late, and the message names the limit, not the time passed.
  for (const auto late : {1500ms, 1501ms, 60000ms}) {
    EXPECT_EQ(MessageOf<EOperationTimedOut>([&] { deadline.Check(start + late); }),
              "Operation timed out after 1500 ms");
  }
  deadline.Stop();
  deadline.Check(start + 1h);
  // Pumped after every wait, in slices that fit the limit.
  EXPECT_FALSE(deadline.OnlyWhenIdle);
  EXPECT_EQ(deadline.IdleTimeOut, 100);
  // The slice shrinks with a short limit: 20 ms for a limit of 200 ms.
  EXPECT_EQ(TOverallDeadline(200).IdleTimeOut, 20);
}
