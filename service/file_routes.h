#pragma once
#include "base/http_types.h"
#include <string_view>

namespace rec {

// "/": web/main.html of the working directory.
HttpReply index(const RouteRequest& request);
// "/<filename:path>": a regular file inside basePath + "web/"; 403 outside it, 404
// when missing or not a regular file.
HttpReply send_static(std::string_view basePath, const RouteRequest& request);

// Content type by file-name extension.
const char* mediaTypeFor(const std::string& fileName);

}  // namespace rec
