#include "botgen/bot_generation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "botgen/command_strings.h"
#include "base/uuid.h"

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

// The kinds of command string; the numbers index the tables below.
enum Kind : std::size_t { kWindowScope, kClick, kSetValue, kGetValue, kSelectItem, kKinds };

// Where a command string's pieces go: head + selector + middle + value + end.
struct Shape {
  std::string_view head, middle, end;
  bool quoteEscapeValue;
};

constexpr std::array<Shape, kKinds> kShapes = {{
    {piece::kWindowScopeHead, piece::kWindowScopeTail, {}, false},
    {piece::kClickHead, piece::kEnd, {}, false},
    {piece::kSetValueHead, piece::kTextMiddle, piece::kEnd, true},
    {piece::kGetValueHead, piece::kResultMiddle, piece::kEnd, false},
    {piece::kSelectItemHead, piece::kItemMiddle, piece::kEnd, true},
}};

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

// A selector text, and what stands for it inside the JSON string of a command string.
struct Selector {
  std::string_view text, content;
};

// The walk over the entries, the same for the value tree and the text. The sink gets
// the commands in the order of making, each with the Id made for it:
//   begin(top window scope's selector, entries), command(kind, selector, value, id)...,
//   end(top window scope's id, block's id, number of GetValue commands).
template <typename Sink>
void generate(const std::vector<RecordPtr>& entries, Console& console, Sink& sink) {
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

std::string commandString(std::size_t kind, std::string_view selector, std::string_view value) {
  switch (kind) {
    case kWindowScope: return windowScopeCommand(selector);
    case kClick: return clickCommand(selector);
    case kSetValue: return setValueCommand(selector, value);
    case kGetValue: return getValueCommand(selector, value);
    default: return selectItemCommand(selector, value);
  }
}

struct TreeSink {
  std::string scope;  // the top window scope's command string
  Json children = Json::array();
  Json document;

  void begin(Selector scopeSelector, std::size_t count) {
    scope = windowScopeCommand(scopeSelector.text);
    children.get_ref<Json::array_t&>().reserve(count + 8);
  }
  void command(std::size_t kind, Selector selector, std::string_view value, std::string id) {
    children.push_back(moduleTree(commandString(kind, selector.text, value), std::move(id), kind == kWindowScope));
  }
  void end(std::string scopeId, std::string blockId, int getValues) {
    Json vars = Json::array();
    for (int n = 0; n <= getValues; ++n) vars.push_back(variableTree(variableName(n)));
    document = documentTree(moduleTree(std::move(scope), std::move(scopeId), true),
                            blockTree(std::move(children), std::move(blockId)), std::move(vars));
  }
};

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

std::string stringContent(std::string_view text) {
  std::string out;
  appendJsonStringContent(out, text);
  return out;
}

// A command as JSON text is open + its command string's content + close + its Id's
// content + closeId. The writer escapes a string character by character, and the fixed
// pieces are ASCII, so no character spans two pieces: the fixed pieces of the command
// strings are escaped here once, and the inserted values each on their own.
struct CommandText {
  std::string open;    // frame up to the command string, and its escaped head
  std::string middle;  // the escaped middle piece
  std::string close;   // the escaped end, and the frame up to the Id
  std::string closeId;

  CommandText(const Frame& f, const Shape& shape)
      : open(f.pieces[0] + '"' + stringContent(shape.head)),
        middle(stringContent(shape.middle)),
        close(stringContent(shape.end) + '"' + f.pieces[1] + '"'),
        closeId('"' + f.pieces[2]) {}
};

struct Texts {
  Frame windowScope{moduleTree(kMarkA, kMarkB, true)};
  Frame action{moduleTree(kMarkA, kMarkB, false)};
  Frame block{blockTree(Json::array({kMarkA}), kMarkB)};  // children, then id
  Frame variable{variableTree(kMarkA)};
  Frame document{documentTree(kMarkA, kMarkB, Json::array({kMarkA}))};  // scope, block, vars
  std::array<CommandText, kKinds> commands{
      CommandText(windowScope, kShapes[kWindowScope]), CommandText(action, kShapes[kClick]),
      CommandText(action, kShapes[kSetValue]), CommandText(action, kShapes[kGetValue]),
      CommandText(action, kShapes[kSelectItem])};
};

const Texts& texts() {
  static const Texts t;
  return t;
}

constexpr std::string_view kIdStandIn = "00000000-0000-0000-0000-000000000000";

struct TextSink {
  const Texts& t = texts();
  std::string out;
  std::string value;          // a quote-escaped text
  std::size_t scopeIdAt = 0;  // where the top window scope's Id goes
  std::size_t count = 0;
  bool firstChild = true;

  void write(std::size_t kind, Selector selector, std::string_view rawValue, std::string_view id) {
    const CommandText& c = t.commands[kind];
    out.append(c.open);
    out.append(selector.content);
    out.append(c.middle);
    if (kShapes[kind].quoteEscapeValue) {
      value.clear();
      appendQuoteEscaped(value, rawValue);
      appendJsonStringContent(out, value);
    } else {
      appendJsonStringContent(out, rawValue);
    }
    out.append(c.close);
    appendJsonStringContent(out, id);
    out.append(c.closeId);
  }

  void begin(Selector scopeSelector, std::size_t entries) {
    count = entries;
    out.append(t.document.pieces[0]);
    // Its Id is made after the children: a stand-in of an Id's length holds its place.
    write(kWindowScope, scopeSelector, {}, kIdStandIn);
    scopeIdAt = out.size() - t.commands[kWindowScope].closeId.size() - kIdStandIn.size();
    out.append(t.document.pieces[1]);
    out.append(t.block.pieces[0]);
  }

  void command(std::size_t kind, Selector selector, std::string_view rawValue, const std::string& id) {
    if (firstChild) {
      // Reserved once from the first child's selector, with half again to spare; the
      // frame around a command takes about 400 characters.
      out.reserve(out.size() + count * (selector.content.size() * 3 / 2 + 512) + 65536);
      firstChild = false;
    } else {
      out.append(", ");
    }
    write(kind, selector, rawValue, id);
  }

  void end(std::string scopeId, std::string blockId, int getValues) {
    const std::string id = stringContent(scopeId);
    if (id.size() == kIdStandIn.size()) {
      std::memcpy(out.data() + scopeIdAt, id.data(), id.size());
    } else {
      out.replace(scopeIdAt, kIdStandIn.size(), id);
    }
    out.append(t.block.pieces[1]);
    out.push_back('"');
    appendJsonStringContent(out, blockId);
    out.push_back('"');
    out.append(t.block.pieces[2]);

    out.append(t.document.pieces[2]);
    for (int n = 0; n <= getValues; ++n) {
      if (n > 0) out.append(", ");
      out.append(t.variable.pieces[0]);
      out.push_back('"');
      appendJsonStringContent(out, variableName(n));
      out.push_back('"');
      out.append(t.variable.pieces[1]);
    }
    out.append(t.document.pieces[3]);
  }
};

// The lock is held for the copy of the pointers alone: their room is made and touched
// before, with some to spare for entries recorded meanwhile.
std::vector<RecordPtr> copyOfRecording(AppContext& app) {
  std::size_t size;
  {
    StateGuard guard(app.state.lock);
    size = app.state.clicks.size();
  }
  std::vector<RecordPtr> entries(size + 64);
  StateGuard guard(app.state.lock);
  const std::vector<RecordPtr>& clicks = app.state.clicks;
  if (clicks.size() <= entries.size()) {
    std::copy(clicks.begin(), clicks.end(), entries.begin());
    entries.resize(clicks.size());
  } else {
    entries = clicks;
  }
  return entries;
}

}  // namespace

Json createCodeFrom(const std::vector<RecordPtr>& entries, Console& console) {
  TreeSink sink;
  generate(entries, console, sink);
  return std::move(sink.document);
}

std::string createCodeText(const std::vector<RecordPtr>& entries, Console& console) {
  TextSink sink;
  generate(entries, console, sink);
  return std::move(sink.out);
}

Json createCode(AppContext& app) { return createCodeFrom(copyOfRecording(app), app.console); }

HttpReply get_mouse_click(AppContext& app, const RouteRequest&) {
  return HttpReply::json(createCodeText(copyOfRecording(app), app.console));
}

}  // namespace rec
