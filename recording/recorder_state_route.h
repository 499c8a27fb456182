#pragma once
#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

// /getState: which modes are armed, whether a set-text prompt is open, how many entries
// there are and the list's revision, read in one holding so that the page never has to
// guess them; then how many entries came back from the journal at start and whether the
// journal keeps up with the list.
HttpReply getState(AppContext& app, const RouteRequest& request);

}  // namespace rec
