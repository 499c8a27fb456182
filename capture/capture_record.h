#pragma once
#include <cstdint>
#include <string>

#include "base/json_text.h"

namespace rec {

// Builders for the capture record and its sub-records, keys in their fixed order.
// The capture and the tests make every record through these.

Json makeControlInfo(const std::string& ctrlid, const std::string& cls, const std::string& handle,
                     const std::string& name, const std::string& rec, const std::string& capture);

Json makeAppInfo(const std::string& win, const std::string& title, const std::string& app,
                 const std::string& path, const std::string& cls, std::int64_t handle_);

// The file name of an executable path: the part after its last backslash (or slash, for
// the Linux backend's paths), or all of it.
std::string executableName(const std::string& path);

Json makeParentEntry(const std::string& ctrlid, const std::string& cls, const std::string& handle,
                     const std::string& title, const std::string& rec, const std::string& ctrltype);

// `children` is the next node down, or the empty string at the captured element.
Json makeSelectorNode(const std::string& name, const std::string& cls,
                      const std::string& controlTypeName, std::int64_t depth, Json children);

// module is "Click", "SetValue", "GetValue" or "SelectItem".
Json makeActionTag(const std::string& module);

// status "ready", module null, text "".
Json makeCaptureRecord(Json control, Json app, Json parent, Json position, std::string id,
                       Json element);

Json makePosition(int x, int y);

}  // namespace rec
