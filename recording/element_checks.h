#pragma once
#include "service/app_context.h"
#include "service/http_types.h"

namespace rec {

HttpReply markObject(AppContext& app, const RouteRequest& request);
HttpReply checkObject(AppContext& app, const RouteRequest& request);

}  // namespace rec
