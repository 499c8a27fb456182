#pragma once
#include "state/app_context.h"
#include "base/http_types.h"

namespace rec {

HttpReply markObject(AppContext& app, const RouteRequest& request);
HttpReply checkObject(AppContext& app, const RouteRequest& request);

}  // namespace rec
