#pragma once
#include <string>
#include <vector>

#include "base/http_types.h"
#include "state/app_context.h"

namespace rec {

// The bot project's JSON text from a copy of the recorded list, written as the entries
// are walked (no value tree in between); each element's selector text goes to the
// console. Throws std::runtime_error (empty recording, null text, missing field,
// unknown action) before anything is sent.
std::string createCode(AppContext& app);
// The same over a list already copied.
std::string createCode(const std::vector<RecordPtr>& entries, Console& console);

// /getBot
HttpReply get_mouse_click(AppContext& app, const RouteRequest& request);

}  // namespace rec
