#pragma once
// The check of a walk down that the toolkit's point query made alone, one query a level,
// and whose answers one burst then read: how far the checked descent agrees with it.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/linux/element_descent.h"

namespace rec {

// One answer of the point query, as the burst read it.
struct AnswerCheck {
  ElementPlace place;          // as the checked descent places an answer (screen coordinates)
  bool extentsRead = true;     // false: the extents call failed (an error, or no component)
  bool parentMatches = true;   // its parent is the element above it, or the toolkit answers
                               // with direct children
  WindowOrigin shift;          // lostOffset against the element above it
  bool mayBePaintedOver = false;  // a later sibling may be painted over it at the point
};

struct BurstVerdict {
  std::size_t accepted = 0;     // answers the checked descent takes as they are
  // The checked descent goes on from the last accepted element; when true it takes the
  // point query's answer there as already refused (none, repeated or not holding the
  // point) and goes straight to the children's extents.
  bool answerRefused = false;
};

// `endedWithoutAnswer`: after the last answer the point query answered none or an element
// already on the path (not an error, which the checked descent must see for itself).
[[nodiscard]] BurstVerdict checkAnswers(const std::vector<AnswerCheck>& answers, bool endedWithoutAnswer,
                                        int x, int y);

// The point queries of a walk asked all at once at the answers of the last walk from the
// same start (`kept`, by identity: bus name and path), before any answer is known: query i
// was asked at kept[i - 1] (query 0 at the start). The walk asks its queries in turn, each
// at the answer before, so a kept answer stands for the answer there as long as every
// query above it was answered with it; from the first that was not, the walk asks in turn
// as it always does. Nothing kept is trusted but what this walk's own queries answered.
struct KeptQuery {
  bool ok = false;       // false: the call failed
  std::string identity;  // of the answer; empty: no element there
};
enum class AfterKept {
  askOn,   // ask in turn from the last answer taken (an answer that is no kept one
           // must be had as an object, which only libatspi's own query gives)
  ended,   // the query answered none or an element already on the path
  failed,  // the query failed: the walk stops asking, as when its own query fails
};
struct KeptVerdict {
  std::size_t taken = 0;  // kept answers that stand, from the first
  AfterKept then = AfterKept::askOn;
};
// `start`: the identity of the walk's start; `maxDepth`: the most answers a walk takes.
[[nodiscard]] KeptVerdict checkKeptAnswers(const std::string& start, const std::vector<std::string>& kept,
                                           const std::vector<KeptQuery>& replies, std::size_t maxDepth);

}  // namespace rec
