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

// ---- Generation: the commands of one document, before any JSON is made ----

struct Command {
  std::string command;
  std::string id;
  bool windowScope;
};

struct Generated {
  std::vector<Command> children;
  Command scope;
  std::string blockId;
  int getValues = 0;  // GetValue commands, so variables text1..textN
};

// The fields that generation reads, found in one pass over the record's keys: a long
// recording is cold in memory, and each search of an ordered map walks its keys again.
struct EntryFields {
  const Json* app = nullptr;
  const Json* element = nullptr;
  const Json* module = nullptr;
  const Json* text = nullptr;
};

EntryFields fieldsOf(const Json& entry) {
  using namespace std::string_view_literals;
  EntryFields f;
  if (!entry.is_object()) return f;
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const std::string_view key = it.key();
    if (key == "app"sv) f.app = &*it;
    else if (key == "element"sv) f.element = &*it;
    else if (key == "module"sv) f.module = &*it;
    else if (key == "text"sv) f.text = &*it;
  }
  return f;
}

// The entry's AppInfo, with the three values that tell windows apart.
struct Window {
  const Json* app = nullptr;
  const Json* handle = nullptr;
  const Json* title = nullptr;
  const Json* cls = nullptr;

  bool sameAs(const Window& other) const {
    return *handle == *other.handle && *title == *other.title && *cls == *other.cls;
  }
};

Window windowOf(const EntryFields& entry, std::size_t position) {
  using namespace std::string_view_literals;
  if (!entry.app || !entry.app->is_object()) fail(position, "has no app");
  Window w;
  w.app = entry.app;
  for (auto it = entry.app->begin(); it != entry.app->end(); ++it) {
    const std::string_view key = it.key();
    if (key == "handle_"sv) w.handle = &*it;
    else if (key == "title"sv) w.title = &*it;
    else if (key == "class"sv) w.cls = &*it;
  }
  if (!w.handle || !w.title || !w.cls) fail(position, "has an app without handle_, title and class");
  return w;
}

std::string windowScopeOf(const Window& window, std::string& scratch) {
  scratch.clear();
  appendJsonText(scratch, *window.app);
  return windowScopeCommand(quoteEscaped(scratch));
}

// The entry's text for SetValue and SelectItem, which cannot do without one.
std::string_view textOf(const EntryFields& entry, std::size_t position) {
  const Json* text = entry.text;
  if (!text) fail(position, "has no text");
  if (text->is_null()) fail(position, "has a null text");
  if (!text->is_string()) fail(position, "has a text that is not a string");
  return text->get_ref<const std::string&>();
}

enum class Action { click, setValue, getValue, selectItem, unknown };

Action actionOf(const EntryFields& entry) {
  if (!entry.module || !entry.module->is_object()) return Action::unknown;
  const auto kind = entry.module->find("module");
  if (kind == entry.module->end() || !kind->is_string()) return Action::unknown;
  const std::string& name = kind->get_ref<const std::string&>();
  if (name == "Click") return Action::click;
  if (name == "SetValue") return Action::setValue;
  if (name == "GetValue") return Action::getValue;
  if (name == "SelectItem") return Action::selectItem;
  return Action::unknown;
}

Generated generate(const std::vector<RecordPtr>& entries, Console& console) {
  if (entries.empty()) throw std::runtime_error("the recording is empty");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) fail(i, "is missing");
  }

  Generated out;
  out.children.reserve(entries.size() + 8);
  const Window first = windowOf(fieldsOf(*entries.front()), 0);
  Window last = first;

  std::string scratch;   // JSON text of the record being turned into a selector
  std::string selector;  // its selector text, reused from entry to entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryFields entry = fieldsOf(*entries[i]);
    if (!entry.element || entry.element->is_null()) fail(i, "has no element");
    scratch.clear();
    appendJsonText(scratch, *entry.element);
    selector.clear();
    appendQuoteEscaped(selector, scratch);
    console.line(selector);

    const Window window = windowOf(entry, i);
    if (!window.sameAs(last)) {
      last = window;
      std::string command = windowScopeOf(window, scratch);
      out.children.push_back({std::move(command), getNewId(), true});
    }

    std::string command;
    switch (actionOf(entry)) {
      case Action::click: command = clickCommand(selector); break;
      case Action::setValue: command = setValueCommand(selector, textOf(entry, i)); break;
      case Action::getValue:
        command = getValueCommand(selector, "text" + std::to_string(++out.getValues));
        break;
      case Action::selectItem: command = selectItemCommand(selector, textOf(entry, i)); break;
      case Action::unknown: fail(i, "has no known action");
    }
    out.children.push_back({std::move(command), getNewId(), false});
  }

  // Ids in the order of making: the children above, then the window scope, then the
  // block that holds the children.
  std::string scope = windowScopeOf(first, scratch);
  out.scope = {std::move(scope), getNewId(), true};
  out.blockId = getNewId();
  return out;
}

// ---- The document as a value tree ----

