#pragma once
#include "service/http_types.h"
#include "service/recorder_state.h"

namespace rec {

// "/": web/main.html of the working directory.
HttpReply index(const RecorderState& state, const RouteRequest& request);
// "/<filename:path>": a regular file inside base_path + "web/"; 403 outside it, 404
// when missing or not a regular file.
HttpReply send_static(const RecorderState& state, const RouteRequest& request);

// Content type by file-name extension.
const char* mediaTypeFor(const std::string& fileName);

}  // namespace rec
