#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/route_harness.h"
#include "tests/support/test_http.h"

namespace rec {
namespace {

const WindowSpec kWindow;

std::string textOf(const std::vector<RecordPtr>& clicks) {
  std::string out = "[";
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    if (i) out += ", ";
    out += clicks[i]->text();
  }
  return out + "]";
}

// The names of the buttons of the entries, in list order.
std::vector<std::string> names(const std::vector<RecordPtr>& clicks) {
  std::vector<std::string> out;
  for (const auto& e : clicks) out.push_back(e->contains("control") ? (*e)["control"]["name"] : "-");
  return out;
}

// The entry recorded before any capture: only position and module.
Json partialEntry() {
  Json e = Json::object();
  e["position"] = makePosition(1, 2);
  e["module"] = makeActionTag("Click");
  return e;
}

TEST(ListEditing, ListRepliesOverTheWireAreTheEntriesTextsAsTheyStand) {
  // The service writes a list reply from the entries' own texts in gathered pieces of a
  // bounded size: an entry larger than a piece, and many small ones, must arrive whole
  // and in order.
  RouteHarness h;
  Json large = entry("SetValue", kWindow, "large");
  large["control"]["capture"] = std::string(1536 * 1024, 'A');
  large["text"] = "\xe2\x82\xac \"quoted\"";
  h.append(std::move(large));
  for (int i = 0; i < 300; ++i) h.append(entry("Click", kWindow, "OK " + std::to_string(i)));
  h.append(partialEntry());
  test::TestServer server(h.table);
  const std::string expected = textOf(h.clicks());
  for (const char* path : {"/getClicks", "/removeEvent", "/setAvailable"}) {
    const test::TestReply reply = server.post(path, "id=none");
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.body.size(), expected.size()) << path;
    EXPECT_TRUE(reply.body == expected) << path << ": the body differs from the entries' texts";
  }
  EXPECT_EQ(server.get("/trash").body, "[]");
  EXPECT_EQ(server.get("/getClicks").body, "[]");
}

TEST(ListEditing, EmptyListRepliesAreEmptyArrays) {
  RouteHarness h;
  for (const char* path : {"/getClicks", "/trash", "/removeEvent", "/setAvailable"}) {
    const HttpReply reply = h.call(path, {{"id", "x"}});
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.body, "[]") << path;
  }
}

TEST(ListEditing, GetClicksShowsTheListAsJsonTextAlikeForGetAndPost) {
  RouteHarness h;
  h.append(entry("Click", kWindow, "OK"));
  h.append(partialEntry());
  const HttpReply get = h.call("/getClicks", {}, "GET");
  const HttpReply post = h.call("/getClicks", {}, "POST");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, textOf(h.clicks()));
  EXPECT_EQ(post.body, get.body);
  bool json = false;
  for (const auto& [name, value] : get.headers) json |= name == "Content-type" && value == "application/json";
  EXPECT_TRUE(json);
}

TEST(ListEditing, TrashEmptiesBothListsAndNothingElse) {
  RouteHarness h;
  h.append(entry("Click", kWindow, "OK"));
  h.state.status_ = entry("Click", kWindow, "current");
  h.state.mouse_pos = makePosition(3, 4);
  h.state.is_record = true;
  const std::string before = jsonText(h.state.status_);

  EXPECT_EQ(h.call("/trash").body, "[]");
  EXPECT_TRUE(h.clicks().empty());
  EXPECT_TRUE(h.elements().empty());
  EXPECT_EQ(jsonText(h.state.status_), before);
  EXPECT_EQ(jsonText(h.state.mouse_pos), R"({"x": 3, "y": 4})");
  EXPECT_TRUE(h.state.is_record);
  EXPECT_EQ(h.call("/getClicks").body, "[]");
}