// Appends members without the ordered map's search for an existing key: every key of a
// command is new, and a document can hold tens of thousands of commands.
void put(Json& object, const char* key, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

Json commandTree(const char* father, Json command, int index, const char* group, Json children,
                 Json id, bool withExtraData) {
  Json cmd = Json::object();
  cmd.get_ref<Json::object_t&>().reserve(16);
  put(cmd, "father", father);
  put(cmd, "command", std::move(command));
  put(cmd, "option", "");
  put(cmd, "var", "");
  put(cmd, "index", index);
  put(cmd, "group", group);
  put(cmd, "execute", 2);
  put(cmd, "if", "");
  put(cmd, "children", std::move(children));
  put(cmd, "else", Json::array());
  put(cmd, "id", std::move(id));
  put(cmd, "mode_live", true);
  put(cmd, "getvar", "");
  if (withExtraData) put(cmd, "extra_data", nullptr);
  put(cmd, "screenshot", "");
  put(cmd, "img", "");
  return cmd;
}

// A window-scope command has no extra_data; action commands do.
Json moduleTree(Json command, Json id, bool windowScope) {
  return commandTree("module", std::move(command), 0, "scripts", Json::array(), std::move(id), !windowScope);
}

Json blockTree(Json children, Json id) {
  return commandTree("evaluateIf", "{app_connected}", 1, "logic", std::move(children), std::move(id), true);
}

Json variableTree(Json name) {
  Json var = Json::object();
  put(var, "name", std::move(name));
  put(var, "data", "");
  put(var, "type", "string");
  return var;
}

Json documentTree(Json scope, Json block, Json vars) {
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

std::string variableName(int n) { return n == 0 ? "app_connected" : "text" + std::to_string(n); }

// ---- The document as JSON text, without the tree ----

// The JSON text of each tree above, made once with marker strings in the places of the
// values and cut at the markers: the document's frame comes from the same builders and
// the same writer as the tree, and only the values are written per request.
constexpr const char* kMarkA = "\x01";
constexpr const char* kMarkB = "\x02";

struct Frame {
  std::vector<std::string> pieces;  // the text around the markers, in order

  explicit Frame(const Json& tree) {
    const std::string text = jsonText(tree);
    static const std::string a = jsonText(Json(kMarkA)), b = jsonText(Json(kMarkB));
    std::size_t start = 0;
    while (true) {
      const std::size_t atA = text.find(a, start), atB = text.find(b, start);
      const std::size_t at = std::min(atA, atB);
      if (at == std::string::npos) break;
      pieces.push_back(text.substr(start, at - start));
      start = at + a.size();
    }
    pieces.push_back(text.substr(start));
  }
};

struct Frames {
  Frame windowScope{moduleTree(kMarkA, kMarkB, true)};
  Frame action{moduleTree(kMarkA, kMarkB, false)};
  Frame block{blockTree(Json::array({kMarkA}), kMarkB)};  // children, then id
  Frame variable{variableTree(kMarkA)};
  Frame document{documentTree(kMarkA, kMarkB, Json::array({kMarkA}))};  // scope, block, vars
};

const Frames& frames() {
  static const Frames f;
  return f;
}

void appendString(std::string& out, std::string&& text) { appendJsonText(out, Json(std::move(text))); }

void appendCommand(std::string& out, Command&& cmd) {
  const Frame& f = cmd.windowScope ? frames().windowScope : frames().action;
  out.append(f.pieces[0]);
  appendString(out, std::move(cmd.command));
  out.append(f.pieces[1]);
  appendString(out, std::move(cmd.id));
  out.append(f.pieces[2]);
}

std::size_t estimatedTextSize(const Generated& g) {
  // Writing a command string again escapes its many quotes; half again is a safe guess.
  std::size_t size = 4096 + g.scope.command.size() * 2;
  for (const auto& cmd : g.children) size += 400 + cmd.command.size() * 3 / 2;
  return size + 64 * static_cast<std::size_t>(g.getValues);
}

}  // namespace

Json createCodeFrom(const std::vector<RecordPtr>& entries, Console& console) {
  Generated g = generate(entries, console);
  Json children = Json::array();
  children.get_ref<Json::array_t&>().reserve(g.children.size());
  for (auto& cmd : g.children) {
    children.push_back(moduleTree(std::move(cmd.command), std::move(cmd.id), cmd.windowScope));
  }
  Json vars = Json::array();
  for (int n = 0; n <= g.getValues; ++n) vars.push_back(variableTree(variableName(n)));
  return documentTree(moduleTree(std::move(g.scope.command), std::move(g.scope.id), true),
                      blockTree(std::move(children), std::move(g.blockId)), std::move(vars));
}

std::string createCodeText(const std::vector<RecordPtr>& entries, Console& console) {
  Generated g = generate(entries, console);
  const Frames& f = frames();
  std::string out;
  out.reserve(estimatedTextSize(g));

  out.append(f.document.pieces[0]);
  appendCommand(out, std::move(g.scope));
  out.append(f.document.pieces[1]);

  out.append(f.block.pieces[0]);
  for (std::size_t i = 0; i < g.children.size(); ++i) {
    if (i > 0) out.append(", ");
    appendCommand(out, std::move(g.children[i]));
  }
  out.append(f.block.pieces[1]);
  appendString(out, std::move(g.blockId));
  out.append(f.block.pieces[2]);

  out.append(f.document.pieces[2]);
  for (int n = 0; n <= g.getValues; ++n) {
    if (n > 0) out.append(", ");
    out.append(f.variable.pieces[0]);
    appendString(out, variableName(n));
    out.append(f.variable.pieces[1]);
  }
  out.append(f.document.pieces[3]);
  return out;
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
  std::vector<RecordPtr> entries;
  {
    StateGuard guard(app.state.lock);
    entries = app.state.clicks;
  }
  return HttpReply::json(createCodeText(entries, app.console));
}

}  // namespace rec
