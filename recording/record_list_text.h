#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "state/recorder_state.h"

namespace rec {

// The JSON text of a recorded list: the entries' own texts between the brackets,
// written into one buffer of exactly the list's size (with thumbnails the list can run
// to hundreds of megabytes).
std::string recordListText(const std::vector<RecordPtr>& entries);
// The same text as pieces that point into the entries (and static separators), for a
// reply that writes them as they stand: valid while the entries live.
std::vector<std::string_view> recordListPieces(const std::vector<RecordPtr>& entries);
std::size_t recordListSize(const std::vector<RecordPtr>& entries);

}  // namespace rec