TEST(ListEditing, RemoveEventDropsEntriesWithTheirChains) {
  const struct {
    const char* name;
    std::optional<std::string> id;
    std::vector<std::string> kept;
    const char* consoleLine;
  } cases[] = {
      {"id shared by two entries", "B", {"a", "c", "-"}, "B"},
      {"entry in the middle", "C", {"a", "b1", "b2", "-"}, "C"},
      {"unknown id", "Z", {"a", "b1", "b2", "c", "-"}, "Z"},
      {"empty id", "", {"a", "b1", "b2", "c", "-"}, ""},
      {"absent id", std::nullopt, {"a", "b1", "b2", "c", "-"}, "(no id)"},
      {"line break in the id", "B\nX", {"a", "b1", "b2", "c", "-"}, "B?X"},
  };
  for (const auto& c : cases) {
    RouteHarness h;
    h.append(entry("Click", kWindow, "a", "A"));
    h.append(entry("Click", kWindow, "b1", "B"));
    h.append(entry("SetValue", kWindow, "b2", "B"));
    h.append(entry("Click", kWindow, "c", "C"));
    h.append(partialEntry());  // has no id: never removed
    const auto chainsBefore = h.elements();
    const auto clicksBefore = h.clicks();

    const HttpReply reply = h.call("/removeEvent", {{"id", c.id}});
    ASSERT_EQ(reply.status, 200) << c.name;
    const auto clicks = h.clicks();
    const auto chains = h.elements();
    EXPECT_EQ(names(clicks), c.kept) << c.name;
    EXPECT_EQ(reply.body, textOf(clicks)) << c.name;
    EXPECT_EQ(h.console.lines(), std::vector<std::string>{c.consoleLine}) << c.name;
    // Every kept entry still sits beside its own chain.
    ASSERT_EQ(chains.size(), clicks.size()) << c.name;
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      std::size_t was = 0;
      while (clicksBefore[was] != clicks[i]) ++was;
      EXPECT_EQ(chains[i], chainsBefore[was]) << c.name << " at " << i;
    }
  }
}

struct TextCase {
  const char* name;
  Json entryText;  // the text the entry holds; a discarded value: no text key at all
  RequestFields fields;
  int status;
  Json textAfter;
};

TEST(ListEditing, ChangeTextChangesOnlyAMatchingText) {
  const Json none = Json(Json::value_t::discarded);
  const TextCase cases[] = {
      {"match", "", {{"text", ""}, {"position", "0"}, {"newText", "hello"}}, 200, "hello"},
      {"stale text", "now", {{"text", "before"}, {"position", "0"}, {"newText", "x"}}, 200, "now"},
      {"case differs", "Now", {{"text", "now"}, {"position", "0"}, {"newText", "x"}}, 200, "Now"},
      {"no trimming", "now", {{"text", "now "}, {"position", "0"}, {"newText", "x"}}, 200, "now"},
      {"absent newText", "a", {{"text", "a"}, {"position", "0"}}, 200, nullptr},
      {"absent text matches null", nullptr, {{"position", "0"}, {"newText", "x"}}, 200, "x"},
      {"absent text misses empty", "", {{"position", "0"}, {"newText", "x"}}, 200, ""},
      {"empty text misses null", nullptr, {{"text", ""}, {"position", "0"}, {"newText", "x"}}, 200, nullptr},
      {"non-ASCII", "Gr\u00fc\u00dfe", {{"text", "Gr\u00fc\u00dfe"}, {"position", "0"}, {"newText", "\u00e9"}}, 200, "\u00e9"},
      {"last by -1", "", {{"text", ""}, {"position", "-1"}, {"newText", "x"}}, 200, "x"},
      {"position = length", "", {{"text", ""}, {"position", "1"}, {"newText", "x"}}, 500, ""},
      {"position letters", "", {{"text", ""}, {"position", "one"}, {"newText", "x"}}, 500, ""},
      {"position absent", "", {{"text", ""}, {"newText", "x"}}, 500, ""},
      {"entry without text", none, {{"position", "0"}, {"newText", "x"}}, 500, none},
  };
  for (const auto& c : cases) {
    RouteHarness h;
    Json e = c.entryText.is_discarded() ? partialEntry() : entry("SetValue", kWindow, "OK");
    if (!c.entryText.is_discarded()) e["text"] = c.entryText;
    h.append(std::move(e));

    const HttpReply reply = h.call("/changeText", c.fields);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, "") << c.name;
    }
    const Record after = h.clicks()[0]->value();
    if (c.textAfter.is_discarded()) {
      EXPECT_FALSE(after.contains("text")) << c.name;
    } else {
      EXPECT_EQ(after["text"], c.textAfter) << c.name;
    }
  }
}

