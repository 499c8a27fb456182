#pragma once
// The check of a walk down that the toolkit's point query made alone, one query a level,
// and whose answers one burst then read: how far the checked descent agrees with it.
#include <cstddef>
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

}  // namespace rec
