#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>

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


// A toolkit's point query at one point, as a table: element -> its answer ("" none, "!"
// a failed call; an element not in the table answers none).
using Answers = std::map<std::string, std::string>;
struct Walked {
  std::vector<std::string> answers;
  bool ended = false;  // none or a repeated element; false: a failed call or the depth
  friend bool operator==(const Walked&, const Walked&) = default;
};
KeptQuery ask(const Answers& toolkit, const std::string& at) {
  const auto it = toolkit.find(at);
  if (it == toolkit.end() || it->second.empty()) return {true, ""};
  if (it->second == "!") return {false, ""};
  return {true, it->second};
}
// The walk's queries asked in turn from `from`, as the walk asks them.
void askInTurn(const Answers& toolkit, std::string from, std::set<std::string>& seen, Walked& out,
               std::size_t maxDepth) {
  while (out.answers.size() < maxDepth) {
    const KeptQuery r = ask(toolkit, from);
    if (!r.ok) return;
    if (r.identity.empty() || !seen.insert(r.identity).second) {
      out.ended = true;
      return;
    }
    out.answers.push_back(r.identity);
    from = r.identity;
  }
}
Walked walkInTurn(const Answers& toolkit, std::size_t maxDepth) {
  Walked out;
  std::set<std::string> seen{"frame"};
  askInTurn(toolkit, "frame", seen, out, maxDepth);
  return out;
}
// The same walk with the kept answers' queries asked at once first.
Walked walkFromKept(const Answers& toolkit, const std::vector<std::string>& kept, std::size_t maxDepth,
                    std::size_t* taken) {
  std::vector<KeptQuery> replies{ask(toolkit, "frame")};
  for (const std::string& k : kept) replies.push_back(ask(toolkit, k));
  const KeptVerdict v = checkKeptAnswers("frame", kept, replies, maxDepth);
  *taken = v.taken;
  Walked out;
  std::set<std::string> seen{"frame"};
  out.answers.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(v.taken));
  seen.insert(out.answers.begin(), out.answers.end());
  if (v.then == AfterKept::ended) out.ended = true;
  if (v.then == AfterKept::askOn)
    askInTurn(toolkit, out.answers.empty() ? "frame" : out.answers.back(), seen, out, maxDepth);
  return out;
}

// Whatever the last walk found and whatever the toolkit answers now, the walk that starts
// from the kept answers ends with the answers it would have asked for in turn, and takes
// a kept answer only where this walk's own query gave it.
TEST(BurstCheck, KeptAnswersGiveTheWalkThatAskingInTurnGives) {
  const Answers now{{"frame", "pane"}, {"pane", "box"}, {"box", "button"}, {"button", "label"}};
  const struct {
    const char* what;
    Answers toolkit;
    std::vector<std::string> kept;
    std::size_t maxDepth;
    std::size_t taken;
  } cases[] = {
      {"the same element again", now, {"pane", "box", "button", "label"}, 8, 4},
      {"a new button in the same box", now, {"pane", "box", "entry"}, 8, 2},
      {"a new element deeper than the kept leaf", now, {"pane", "box"}, 8, 2},
      {"another pane from the first level", now, {"sidebar", "list"}, 8, 0},
      {"nothing kept", now, {}, 8, 0},
      {"the kept leaf now has a child of its own",
       {{"frame", "pane"}, {"pane", "box"}, {"box", "button"}, {"button", "label"}, {"label", "icon"}},
       {"pane", "box", "button", "label"}, 8, 4},
      {"the point is now on the bare pane", {{"frame", "pane"}, {"pane", ""}}, {"pane", "box", "button"}, 8, 1},
      {"the toolkit answers an element already on the path",
       {{"frame", "pane"}, {"pane", "box"}, {"box", "pane"}}, {"pane", "box", "button"}, 8, 2},
      {"a kept answer repeated", {{"frame", "pane"}, {"pane", "pane"}}, {"pane", "pane"}, 8, 1},
      {"a failed call in the middle", {{"frame", "pane"}, {"pane", "!"}}, {"pane", "box", "button"}, 8, 1},
      {"a failed call below where the walk went elsewhere",
       {{"frame", "pane"}, {"pane", "list"}, {"box", "!"}}, {"pane", "box", "button"}, 8, 1},
      {"the first call fails", {{"frame", "!"}}, {"pane", "box"}, 8, 0},
      {"no deeper than the walk goes", now, {"pane", "box", "button", "label"}, 2, 2},
  };
  for (const auto& c : cases) {
    std::size_t taken = 0;
    EXPECT_EQ(walkFromKept(c.toolkit, c.kept, c.maxDepth, &taken), walkInTurn(c.toolkit, c.maxDepth)) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
  }
}

}  // namespace
}  // namespace rec
