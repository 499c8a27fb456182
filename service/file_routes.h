#pragma once
#include "base/http_types.h"
#include <string>
#include <string_view>

namespace rec {

// "/": web/main.html of the working directory.
HttpReply index(const RouteRequest& request);
// "/<filename:path>": a regular file inside webFolder (findWebFolder's answer); 403
// outside it, 404 when missing or not a regular file, and for every file when webFolder
// is empty.
HttpReply send_static(std::string_view webFolder, const RouteRequest& request);

// The folder of the page's other files, looked for from programDir (ending in a
// separator): web/ beside the program, then the installed share folder beside it,
// ../share/<shareName>/web/, so that an unpacked package works where it lies. The
// canonical path ending in '/', or "" when neither is a folder.
std::string findWebFolder(const std::string& programDir, std::string_view shareName);

// Content type by file-name extension.
const char* mediaTypeFor(const std::string& fileName);

}  // namespace rec
