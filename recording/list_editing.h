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

}  // namespace rec
