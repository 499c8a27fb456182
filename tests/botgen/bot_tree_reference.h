#pragma once
#include <vector>

#include "state/app_context.h"

namespace rec::test {

// The bot project as a value tree, from the same walk over the entries as createCode
// but with every part built by the tree builders and written by the JSON writer: the
// reference that the directly written text must match byte for byte.
Json referenceBotProject(const std::vector<RecordPtr>& entries, Console& console);

}  // namespace rec::test
