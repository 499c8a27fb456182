#include "platform/linux/burst_check.h"

#include <set>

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

KeptVerdict checkKeptAnswers(const std::string& start, const std::vector<std::string>& kept,
                             const std::vector<KeptQuery>& replies, std::size_t maxDepth) {
  std::set<std::string> seen{start};
  std::size_t i = 0;
  for (; i < replies.size() && i < maxDepth; ++i) {
    const KeptQuery& r = replies[i];
    if (!r.ok) return {i, AfterKept::failed};
    if (r.identity.empty() || seen.count(r.identity)) return {i, AfterKept::ended};
    if (i >= kept.size() || r.identity != kept[i]) return {i, AfterKept::askOn};
    seen.insert(r.identity);
  }
  return {i, AfterKept::askOn};
}

}  // namespace rec
