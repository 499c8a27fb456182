#include "botgen/bot_generation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/botgen/bot_tree_reference.h"
#include "tests/support/route_harness.h"

namespace rec {
namespace {

const WindowSpec kA;  // handle 100, "Orders", "OrdersForm"
const WindowSpec kB{200, "Invoices", "InvoiceForm", "C:\\Apps\\invoices.exe"};

const std::regex kId("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

std::string maskIds(const std::string& text) { return std::regex_replace(text, kId, "ID"); }

std::uint64_t timestampOf(const std::string& id) {
  return (std::stoull(id.substr(14, 4), nullptr, 16) & 0x0FFF) << 48 |
         std::stoull(id.substr(9, 4), nullptr, 16) << 32 | std::stoull(id.substr(0, 8), nullptr, 16);
}

// The lines as they reach standard output: a console call may carry several.
template <typename Console>
std::vector<std::string> outputLines(const Console& console) {
  std::vector<std::string> out;
  for (const std::string& call : console.lines()) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = call.find('\n', start)) != std::string::npos; start = nl + 1) {
      out.push_back(call.substr(start, nl - start));
    }
    out.push_back(call.substr(start));
  }
  return out;
}

Json withText(Json e, Json text) {
  e["text"] = std::move(text);
  return e;
}

// The worked example: a Click on "OK" in the window "Orders".
constexpr const char* kChain =
    R"({"name": "Desktop", "cls": "Root", "controlTypeName": "Pane", "depth": 1, "children": {"name": "Orders", "cls": "OrdersForm", "controlTypeName": "Window", "depth": 1, "children": {"name": "OK", "cls": "Button", "controlTypeName": "Button", "depth": 1, "children": ""}}})";
constexpr const char* kSelector =
    R"({\"name\": \"Desktop\", \"cls\": \"Root\", \"controlTypeName\": \"Pane\", \"depth\": 1, \"children\": {\"name\": \"Orders\", \"cls\": \"OrdersForm\", \"controlTypeName\": \"Window\", \"depth\": 1, \"children\": {\"name\": \"OK\", \"cls\": \"Button\", \"controlTypeName\": \"Button\", \"depth\": 1, \"children\": \"\"}}})";
constexpr const char* kClickCommand =
    R"({"module_name":"WindowsControl","module":"Click","ClickType":"CLICK_SINGLE","MouseButton":"BTN_LEFT","Selector":"{\"name\": \"Desktop\", \"cls\": \"Root\", \"controlTypeName\": \"Pane\", \"depth\": 1, \"children\": {\"name\": \"Orders\", \"cls\": \"OrdersForm\", \"controlTypeName\": \"Window\", \"depth\": 1, \"children\": {\"name\": \"OK\", \"cls\": \"Button\", \"controlTypeName\": \"Button\", \"depth\": 1, \"children\": \"\"}}}"})";
constexpr const char* kWindowScopeCommand =
    R"({"module_name":"WindowsControl","module":"WindowScope","Selector":"{\"win\": \"Window \\"Orders\\"\", \"title\": \"Orders\", \"app\": \"orders.exe\", \"path\": \"C:\\Apps\\orders.exe\", \"class\": \"OrdersForm\", \"handle_\": 100}","result":"app_connected"})";