TEST(ListEditing, ChangeTextOnAnEntryWithoutTextSaysSo) {
  RouteHarness h;
  h.append(partialEntry());
  const HttpReply reply = h.call("/changeText", {{"position", "0"}, {"newText", "x"}});
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("has no text to compare"), std::string::npos) << reply.body;
}

TEST(ListEditing, ItemNameSetsTheTextAtThePosition) {
  const struct {
    const char* name;
    RequestFields fields;
    int status;
    std::vector<Json> texts;
  } cases[] = {
      {"between blanks", {{"name", "Item"}, {"position", " 2 "}}, 200, {"", "", "Item"}},
      {"from the end", {{"name", "Item"}, {"position", "-3"}}, 200, {"Item", "", ""}},
      {"absent name", {{"position", "1"}}, 200, {"", nullptr, ""}},
      {"letters", {{"name", "Item"}, {"position", "ab"}}, 500, {"", "", ""}},
      {"absent position", {{"name", "Item"}}, 500, {"", "", ""}},
      {"too far back", {{"name", "Item"}, {"position", "-4"}}, 500, {"", "", ""}},
  };
  for (const auto& c : cases) {
    RouteHarness h;
    for (const char* n : {"a", "b", "c"}) h.append(entry("SelectItem", kWindow, n));
    EXPECT_EQ(h.call("/itemName", c.fields).status, c.status) << c.name;
    std::vector<Json> texts;
    for (const auto& e : h.clicks()) texts.push_back((*e)["text"]);
    EXPECT_EQ(texts, c.texts) << c.name;
  }

  RouteHarness h;
  h.append(partialEntry());
  EXPECT_EQ(h.call("/itemName", {{"name", "Item"}, {"position", "0"}}).status, 200);
  EXPECT_EQ((*h.clicks()[0])["text"], "Item");
}

// A text that is no valid UTF-8 is kept as the UTF-8 the list shows (each invalid
// sequence a U+FFFD), so the shown text, sent back, finds it and edits it.
TEST(ListEditing, TextsAreStoredAsShownSoTheShownTextEditsThem) {
  const struct {
    const char* what;
    std::string sent;
    std::string stored;
  } cases[] = {
      {"a stray byte", "ab\xFF" "c", "ab\xEF\xBF\xBD" "c"},
      {"a cut sequence", "x\xC3", "x\xEF\xBF\xBD"},
      {"an encoded surrogate", "\xED\xA0\x80!", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"valid text stays", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RouteHarness h;
    h.append(entry("SelectItem", kWindow, "a"));
    ASSERT_EQ(h.call("/itemName", {{"name", c.sent}, {"position", "0"}}).status, 200);
    EXPECT_EQ((*h.clicks()[0])["text"], c.stored);
    // What the page shows is what it sends back.
    const std::string shown = Json::parse(h.call("/getClicks", {}).body)[0]["text"];
    EXPECT_EQ(shown, c.stored);
    ASSERT_EQ(h.call("/changeText", {{"text", shown}, {"position", "0"}, {"newText", "edited " + c.sent}}).status, 200);
    EXPECT_EQ((*h.clicks()[0])["text"], "edited " + c.stored);
  }
}

// An error text shows the whole offending field: a NUL or a line break in it is
// written as an escape, never the end of the text.
TEST(ListEditing, ErrorTextsShowTheWholeField) {
  RouteHarness h;
  h.append(entry("SelectItem", kWindow, "a"));
  const HttpReply reply = h.call("/itemName", {{"name", "x"}, {"position", std::string("1\0" "2\n3", 5)}});
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("position '1\\x002\\x0a3' is not a whole number"), std::string::npos) << reply.body;
}

