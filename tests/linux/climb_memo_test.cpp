#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/climb_memo.h"

namespace rec {
namespace {

using Memo = ClimbMemo<std::unique_ptr<int>>;

std::vector<std::string> pathsOf(const std::vector<Memo::Step>& way) {
  std::vector<std::string> out;
  for (const auto& s : way) out.push_back(s.path);
  return out;
}

// A page's way up as two captures climbed it: a field, its form, the document, the frame.
Memo firefoxPage() {
  Memo memo;
  memo.keep(":1.8", "/a/40", "/a/12", std::make_unique<int>(40));
  memo.keep(":1.8", "/a/12", "/a/5", std::make_unique<int>(12));
  memo.keep(":1.8", "/a/5", "/a/1", std::make_unique<int>(5));
  memo.keep(":1.8", "/a/1", "/a/root", std::make_unique<int>(1));
  memo.keep(":1.8", "/a/41", "/a/12", std::make_unique<int>(41));
  return memo;
}

TEST(ClimbMemo, GuessesTheWayUpFromAKeptParentAsFarAsItKnows) {
  const Memo memo = firefoxPage();
  const struct {
    const char* bus;
    const char* from;
    std::size_t max;
    std::vector<std::string> way;
  } cases[] = {
      {":1.8", "/a/41", 64, {"/a/41", "/a/12", "/a/5", "/a/1"}},  // /a/root was never climbed
      {":1.8", "/a/12", 2, {"/a/12", "/a/5"}},
      {":1.8", "/a/99", 64, {}},  // an unknown parent: no guess
      {":1.9", "/a/41", 64, {}},  // another application's paths
  };
  for (const auto& c : cases) {
    const auto way = memo.wayUp(c.bus, c.from, c.max);
    EXPECT_EQ(pathsOf(way), c.way) << c.bus << c.from;
  }
  EXPECT_EQ(*memo.wayUp(":1.8", "/a/12", 1).front().object, 12);
  // The last known step's parent is read with the way, to tell whether that step is the top.
  EXPECT_EQ(memo.parentOf(":1.8", "/a/1"), "/a/root");
  EXPECT_EQ(memo.parentOf(":1.8", "/a/root"), "");
  EXPECT_EQ(memo.parentOf(":1.9", "/a/1"), "");
}

TEST(ClimbMemo, ALoopOrAnotherApplicationEndsOrStartsItAgain) {
  Memo memo;
  memo.keep(":1.8", "/a/2", "/a/3", std::make_unique<int>(2));
  memo.keep(":1.8", "/a/3", "/a/2", std::make_unique<int>(3));  // a path reused meanwhile
  EXPECT_EQ(pathsOf(memo.wayUp(":1.8", "/a/2", 64)), (std::vector<std::string>{"/a/2", "/a/3"}));
  memo.keep(":1.8", "/a/3", "", std::make_unique<int>(3));  // the top: names no parent
  EXPECT_EQ(pathsOf(memo.wayUp(":1.8", "/a/2", 64)), (std::vector<std::string>{"/a/2", "/a/3"}));
  memo.keep(":1.9", "/b/7", "/b/1", std::make_unique<int>(7));
  EXPECT_TRUE(memo.wayUp(":1.8", "/a/2", 64).empty());
  EXPECT_EQ(memo.wayUp(":1.9", "/b/7", 64).size(), 1u);
  memo.clear();
  EXPECT_TRUE(memo.wayUp(":1.9", "/b/7", 64).empty());
}

// Each step stands only where the step below names it now: a form moved into another
// section since the last climb keeps the steps below the change.
TEST(ClimbMemo, TheFreshReadsConfirmTheGuessStepByStep) {
  const std::vector<std::string> guessed{"/a/41", "/a/12", "/a/5", "/a/1"};
  using Named = std::vector<std::optional<std::string>>;
  const struct {
    Named named;
    std::size_t confirmed;
  } cases[] = {
      {{"/a/12", "/a/5", "/a/1", "/a/root"}, 4},
      {{"/a/12", "/a/6", "/a/1", "/a/root"}, 2},  // /a/12 moved under /a/6
      {{std::nullopt, "/a/5", "/a/1", "/a/root"}, 1},  // the first read failed
      {{"/a/12"}, 2},                              // fewer reads than steps
      {{}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(confirmedSteps(guessed, c.named), c.confirmed);
  EXPECT_EQ(confirmedSteps({}, {}), 0u);
}

}  // namespace
}  // namespace rec