TEST(BotGeneration, WorkedExampleMatchesByteForByte) {
  const Json e = entry("Click", kA, "OK");
  ASSERT_EQ(std::string(kChain).size(), 269u);
  ASSERT_EQ(std::string(kClickCommand).size(), 434u);
  EXPECT_EQ(jsonText(e["element"]), kChain);

  RouteHarness h;
  h.append(e);
  const HttpReply reply = h.call("/getBot");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(outputLines(h.console), std::vector<std::string>{kSelector});

  const std::string command = [] {
    return jsonText(Json(kClickCommand));
  }();
  const std::string scope = jsonText(Json(kWindowScopeCommand));
  const std::string expected =
      R"({"project": {"profile": {"name": "app_connect", "description": ""}, "commands": [)"
      R"({"father": "module", "command": )" + scope +
      R"(, "option": "", "var": "", "index": 0, "group": "scripts", "execute": 2, "if": "", "children": [], "else": [], "id": "ID", "mode_live": true, "getvar": "", "screenshot": "", "img": ""}, )"
      R"({"father": "evaluateIf", "command": "{app_connected}", "option": "", "var": "", "index": 1, "group": "logic", "execute": 2, "if": "", "children": [)"
      R"({"father": "module", "command": )" + command +
      R"(, "option": "", "var": "", "index": 0, "group": "scripts", "execute": 2, "if": "", "children": [], "else": [], "id": "ID", "mode_live": true, "getvar": "", "extra_data": null, "screenshot": "", "img": ""})"
      R"(], "else": [], "id": "ID", "mode_live": true, "getvar": "", "extra_data": null, "screenshot": "", "img": ""}], )"
      R"("vars": [{"name": "app_connected", "data": "", "type": "string"}]}})";
  EXPECT_EQ(maskIds(reply.body), expected);
  // How the command string stands once the reply's JSON writer escaped it again.
  EXPECT_NE(reply.body.find(R"("command": "{\"module_name\":\"WindowsControl\",\"module\":\"Click\",)"),
            std::string::npos);
  EXPECT_NE(reply.body.find(R"(\"Selector\":\"{\\\"name\\\": \\\"Desktop\\\",)"), std::string::npos);

  // Ids are made child first, then the window scope, then the block.
  const Json doc = Json::parse(reply.body);
  const Json& commands = doc["project"]["commands"];
  const auto child = timestampOf(commands[1]["children"][0]["id"]);
  const auto top = timestampOf(commands[0]["id"]);
  const auto block = timestampOf(commands[1]["id"]);
  EXPECT_LT(child, top);
  EXPECT_LT(top, block);
}

// A child command summed up from its command string, pieces as they stand there. The
// strings are not JSON once a value holds a quote, so they are cut, not parsed.
std::string between(const std::string& text, const std::string& open, const std::string& close,
                    bool last = false) {
  const auto start = last ? text.rfind(open) : text.find(open);
  if (start == std::string::npos) return "?";
  const auto from = start + open.size();
  return text.substr(from, text.find(close, from) - from);
}

std::string summary(const Json& command) {
  const std::string cmd = command["command"];
  const std::string module = between(cmd, R"("module":")", "\"");
  if (module == "WindowScope") {
    return module + " " + between(cmd, R"(\"title\": \")", R"(\", \"app\")") + "#" +
           between(cmd, R"(\"handle_\": )", "}");
  }
  std::string out = module + " " + between(cmd, R"(\"name\": \")", R"(\", \"cls\")", true);
  if (module == "SetValue") out += "=" + between(cmd, R"(","Text":")", "\"}", true);
  if (module == "SelectItem") out += "=" + between(cmd, R"(","Item":")", "\"}", true);
  if (module == "GetValue") out += ">" + between(cmd, R"(","result":")", "\"}", true);
  return out;
}

struct GenerationCase {
  const char* name;
  std::vector<Json> entries;
  std::vector<std::string> children;
  std::vector<std::string> vars;
  // Pieces that some child's or the top window scope's command string must contain.
  std::vector<std::string> inCommands = {};
};

