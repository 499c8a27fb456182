#pragma once
#include <string>
#include <vector>

#include "state/recorder_state.h"

namespace rec {

// The JSON text of a recorded list, written into one buffer reserved up front: with
// Base64 thumbnails the list can run to many megabytes.
std::string recordListText(const std::vector<RecordPtr>& entries);

}  // namespace rec
