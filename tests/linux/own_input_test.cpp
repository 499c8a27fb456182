#include "platform/linux/own_input.h"

#include <gtest/gtest.h>

namespace rec {
namespace {

using namespace std::chrono_literals;

TEST(OwnInput, PassesOverOnlyTheEventsItWasToldOfOnceEach) {
  const OwnInput::Clock::time_point t0{};
  struct Row {
    const char* what;
    unsigned button;
    int x, y;
    bool pressed;
    std::chrono::milliseconds after;
    bool ours;
  };
  const Row rows[] = {
      {"our press", 1, 10, 20, true, 5ms, true},
      {"our press again: a second press is the user's", 1, 10, 20, true, 5ms, false},
      {"a release elsewhere", 1, 11, 20, false, 5ms, false},
      {"another button's release there", 3, 10, 20, false, 5ms, false},
      {"our release", 1, 10, 20, false, 5ms, true},
  };
  OwnInput marker;
  marker.expectClick(1, 10, 20, t0);
  for (const Row& row : rows) {
    EXPECT_EQ(marker.takeButton(row.button, row.x, row.y, row.pressed, t0 + row.after), row.ours) << row.what;
  }
  // A note the hook never saw is forgotten in time: a later press there is the user's.
  marker.expectClick(1, 10, 20, t0);
  EXPECT_FALSE(marker.takeButton(1, 10, 20, true, t0 + OwnInput::kKeep));

  EXPECT_FALSE(marker.keysOurs(t0));
  marker.typing(t0);
  EXPECT_TRUE(marker.keysOurs(t0 + 1ms));
  EXPECT_FALSE(marker.keysOurs(t0 + OwnInput::kKeep));
}

}  // namespace
}  // namespace rec