TEST(BotGeneration, GeneratesOneCommandPerEntryAndAWindowScopeAtEveryWindowChange) {
  WindowSpec retitled = kA, reclassed = kA, reopened = kA;
  retitled.title = "Orders - 2";
  reclassed.cls = "OrdersForm2";
  reopened.handle = 101;
  WindowSpec quoted = kA;
  quoted.title = R"(Say "x")";
  WindowSpec spaced = kA;
  spaced.path = "C:\\Program Files\\Orders\\orders.exe";

  const GenerationCase cases[] = {
      {"one Click", {entry("Click", kA, "OK")}, {"Click OK"}, {"app_connected"}},
      {"windows A, A, B, A",
       {entry("Click", kA, "a1"), entry("Click", kA, "a2"), entry("Click", kB, "b"), entry("Click", kA, "a3")},
       {"Click a1", "Click a2", "WindowScope Invoices#200", "Click b", "WindowScope Orders#100", "Click a3"},
       {"app_connected"}},
      {"title, class and handle each tell windows apart",
       {entry("Click", kA, "a"), entry("Click", retitled, "t"), entry("Click", reclassed, "c"),
        entry("Click", reopened, "h")},
       {"Click a", "WindowScope Orders - 2#100", "Click t", "WindowScope Orders#100", "Click c",
        "WindowScope Orders#101", "Click h"},
       {"app_connected"}},
      {"GetValue, SetValue, GetValue",
       {entry("GetValue", kA, "x"), withText(entry("SetValue", kA, "y"), "v"), entry("GetValue", kA, "z")},
       {"GetValue x>text1", "SetValue y=v", "GetValue z>text2"},
       {"app_connected", "text1", "text2"}},
      {"say \"hi\"",
       {withText(entry("SetValue", kA, "s"), R"(say "hi")")},
       {R"(SetValue s=say \"hi\")"},
       {"app_connected"},
       {R"(","Text":"say \"hi\""})"}},
      {"empty text (a prompt not yet answered)",
       {entry("SetValue", kA, "s"), entry("SelectItem", kA, "l")},
       {"SetValue s=", "SelectItem l="},
       {"app_connected"},
       {R"(","Text":""})", R"(","Item":""})"}},
      {"non-ASCII in a name and in a text",
       {withText(entry("SetValue", kA, "Gr\u00f6\u00dfe"), "Gr\u00fc\u00dfe \U0001F600")},
       {"SetValue Gr\\u00f6\\u00dfe=Gr\u00fc\u00dfe \U0001F600"},
       {"app_connected"},
       {R"(\"name\": \"Gr\u00f6\u00dfe\")", "\",\"Text\":\"Gr\u00fc\u00dfe \U0001F600\"}"}},
      {"a path with backslashes",
       {entry("Click", spaced, "OK")},
       {"Click OK"},
       {"app_connected"},
       {R"(\"path\": \"C:\\Program Files\\Orders\\orders.exe\")"}},
      {"a double quote in a window title",
       {entry("Click", kA, "a"), entry("Click", quoted, "q")},
       {"Click a", R"(WindowScope Say \\"x\\"#100)", "Click q"},
       {"app_connected"},
       {R"(\"title\": \"Say \\"x\\"\")", R"(\"name\": \"Say \\"x\\"\")"}},
      {"SelectItem with a quote in its item",
       {withText(entry("SelectItem", kA, "list"), R"(a"b)")},
       {R"(SelectItem list=a\"b)"},
       {"app_connected"},
       {R"(","Item":"a\"b"})"}},
      {"null text is fine for Click and GetValue",
       {withText(entry("Click", kA, "c"), nullptr), withText(entry("GetValue", kA, "g"), nullptr)},
       {"Click c", "GetValue g>text1"},
       {"app_connected", "text1"}},
  };
  for (const auto& c : cases) {
    RouteHarness h;
    for (const auto& e : c.entries) h.append(e);
    const HttpReply reply = h.call("/getBot");
    ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
    const Json doc = Json::parse(reply.body);
    const Json& commands = doc["project"]["commands"];
    ASSERT_EQ(commands.size(), 2u) << c.name;
    EXPECT_EQ(summary(commands[0]), "WindowScope Orders#100") << c.name;  // the first entry's

    std::vector<std::string> children;
    std::string allCommands = commands[0]["command"];
    for (const auto& child : commands[1]["children"]) {
      children.push_back(summary(child));
      allCommands += child["command"].get<std::string>();
      const bool scope = child["command"].get<std::string>().find("\"WindowScope\"") != std::string::npos;
      EXPECT_EQ(child.size(), scope ? 15u : 16u) << c.name;
      EXPECT_EQ(child.contains("extra_data"), !scope) << c.name;
    }
    EXPECT_EQ(children, c.children) << c.name;
    std::vector<std::string> vars;
    for (const auto& v : doc["project"]["vars"]) {
      vars.push_back(v["name"]);
      EXPECT_EQ(jsonText(v), R"({"name": ")" + v["name"].get<std::string>() + R"(", "data": "", "type": "string"})");
    }
    EXPECT_EQ(vars, c.vars) << c.name;
    for (const auto& piece : c.inCommands) {
      EXPECT_NE(allCommands.find(piece), std::string::npos) << c.name << ": " << piece;
    }
    // One console line per entry.
    const auto lines = outputLines(h.console);
    EXPECT_EQ(lines.size(), c.entries.size()) << c.name;
  }
}

