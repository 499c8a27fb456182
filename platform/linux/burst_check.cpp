#include "platform/linux/burst_check.h"

namespace rec {

BurstVerdict checkAnswers(const std::vector<AnswerCheck>& answers, bool endedWithoutAnswer, int x, int y) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const AnswerCheck& a = answers[i];
    // What the burst cannot tell (no component, a failed call) the checked descent asks again.
    if (!a.extentsRead) return {i, false};
    if (!answerHolds(a.place, x, y)) return {i, true};
    // Another parent may still list it among its children, or a later sibling lie over
    // it: the checked descent decides.
    if (!a.parentMatches || a.mayBePaintedOver) return {i, false};
    // A shifted origin moves the point that the deeper queries should have asked at.
    if (a.shift.x != 0 || a.shift.y != 0) return {i + 1, false};
  }
  return {answers.size(), endedWithoutAnswer};
}

}  // namespace rec