TEST(ListEditing, SetAvailableSwitchesOnlyParentEntriesWithThatId) {
  const struct {
    std::optional<std::string> status;
    bool act;
  } cases[] = {{"true", true}, {"True", false}, {"", false}, {std::nullopt, false}, {"1", false}};
  for (const auto& c : cases) {
    const std::string label = c.status ? "'" + *c.status + "'" : "absent";
    RouteHarness h;
    for (bool startAct : {true, false}) {
      Json e = entry("Click", kWindow, "OK");
      Json& parent = e["parent"];
      parent = Json::array();
      for (const char* id : {"p1", "p2", "p1"}) {
        Json level = makeParentEntry("", "Pane", "0", "", "", "Pane");
        level["act"] = startAct;
        level["id"] = id;
        parent.push_back(level);
      }
      h.append(std::move(e));
    }
    h.append(entry("Click", kWindow, "captured"));  // captured levels carry no id
    h.append(partialEntry());
    const auto before = h.clicks();
    const std::string capturedBefore = before[2]->text();

    const HttpReply reply = h.call("/setAvailable", {{"id", "p1"}, {"status", c.status}});
    ASSERT_EQ(reply.status, 200) << label;
    const auto after = h.clicks();
    EXPECT_EQ(reply.body, textOf(after)) << label;
    for (std::size_t i = 0; i < 2; ++i) {
      const Json& parent = (*after[i])["parent"];
      EXPECT_EQ(parent[0]["act"], c.act) << label;
      EXPECT_EQ(parent[1]["act"], i == 0) << label << ": other id untouched";
      EXPECT_EQ(parent[2]["act"], c.act) << label;
    }
    EXPECT_EQ(after[2]->text(), capturedBefore) << label;
    // An edit swaps in a copy: a list taken before still shows the old values.
    EXPECT_EQ((*before[1])["parent"][0]["act"], false) << label;
  }

  RouteHarness h;
  Json e = entry("Click", kWindow, "OK");
  e["parent"][0]["id"] = "p1";
  h.append(e);
  EXPECT_EQ(h.call("/setAvailable", {{"status", "false"}}).body, "[" + jsonText(e) + "]");
}

// Entries appended under the lock by another thread, as the mouse hook does, while the
// page reads and prunes the list: every reply is a whole list of whole entries.
// A route that does not fail on its input reads a malformed body as one with no fields;
// the routes that need a position still fail, and change nothing.
TEST(ListEditing, MalformedBodiesReadAsNoFieldsWhereTheRouteCannotFail) {
  struct Case {
    const char* path;
    int status;
    bool emptied;
  };
  const Case cases[] = {
      {"/getClicks", 200, false},  {"/removeEvent", 200, false}, {"/setAvailable", 200, false},
      {"/changeText", 500, false}, {"/itemName", 500, false},    {"/trash", 200, true},
  };
  const std::pair<const char*, const char*> bodies[] = {
      {"multipart/form-data", "id=7"},                           // no boundary
      {"multipart/form-data; boundary=x", "--x\r\nno header end"},  // a part cut short
      {"multipart/form-data; boundary=\"x", "--x--"},              // an unclosed quote
  };
  for (const auto& [type, body] : bodies) {
    for (const Case& c : cases) {
      RouteHarness h;
      Json e = entry("Click", kWindow, "OK");
      e["parent"][0]["id"] = "7";
      e["parent"][0]["act"] = true;
      h.append(e);
      const std::string before = textOf(h.clicks());
      HttpRequest request = bodyRequest(type, body, c.path);
      HttpReply reply = h.table.dispatch(request);
      reply.joinPieces();
      EXPECT_EQ(reply.status, c.status) << c.path << " | " << type << ": " << reply.body;
      EXPECT_EQ(textOf(h.clicks()), c.emptied ? "[]" : before) << c.path << " | " << type;
      if (c.status == 200 && !c.emptied && std::string(c.path) != "/getClicks") {
        EXPECT_EQ(reply.body, before) << c.path;  // the whole list, as it was
      }
    }
  }
}

