#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "state/recorder_state.h"

namespace rec {

// The JSON text of a recorded list: the entries' own texts between the brackets,
// written into one buffer of exactly the list's size (with thumbnails the list can run
// to hundreds of megabytes).
std::string recordListText(const std::vector<RecordPtr>& entries);
std::size_t recordListSize(const std::vector<RecordPtr>& entries);

}  // namespace rec
