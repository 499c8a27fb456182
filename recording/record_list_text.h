#pragma once
#include <string_view>
#include <vector>

#include "state/recorder_state.h"

namespace rec {

// The JSON text of a recorded list (the entries' own texts between the brackets) as
// pieces that point into the entries and static separators, for a reply that writes them
// as they stand (with thumbnails the list can run to hundreds of megabytes): valid while
// the entries live.
std::vector<std::string_view> recordListPieces(const std::vector<RecordPtr>& entries);

}  // namespace rec