// a, b1, c, b2, d: b1 and b2 share their capture.
TEST(ListEditing, MoveEventPutsTheEntryOrItsCaptureAtTheNewPlace) {
  struct Case {
    RequestFields fields;
    int status;
    std::vector<std::string> after;  // empty: as before
  };
  const std::vector<std::string> before = {"a", "b1", "c", "b2", "d"};
  const std::vector<Case> cases = {
      {{{"position", "0"}, {"to", "2"}}, 200, {"b1", "c", "a", "b2", "d"}},
      {{{"position", "-1"}, {"to", "0"}}, 200, {"d", "a", "b1", "c", "b2"}},
      {{{"position", "1"}, {"to", " -1 "}}, 200, {"a", "c", "b2", "d", "b1"}},
      {{{"position", "2"}, {"to", "2"}}, 200, {}},
      {{{"position", "1"}, {"to", "0"}, {"group", "0"}}, 200, {"b1", "a", "c", "b2", "d"}},
      // The capture's entries move together, in their order, the named one at `to`.
      {{{"position", "3"}, {"to", "2"}, {"group", "1"}}, 200, {"a", "b1", "b2", "c", "d"}},
      {{{"position", "3"}, {"to", "3"}, {"group", "1"}}, 200, {"a", "c", "b1", "b2", "d"}},
      {{{"position", "1"}, {"to", "0"}, {"group", "1"}}, 200, {"b1", "b2", "a", "c", "d"}},
      {{{"position", "1"}, {"to", "-2"}, {"group", "1"}}, 200, {"a", "c", "d", "b1", "b2"}},
      {{{"position", "0"}, {"to", "4"}, {"group", "1"}}, 200, {"b1", "c", "b2", "d", "a"}},
      // Out of range, also where the group would not fit: nothing changes.
      {{{"position", "0"}, {"to", "5"}}, 500, {}},
      {{{"position", "0"}, {"to", "-6"}}, 500, {}},
      {{{"position", "5"}, {"to", "0"}}, 500, {}},
      {{{"position", "3"}, {"to", "0"}, {"group", "1"}}, 500, {}},
      {{{"position", "1"}, {"to", "-1"}, {"group", "1"}}, 500, {}},
      {{{"position", "0"}}, 500, {}},
      {{{"to", "1"}}, 500, {}},
      {{{"position", "0"}, {"to", "x"}}, 500, {}},
  };
  for (const Case& c : cases) {
    RouteHarness h;
    for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
             {"a", "A"}, {"b1", "B"}, {"c", "C"}, {"b2", "B"}, {"d", "D"}})
      h.append(entry("Click", kWindow, name, id));
    const auto chains = h.elements();
    const HttpReply reply = h.call("/moveEvent", c.fields);
    std::string label;
    for (const auto& [k, v] : c.fields) label += k + "=" + v.value_or("-") + " ";
    EXPECT_EQ(reply.status, c.status) << label << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, "") << label;
    }
    const auto now = names(h.clicks());
    EXPECT_EQ(now, c.after.empty() ? before : c.after) << label;
    // Each chain moved with its entry.
    for (std::size_t i = 0; i < now.size(); ++i) {
      const auto at = std::find(before.begin(), before.end(), now[i]) - before.begin();
      EXPECT_EQ(h.elements()[i], chains[static_cast<std::size_t>(at)]) << label;
    }
  }
}

TEST(ListEditing, RepliesShowTheListAtOneInstantWhileEntriesArrive) {
  RouteHarness h;
  std::atomic<bool> stop{false};
  std::thread hook([&] {
    int n = 0;
    while (!stop.load()) {
      Json e = entry(n % 2 ? "Click" : "GetValue", kWindow, "b" + std::to_string(n), n % 3 ? "keep" : "drop");
      e["control"]["capture"] = std::string(1024, 'A');
      h.append(std::move(e));
      ++n;
      // Keep the list short so that replies stay quick; a change of the list, in its turn.
      ListTurn turn(h.state.list_turn);
      StateGuard guard(h.state.lock);
      if (h.state.clicks.size() > 200) {
        h.state.clicks.erase(h.state.clicks.begin(), h.state.clicks.begin() + 100);
        h.state.elements.erase(h.state.elements.begin(), h.state.elements.begin() + 100);
      }
    }
  });

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int replies = 0;
  while (std::chrono::steady_clock::now() < until) {
    const char* path = replies % 10 == 9 ? "/removeEvent" : "/getClicks";
    const HttpReply reply = h.call(path, {{"id", "drop"}});
    ASSERT_EQ(reply.status, 200);
    const Json list = Json::parse(reply.body);  // throws on a torn text
    ASSERT_TRUE(list.is_array());
    for (const auto& e : list) {
      ASSERT_EQ(e.size(), 9u);
      ASSERT_EQ(e["control"]["capture"].get_ref<const std::string&>().size(), 1024u);
      ASSERT_EQ(e["module"]["module_name"], "WindowsControl");
    }
    ++replies;
  }
  stop = true;
  hook.join();
  EXPECT_GT(replies, 0);
  EXPECT_EQ(h.clicks().size(), h.elements().size());
}

}  // namespace
}  // namespace rec