TEST(BotGeneration, ConsoleLinesCarrySelectorsButNeverTexts) {
  RouteHarness h;
  h.append(withText(entry("SetValue", kA, "pw"), "hunter2-secret"));
  h.append(withText(entry("SelectItem", kA, "pick"), "another-secret"));
  ASSERT_EQ(h.call("/getBot").status, 200);
  const auto lines = outputLines(h.console);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"(\"name\": \"pw\")"), std::string::npos) << lines[0];
  for (const auto& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(BotGeneration, ConsoleLinesStayInOrderAcrossBatchesAndFailures) {
  const std::string padding(300, 'p');
  for (const bool failLast : {false, true}) {
    RouteHarness h;
    const std::size_t count = 400;  // lines of some 600 bytes: more than one batch
    for (std::size_t i = 0; i < count; ++i) {
      Json e = entry("Click", kA, "e" + std::to_string(i) + padding);
      if (failLast && i + 1 == count) e = withText(entry("SetValue", kA, "e" + std::to_string(i) + padding), nullptr);
      h.append(e);
    }
    EXPECT_EQ(h.call("/getBot").status, failLast ? 500 : 200);
    EXPECT_GT(h.console.lines().size(), 1u) << "the lines fit one batch; the test needs several";
    const auto lines = outputLines(h.console);
    ASSERT_EQ(lines.size(), count) << failLast;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_NE(lines[i].find(R"(\"name\": \"e)" + std::to_string(i) + "p"), std::string::npos) << i;
    }
  }
}

TEST(BotGeneration, FailuresSendNoDocument) {
  Json partial = Json::object();  // recorded before any capture
  partial["position"] = makePosition(1, 1);
  partial["module"] = makeActionTag("Click");
  Json emptyApp = entry("Click", kA, "e");
  emptyApp["app"] = Json::object();
  Json unknown = entry("Click", kA, "u");
  unknown["module"]["module"] = "DoubleClick";
  Json untagged = entry("Click", kA, "n");
  untagged["module"] = nullptr;
  Json noText = entry("SetValue", kA, "t");
  noText.erase("text");

  const struct {
    const char* name;
    std::vector<Json> entries;
    std::size_t lines;
    const char* says;
  } cases[] = {
      {"empty recording", {}, 0, "empty"},
      {"null SetValue text", {entry("Click", kA, "a"), withText(entry("SetValue", kA, "s"), nullptr), entry("Click", kA, "b")}, 2, "entry 1 has a null text"},
      {"null SelectItem text", {withText(entry("SelectItem", kA, "s"), nullptr)}, 1, "entry 0 has a null text"},
      {"SetValue without a text", {noText}, 1, "entry 0 has no text"},
      {"entry from before any capture", {entry("Click", kA, "a"), partial}, 1, "entry 1 has no element"},
      {"first entry from before any capture", {partial, entry("Click", kA, "a")}, 0, "entry 0 has no app"},
      {"empty AppInfo", {entry("Click", kA, "a"), entry("Click", kB, "b"), emptyApp}, 3, "entry 2 has an app without"},
      {"empty AppInfo first", {emptyApp}, 0, "entry 0 has an app without"},
      {"unknown action", {entry("Click", kA, "a"), entry("Click", kA, "b"), entry("Click", kA, "c"), unknown}, 4, "entry 3 has no known action"},
      {"no action tag", {untagged}, 1, "entry 0 has no known action"},
  };
  for (const auto& c : cases) {
    RouteHarness h;
    for (const auto& e : c.entries) h.append(e);
    const std::string before = h.call("/getClicks").body;
    const HttpReply reply = h.call("/getBot");
    EXPECT_EQ(reply.status, 500) << c.name;
    EXPECT_NE(reply.body.find(c.says), std::string::npos) << c.name << ": " << reply.body;
    EXPECT_EQ(reply.body.find("project"), std::string::npos) << c.name;
    EXPECT_EQ(outputLines(h.console).size(), c.lines) << c.name;
    EXPECT_EQ(h.call("/getClicks").body, before) << c.name;
  }
}

