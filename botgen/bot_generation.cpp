#include "botgen/bot_generation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "botgen/bot_walk.h"
#include "botgen/command_strings.h"

namespace rec {
namespace {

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

// The JSON text of each part's value tree (bot_walk.h), made once with marker strings in
// the places of the values and cut at the markers: the document's frame comes from the
// same builders and writer as the tests' value tree, and only the values are written per
// request.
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

class TextSink final : public CommandSink {
 public:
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

  void begin(Selector scopeSelector, std::size_t entries) override {
    count = entries;
    out.append(t.document.pieces[0]);
    // Its Id is made after the children: a stand-in of an Id's length holds its place.
    write(kWindowScope, scopeSelector, {}, kIdStandIn);
    scopeIdAt = out.size() - t.commands[kWindowScope].closeId.size() - kIdStandIn.size();
    out.append(t.document.pieces[1]);
    out.append(t.block.pieces[0]);
  }

  void command(std::size_t kind, Selector selector, std::string_view rawValue, std::string id) override {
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

  void end(std::string scopeId, std::string blockId, int getValues) override {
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

std::string createCode(const std::vector<RecordPtr>& entries, Console& console) {
  TextSink sink;
  walkRecording(entries, console, sink);
  return std::move(sink.out);
}

std::string createCode(AppContext& app) { return createCode(copyOfRecording(app), app.console); }

// The list as it stands when the request comes; the document is written on the
// service's worker, so that the page's polls are answered meanwhile.
HttpReply get_mouse_click(AppContext& app, const RouteRequest&) {
  return HttpReply::onWorker([entries = copyOfRecording(app), &console = app.console] {
    return HttpReply::json(createCode(entries, console));
  });
}

}  // namespace rec
