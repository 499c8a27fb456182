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
}

TEST(OwnInput, PassesOverOurKeysInOrderOnceEachAndDeliversTheUsers) {
  const OwnInput::Clock::time_point t0{};
  constexpr unsigned ctrl = 37, a = 38, b = 56, h = 43, q = 24, escape = 9, spare = 255;
  struct Row {
    const char* what;
    unsigned key;
    bool escape;
    bool ours;
  };
  // We press Ctrl+A, then type "ab", a character without a key, and "h".
  const Row rows[] = {
      {"our Ctrl", ctrl, false, true},
      {"the user's Escape while we type", escape, true, false},
      {"our a", a, false, true},
      {"the user's q", q, false, false},
      {"our b", b, false, true},
      {"the user's Escape where a spare key is due", escape, true, false},
      {"the spare key the registry mapped", spare, false, true},
      {"our h", h, false, true},
      {"the user's h: ours is used up", h, false, false},
      {"the user's Escape after all of ours", escape, true, false},
  };
  OwnInput marker;
  marker.expectKeys({ctrl, a}, t0);
  marker.expectKeys({a, b, OwnInput::kSpareKey, h}, t0);
  // Ctrl+A's own a is taken to have been missed (say, sent before the hook started): the
  // later a is ours, and the missed note is dropped, not kept to swallow a user's a.
  for (const Row& row : rows) {
    EXPECT_EQ(marker.takeKey(row.key, row.escape, t0 + 5ms), row.ours) << row.what;
  }

  // Our own Escape (closing a list) and the user's at once: one is passed over, the other
  // arrives, so the run still stops.
  marker.expectKeys({escape}, t0);
  EXPECT_TRUE(marker.takeKey(escape, true, t0 + 5ms));
  EXPECT_FALSE(marker.takeKey(escape, true, t0 + 6ms));

  // The window is bounded: a key of ours that never came is forgotten in time.
  marker.expectKeys({a}, t0);
  EXPECT_FALSE(marker.takeKey(a, false, t0 + OwnInput::kKeep)) << "a press after the bound is the user's";
}

}  // namespace
}  // namespace rec
