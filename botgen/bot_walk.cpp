#include "botgen/bot_walk.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/uuid.h"
#include "botgen/command_strings.h"

namespace rec {
namespace {

[[noreturn]] void fail(std::size_t position, std::string_view what) {
  throw std::runtime_error("entry " + std::to_string(position) + " " + std::string(what));
}

// ---- Reading the entries ----

// The fields that generation reads, as the JSON text of their values in the entry's
// text: the selectors are that text, so nothing is written again.
struct EntryFields {
  std::optional<std::string_view> app, element, module, text;
};

EntryFields fieldsOf(const RecordedEntry& entry) {
  EntryFields f;
  if (!entry.isObject()) return f;
  f.app = entry.member("app");
  f.element = entry.member("element");
  f.module = entry.member("module");
  f.text = entry.member("text");
  return f;
}

// The entry's AppInfo, with the three values that tell windows apart. Two AppInfos of
// one text are one window, so the values are parsed only where the text changes.
struct Window {
  std::string_view app;
  Json handle, title, cls;

  bool sameAs(const Window& other) const {
    return app == other.app || (handle == other.handle && title == other.title && cls == other.cls);
  }
};

std::string_view appOf(const EntryFields& entry, std::size_t position) {
  if (!entry.app || entry.app->empty() || entry.app->front() != '{') fail(position, "has no app");
  return *entry.app;
}

Window windowOf(std::string_view app, std::size_t position) {
  Window w;
  w.app = app;
  const Json info = Json::parse(app);
  const auto handle = info.find("handle_"), title = info.find("title"), cls = info.find("class");
  if (handle == info.end() || title == info.end() || cls == info.end()) {
    fail(position, "has an app without handle_, title and class");
  }
  w.handle = *handle;
  w.title = *title;
  w.cls = *cls;
  return w;
}

// The entry's text for SetValue and SelectItem, which cannot do without one.
std::string_view textOf(const EntryFields& entry, std::size_t position, std::string& value) {
  if (!entry.text) fail(position, "has no text");
  if (*entry.text == "null") fail(position, "has a null text");
  if (entry.text->empty() || entry.text->front() != '"') fail(position, "has a text that is not a string");
  value = Json::parse(*entry.text).get<std::string>();
  return value;
}

constexpr std::size_t kNoAction = kKinds;

// The action of an entry's tag; the four tags that presses write are known by their text.
std::size_t actionOf(const EntryFields& entry) {
  static const std::array<std::string, kKinds> known = [] {
    std::array<std::string, kKinds> texts;
    for (const auto& [kind, name] : {std::pair{kClick, "Click"}, std::pair{kSetValue, "SetValue"},
                                     std::pair{kGetValue, "GetValue"}, std::pair{kSelectItem, "SelectItem"}}) {
      Json tag = Json::object();
      tag["module"] = name;
      tag["module_name"] = "WindowsControl";
      texts[kind] = jsonText(tag);
    }
    return texts;
  }();
  if (!entry.module || entry.module->empty() || entry.module->front() != '{') return kNoAction;
  for (std::size_t kind = kClick; kind < kKinds; ++kind) {
    if (*entry.module == known[kind]) return kind;
  }
  const Json module = Json::parse(*entry.module);
  const auto kind = module.find("module");
  if (kind == module.end() || !kind->is_string()) return kNoAction;
  const std::string& name = kind->get_ref<const std::string&>();
  if (name == "Click") return kClick;
  if (name == "SetValue") return kSetValue;
  if (name == "GetValue") return kGetValue;
  if (name == "SelectItem") return kSelectItem;
  return kNoAction;
}

// Console lines gathered and handed over many at a time: a line per call would cost a
// write and a flush per entry. The bytes on standard output are the same.
class LineBatch {
 public:
  explicit LineBatch(Console& console) : console_(console) { text_.reserve(kFlushAt + 4096); }

  // Adds the selector text of a record's JSON text as a line, and puts its JSON string
  // content in `content`; the view of the line stays valid until the next add.
  std::string_view add(std::string_view jsonText, std::string& content) {
    if (text_.size() >= kFlushAt) flush();
    if (!text_.empty()) text_.push_back('\n');
    const std::size_t start = text_.size();
    content.clear();
    appendSelectorTexts(jsonText, text_, content);
    return std::string_view(text_).substr(start);
  }

  void flush() {
    if (text_.empty()) return;
    console_.line(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 64 * 1024;
  Console& console_;
  std::string text_;
};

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

}  // namespace

void walkRecording(const std::vector<RecordPtr>& entries, Console& console, CommandSink& sink) {
  if (entries.empty()) throw std::runtime_error("the recording is empty");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) fail(i, "is missing");
  }

  const Window first = windowOf(appOf(fieldsOf(*entries.front()), 0), 0);
  std::string appSelector, appContent;  // a window's AppInfo as a selector
  std::string content;                  // the entry's element as a selector's content
  std::string value;                    // the entry's text, parsed
  const auto appSelectorOf = [&](const Window& window) {
    appSelector.clear();
    appContent.clear();
    appendSelectorTexts(window.app, appSelector, appContent);
    return Selector{appSelector, appContent};
  };
  sink.begin(appSelectorOf(first), entries.size());

  Window last = first;
  LineBatch lines(console);
  int getValues = 0;
  std::string variable;
  try {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const EntryFields entry = fieldsOf(*entries[i]);
      if (!entry.element || *entry.element == "null") fail(i, "has no element");
      const Selector selector{lines.add(*entry.element, content), content};

      const std::string_view app = appOf(entry, i);
      if (app != last.app) {
        Window window = windowOf(app, i);
        const bool moved = !window.sameAs(last);
        last = std::move(window);
        if (moved) sink.command(kWindowScope, appSelectorOf(last), {}, getNewId());
      }

      const std::size_t kind = actionOf(entry);
      switch (kind) {
        case kClick: sink.command(kClick, selector, {}, getNewId()); break;
        case kSetValue:
        case kSelectItem: {
          const std::string_view text = textOf(entry, i, value);
          sink.command(kind, selector, text, getNewId());
          break;
        }
        case kGetValue:
          variable = "text" + std::to_string(++getValues);
          sink.command(kGetValue, selector, variable, getNewId());
          break;
        default: fail(i, "has no known action");
      }
    }
  } catch (...) {
    lines.flush();  // the lines up to the failure stay written
    throw;
  }
  lines.flush();

  // Ids in the order of making: the children above, then the window scope, then the
  // block that holds the children.
  std::string scopeId = getNewId();
  std::string blockId = getNewId();
  sink.end(std::move(scopeId), std::move(blockId), getValues);
}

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

std::string commandString(std::size_t kind, std::string_view selector, std::string_view value) {
  switch (kind) {
    case kWindowScope: return windowScopeCommand(selector);
    case kClick: return clickCommand(selector);
    case kSetValue: return setValueCommand(selector, value);
    case kGetValue: return getValueCommand(selector, value);
    default: return selectItemCommand(selector, value);
  }
}

}  // namespace rec
