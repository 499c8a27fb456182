#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/linux/reconnect_backoff.h"

namespace rec {
namespace {

using namespace std::chrono_literals;
using Clock = ReconnectBackoff::Clock;

// Attempts made as soon as they are due, each failing: the waits between them double
// from 100 ms and stay at 2 s.
TEST(ReconnectBackoff, WaitsDoubleFromTheFirstToTheLongest) {
  ReconnectBackoff backoff;
  Clock::time_point now{};
  backoff.lost(now);
  EXPECT_TRUE(backoff.due(now)) << "the first attempt is due when the loss is seen";
  std::vector<std::chrono::milliseconds> waits;
  for (int attempt = 0; attempt < 8; ++attempt) {
    backoff.failed(now);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(backoff.next() - now));
    now = backoff.next();
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{100ms, 200ms, 400ms, 800ms, 1600ms, 2000ms,
                                                            2000ms, 2000ms}));
}

// Polls come when they come: an attempt is due at its time or after it, never before,
// and a late attempt's failure counts its wait from when it was made.
TEST(ReconnectBackoff, AnAttemptIsDueOnlyOnceItsTimeHasCome) {
  struct Case {
    const char* label;
    std::chrono::milliseconds failedAfter;  // since the loss, when the first attempt failed
    std::chrono::milliseconds pollAt;       // since the loss
    bool due;
  };
  const std::vector<Case> cases = {
      {"just before the wait ends", 0ms, 99ms, false},
      {"when it ends", 0ms, 100ms, true},
      {"long after", 0ms, 5000ms, true},
      {"a late attempt waits from its own time", 3000ms, 3050ms, false},
      {"and is due once that wait ends", 3000ms, 3100ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ReconnectBackoff backoff;
    const Clock::time_point lost{};
    backoff.lost(lost);
    backoff.failed(lost + c.failedAfter);
    EXPECT_EQ(backoff.due(lost + c.pollAt), c.due);
  }
}

// A new loss after a reconnect starts again from the first wait.
TEST(ReconnectBackoff, ANewLossStartsFromTheFirstWait) {
  ReconnectBackoff backoff;
  Clock::time_point now{};
  backoff.lost(now);
  for (int i = 0; i < 6; ++i) backoff.failed(now);
  now += 1h;
  backoff.lost(now);
  EXPECT_TRUE(backoff.due(now));
  backoff.failed(now);
  EXPECT_EQ(backoff.next() - now, ReconnectBackoff::kFirst);
}

}  // namespace
}  // namespace rec
