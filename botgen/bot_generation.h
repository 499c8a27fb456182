#pragma once
#include <string>
#include <vector>

#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

// Builds the bot project from a copy of the recorded list. Throws std::runtime_error
// (empty recording, null text, missing field, unknown action) before anything is sent.
Json createCode(AppContext& app);
// The generation itself, over a list already copied; writes each selector text to console.
Json createCodeFrom(const std::vector<RecordPtr>& entries, Console& console);
// The same generation written straight to the document's JSON text, byte for byte
// jsonText(createCodeFrom(...)), without the value tree in between (the /getBot body).
std::string createCodeText(const std::vector<RecordPtr>& entries, Console& console);

// /getBot
HttpReply get_mouse_click(AppContext& app, const RouteRequest& request);

}  // namespace rec