TEST(BotGeneration, RepeatedRequestsDifferOnlyInTheirIds) {
  RouteHarness h;
  h.append(entry("Click", kA, "a"));
  h.append(entry("GetValue", kB, "b"));
  h.append(withText(entry("SetValue", kA, "c"), "x"));
  const std::string clicks = h.call("/getClicks").body;

  const HttpReply first = h.call("/getBot", {}, "GET");
  const HttpReply second = h.call("/getBot", {}, "POST");
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(maskIds(first.body), maskIds(second.body));
  EXPECT_EQ(first.headers, second.headers);
  EXPECT_EQ(h.call("/getClicks").body, clicks);  // generation only reads the recording

  std::set<std::string> ids;
  std::size_t count = 0;
  for (const auto* body : {&first.body, &second.body}) {
    for (std::sregex_iterator it(body->begin(), body->end(), kId), end; it != end; ++it, ++count) {
      ids.insert(it->str());
    }
  }
  // 2 documents of 7 commands: 3 actions, 2 nested window scopes, the top one, the block.
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(ids.size(), count);
}

// The reply is written without a value tree; the tests' reference tree must give the same text.
TEST(BotGeneration, TreeAndTextAgree) {
  WindowSpec quoted = kB;
  quoted.title = "T\"it\u00e9le\\";
  std::vector<RecordPtr> entries;
  for (const Json& e : {entry("Click", kA, "a"), entry("GetValue", kB, "b"),
                        withText(entry("SetValue", quoted, "c"), "x\"\u00e9\n"), entry("GetValue", kA, "d"),
                        withText(entry("SelectItem", kA, "e"), "item")}) {
    entries.push_back(std::make_shared<const RecordedEntry>(e));
  }
  CapturingConsole treeConsole, textConsole;
  const std::string tree = jsonText(test::referenceBotProject(entries, treeConsole));
  const std::string text = createCode(entries, textConsole);
  EXPECT_EQ(maskIds(text), maskIds(tree));
  EXPECT_EQ(outputLines(textConsole), outputLines(treeConsole));
}

TEST(BotGeneration, CreateCodeWorksOnAGivenList) {
  CapturingConsole console;
  std::vector<RecordPtr> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(std::make_shared<const RecordedEntry>(entry(i == 1 ? "GetValue" : "Click", i == 2 ? kB : kA, "e")));
  }
  const Json doc = Json::parse(createCode(entries, console));
  EXPECT_EQ(doc["project"]["commands"][1]["children"].size(), 4u);
  EXPECT_EQ(doc["project"]["vars"].size(), 2u);
  EXPECT_EQ(outputLines(console).size(), 3u);
  EXPECT_THROW((void)createCode({}, console), std::runtime_error);
  EXPECT_EQ(outputLines(console).size(), 3u);
}

}  // namespace
}  // namespace rec
