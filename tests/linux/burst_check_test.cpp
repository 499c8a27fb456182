#include <gtest/gtest.h>

#include <climits>

#include "platform/linux/burst_check.h"

namespace rec {
namespace {

constexpr ScreenRect kNoPlace{INT_MIN, INT_MIN, INT_MIN, INT_MIN};

AnswerCheck answer(ScreenRect rect, bool showing, bool extentsRead = true, bool parentMatches = true,
                   WindowOrigin shift = {0, 0}, bool paintedOver = false) {
  AnswerCheck a;
  a.mayBePaintedOver = paintedOver;
  a.place = {rect, showing};
  a.extentsRead = extentsRead;
  a.parentMatches = parentMatches;
  a.shift = shift;
  return a;
}

// How far the point query's own path stands, and where the checked descent takes over:
// a wrong row here gives a hidden page, a container or an element the point is not in.
TEST(BurstCheck, TheCheckedDescentTakesOverWhereAnAnswerFailsItsCheck) {
  const ScreenRect frame{0, 0, 800, 600};
  const ScreenRect panel{0, 100, 400, 300};
  const ScreenRect button{20, 120, 100, 30};
  const AnswerCheck good = answer(panel, true);
  const AnswerCheck leaf = answer(button, true);
  const struct {
    const char* what;
    std::vector<AnswerCheck> answers;
    bool endedWithoutAnswer;
    std::size_t accepted;
    bool refused;
  } cases[] = {
      {"every answer holds, the query then answers none", {good, leaf}, true, 2, true},
      {"every answer holds, the query then fails", {good, leaf}, false, 2, false},
      {"no answer at all", {}, true, 0, true},
      {"a hidden page in the middle", {good, answer(button, false), leaf}, true, 1, true},
      {"an answer that does not hold the point", {answer({500, 0, 100, 100}, true), leaf}, true, 0, true},
      {"an answer without a place", {good, answer(kNoPlace, true)}, true, 1, true},
      {"an empty rectangle", {answer({30, 130, 0, 0}, true)}, true, 0, true},
      {"extents that could not be read: asked again", {good, answer(kNoPlace, false, false)}, true, 1, false},
      {"another parent: the children list decides", {good, answer(button, true, true, false)}, true, 1, false},
      {"a lost offset: the deeper answers were asked at the wrong point",
       {answer(frame, true, true, true, {0, 40}), leaf}, true, 1, false},
      {"an overlay scroll bar may lie over it: its siblings decide",
       {good, answer(button, true, true, true, {0, 0}, true), leaf}, true, 1, false},
      {"a lost offset at the last answer", {good, answer(button, true, true, true, {3, 0})}, true, 2, false},
  };
  for (const auto& c : cases) {
    const BurstVerdict v = checkAnswers(c.answers, c.endedWithoutAnswer, 50, 130);
    EXPECT_EQ(v.accepted, c.accepted) << c.what;
    EXPECT_EQ(v.answerRefused, c.refused) << c.what;
  }
}

}  // namespace
}  // namespace rec
