#pragma once
#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

HttpReply get_clicks(AppContext& app, const RouteRequest& request);
HttpReply trash(AppContext& app, const RouteRequest& request);
HttpReply removeEvent(AppContext& app, const RouteRequest& request);
HttpReply changeText(AppContext& app, const RouteRequest& request);
HttpReply itemName(AppContext& app, const RouteRequest& request);
HttpReply setAvailable(AppContext& app, const RouteRequest& request);
// Moves the entry at `position` (with `group` 1, every entry of its capture, in their
// order) so that it stands at `to`; the empty reply.
HttpReply moveEvent(AppContext& app, const RouteRequest& request);
// {"done": true|false, "revision": N}: whether an edit was undone (redone).
HttpReply undo(AppContext& app, const RouteRequest& request);
HttpReply redo(AppContext& app, const RouteRequest& request);

}  // namespace rec
