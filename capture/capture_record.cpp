#include "capture/capture_record.h"

#include <utility>

namespace rec {

Json makeControlInfo(const std::string& ctrlid, const std::string& cls, const std::string& handle,
                     const std::string& name, const std::string& rec, const std::string& capture) {
  Json info = Json::object();
  info["ctrlid"] = ctrlid;
  info["cls"] = cls;
  info["handle"] = handle;
  info["name"] = name;
  info["rec"] = rec;
  info["capture"] = capture;
  return info;
}

Json makeAppInfo(const std::string& win, const std::string& title, const std::string& app,
                 const std::string& path, const std::string& cls, std::int64_t handle_) {
  Json info = Json::object();
  info["win"] = win;
  info["title"] = title;
  info["app"] = app;
  info["path"] = path;
  info["class"] = cls;
  info["handle_"] = handle_;
  return info;
}

std::string executableName(const std::string& path) {
  // Windows paths end in a backslash-separated name, the Linux backend's in a slash one.
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Json makeParentEntry(const std::string& ctrlid, const std::string& cls, const std::string& handle,
                     const std::string& title, const std::string& rec, const std::string& ctrltype) {
  Json entry = Json::object();
  entry["ctrlid"] = ctrlid;
  entry["cls"] = cls;
  entry["handle"] = handle;
  entry["title"] = title;
  entry["rec"] = rec;
  entry["act"] = true;
  entry["ctrltype"] = ctrltype;
  return entry;
}

Json makeSelectorNode(const std::string& name, const std::string& cls,
                      const std::string& controlTypeName, std::int64_t depth, Json children) {
  Json node = Json::object();
  node["name"] = name;
  node["cls"] = cls;
  node["controlTypeName"] = controlTypeName;
  node["depth"] = depth;
  node["children"] = std::move(children);
  return node;
}

Json makeActionTag(const std::string& module) {
  Json tag = Json::object();
  tag["module"] = module;
  tag["module_name"] = "WindowsControl";
  return tag;
}

Json makeCaptureRecord(Json control, Json app, Json parent, Json position, std::string id,
                       Json element) {
  // A default-made Json is null; the layout wants empty sub-records there instead.
  if (control.is_null()) control = Json::object();
  if (app.is_null()) app = Json::object();
  if (parent.is_null()) parent = Json::array();
  if (position.is_null()) position = Json::object();
  Json record = Json::object();
  record["control"] = std::move(control);
  record["app"] = std::move(app);
  record["parent"] = std::move(parent);
  record["status"] = "ready";
  record["position"] = std::move(position);
  record["module"] = nullptr;
  record["id"] = std::move(id);
  record["element"] = std::move(element);
  record["text"] = "";
  return record;
}

Json makePosition(int x, int y) {
  Json pos = Json::object();
  pos["x"] = x;
  pos["y"] = y;
  return pos;
}

}  // namespace rec
