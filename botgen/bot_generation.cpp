#include "botgen/bot_generation.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "botgen/command_strings.h"
#include "capture/uuid.h"

namespace rec {
namespace {

[[noreturn]] void fail(std::size_t position, std::string_view what) {
  throw std::runtime_error("entry " + std::to_string(position) + " " + std::string(what));
}

// Appends members without the ordered map's search for an existing key: every key of a
// command is new, and a document can hold tens of thousands of commands.
void put(Json& object, const char* key, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

Json command(const char* father, std::string commandText, int index, const char* group,
             Json children, bool withExtraData) {
  Json cmd = Json::object();
  cmd.get_ref<Json::object_t&>().reserve(16);
  put(cmd, "father", father);
  put(cmd, "command", std::move(commandText));
  put(cmd, "option", "");
  put(cmd, "var", "");
  put(cmd, "index", index);
  put(cmd, "group", group);
  put(cmd, "execute", 2);
  put(cmd, "if", "");
  put(cmd, "children", std::move(children));
  put(cmd, "else", Json::array());
  put(cmd, "id", getNewId());
  put(cmd, "mode_live", true);
  put(cmd, "getvar", "");
  if (withExtraData) put(cmd, "extra_data", nullptr);
  put(cmd, "screenshot", "");
  put(cmd, "img", "");
  return cmd;
}

Json windowScope(std::string commandText) {
  return command("module", std::move(commandText), 0, "scripts", Json::array(), false);
}

Json action(std::string commandText) {
  return command("module", std::move(commandText), 0, "scripts", Json::array(), true);
}

Json variable(std::string name) {
  Json var = Json::object();
  put(var, "name", std::move(name));
  put(var, "data", "");
  put(var, "type", "string");
  return var;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The entry's AppInfo, with the three values that tell windows apart.
struct Window {
  const Json* app;
  const Json* handle;
  const Json* title;
  const Json* cls;

  bool sameAs(const Window& other) const {
    return *handle == *other.handle && *title == *other.title && *cls == *other.cls;
  }
};

Window windowOf(const Json& entry, std::size_t position) {
  const Json* app = member(entry, "app");
  if (!app || !app->is_object()) fail(position, "has no app");
  Window w{app, member(*app, "handle_"), member(*app, "title"), member(*app, "class")};
  if (!w.handle || !w.title || !w.cls) fail(position, "has an app without handle_, title and class");
  return w;
}

std::string windowScopeOf(const Window& window, std::string& scratch) {
  scratch.clear();
  appendJsonText(scratch, *window.app);
  return windowScopeCommand(quoteEscaped(scratch));
}

// The entry's text for SetValue and SelectItem, which cannot do without one.
std::string_view textOf(const Json& entry, std::size_t position) {
  const Json* text = member(entry, "text");
  if (!text) fail(position, "has no text");
  if (text->is_null()) fail(position, "has a null text");
  if (!text->is_string()) fail(position, "has a text that is not a string");
  return text->get_ref<const std::string&>();
}

std::size_t commandTextSize(const Json& commands) {
  std::size_t size = 0;
  for (const auto& cmd : commands) {
    size += 512 + cmd["command"].get_ref<const std::string&>().size() * 5 / 4;
    size += commandTextSize(cmd["children"]);
  }
  return size;
}

}  // namespace

Json createCodeFrom(const std::vector<RecordPtr>& entries, Console& console) {
  if (entries.empty()) throw std::runtime_error("the recording is empty");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) fail(i, "is missing");
  }

  const Window first = windowOf(*entries.front(), 0);
  Json vars = Json::array();
  vars.push_back(variable("app_connected"));
  int counter = 0;
  Json children = Json::array();
  Window last = first;

  std::string scratch;   // JSON text of the record being turned into a selector
  std::string selector;  // its selector text, reused from entry to entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Json& entry = *entries[i];
    const Json* element = member(entry, "element");
    if (!element || element->is_null()) fail(i, "has no element");
    scratch.clear();
    appendJsonText(scratch, *element);
    selector.clear();
    appendQuoteEscaped(selector, scratch);
    console.line(selector);

    const Window window = windowOf(entry, i);
    if (!window.sameAs(last)) {
      last = window;
      children.push_back(windowScope(windowScopeOf(window, scratch)));
    }

    const Json* tag = member(entry, "module");
    const Json* kind = tag ? member(*tag, "module") : nullptr;
    const std::string_view name =
        kind && kind->is_string() ? std::string_view(kind->get_ref<const std::string&>()) : "";
    if (name == "Click") {
      children.push_back(action(clickCommand(selector)));
    } else if (name == "SetValue") {
      children.push_back(action(setValueCommand(selector, textOf(entry, i))));
    } else if (name == "GetValue") {
      std::string result = "text" + std::to_string(++counter);
      children.push_back(action(getValueCommand(selector, result)));
      vars.push_back(variable(std::move(result)));
    } else if (name == "SelectItem") {
      children.push_back(action(selectItemCommand(selector, textOf(entry, i))));
    } else {
      fail(i, "has no known action");
    }
  }

  // Ids in document order of making: the children above, then the window scope, then
  // the block that holds the children.
  Json scope = windowScope(windowScopeOf(first, scratch));
  Json block = command("evaluateIf", "{app_connected}", 1, "logic", std::move(children), true);

  Json profile = Json::object();
  put(profile, "name", "app_connect");
  put(profile, "description", "");
  Json commands = Json::array();
  commands.push_back(std::move(scope));
  commands.push_back(std::move(block));
  Json project = Json::object();
  put(project, "profile", std::move(profile));
  put(project, "commands", std::move(commands));
  put(project, "vars", std::move(vars));
  Json document = Json::object();
  put(document, "project", std::move(project));
  return document;
}

Json createCode(AppContext& app) {
  std::vector<RecordPtr> entries;
  {
    StateGuard guard(app.state.lock);
    entries = app.state.clicks;
  }
  return createCodeFrom(entries, app.console);
}

HttpReply get_mouse_click(AppContext& app, const RouteRequest&) {
  const Json document = createCode(app);
  std::string text;
  text.reserve(commandTextSize(document["project"]["commands"]));
  appendJsonText(text, document);
  return HttpReply::json(std::move(text));
}

}  // namespace rec
