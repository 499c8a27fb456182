#include "botgen/bot_walk.h"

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

// The entry's text for SetValue and SelectItem, which cannot do without one.
std::string_view textOf(const EntryFields& entry, std::size_t position) {
  const Json* text = entry.text;
  if (!text) fail(position, "has no text");
  if (text->is_null()) fail(position, "has a null text");
  if (!text->is_string()) fail(position, "has a text that is not a string");
  return text->get_ref<const std::string&>();
}

constexpr std::size_t kNoAction = kKinds;

std::size_t actionOf(const EntryFields& entry) {
  if (!entry.module || !entry.module->is_object()) return kNoAction;
  const auto kind = entry.module->find("module");
  if (kind == entry.module->end() || !kind->is_string()) return kNoAction;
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

  const Window first = windowOf(fieldsOf(*entries.front()), 0);
  std::string scratch;                  // JSON text of the record being turned into a selector
  std::string appSelector, appContent;  // a window's AppInfo as a selector
  std::string content;                  // the entry's element as a selector's content
  const auto appSelectorOf = [&](const Window& window) {
    scratch.clear();
    appendJsonText(scratch, *window.app);
    appSelector.clear();
    appContent.clear();
    appendSelectorTexts(scratch, appSelector, appContent);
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
      if (!entry.element || entry.element->is_null()) fail(i, "has no element");
      scratch.clear();
      appendJsonText(scratch, *entry.element);
      const Selector selector{lines.add(scratch, content), content};

      const Window window = windowOf(entry, i);
      if (!window.sameAs(last)) {
        last = window;
        sink.command(kWindowScope, appSelectorOf(window), {}, getNewId());
      }

      const std::size_t kind = actionOf(entry);
      switch (kind) {
        case kClick: sink.command(kClick, selector, {}, getNewId()); break;
        case kSetValue:
        case kSelectItem: {
          const std::string_view text = textOf(entry, i);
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
