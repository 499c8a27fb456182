#pragma once
#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

// Keeps status_/element_control in step with the element under the pointer. Only a
// failure of the pointer query leaves it; every other failure is caught here.
void getElementData(AppContext& app);

// /getAppByMouse
HttpReply get_app_by_mouse(AppContext& app, const RouteRequest& request);

// /setLiveFrame (`on` 1 or 0): whether /getAppByMouse frames the element it captures on
// the screen; 0 takes the frame off at once.
HttpReply setLiveFrame(AppContext& app, const RouteRequest& request);

}  // namespace rec
