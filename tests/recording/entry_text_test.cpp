// A recorded entry is held as its JSON text: the text must be the record's JSON text,
// and each member's place in it right, after the press of every mode and every edit.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_record.h"
#include "state/current_record.h"
#include "tests/support/recorder_fixture.h"
#include "tests/support/route_harness.h"

namespace rec {
namespace {


void expectWhole(const RecordedEntry& held, const Json& reference, const std::string& label) {
  EXPECT_EQ(held.text(), jsonText(reference)) << label;
  EXPECT_EQ(held.isObject(), reference.is_object()) << label;
  if (!reference.is_object()) return;
  for (const auto& [key, value] : reference.items()) {
    const auto member = held.member(key);
    ASSERT_TRUE(member.has_value()) << label << ": " << key;
    EXPECT_EQ(*member, jsonText(value)) << label << ": " << key;
  }
}

TEST(EntryText, APressOfEveryModeRecordsTheCurrentRecordsText) {
  const struct {
    const char* route;
    const char* action;
  } modes[] = {{"/setClick", "Click"}, {"/setText", "SetValue"}, {"/getText", "GetValue"},
               {"/selectItem", "SelectItem"}, {"/setRecord", "Click"}};
  RecorderFixture f;
  const SampleScene scene = addSampleScene(f.desktop);
  f.desktop.pointAt(scene.button);
  f.startDesktop();
  f.prompt.autoAnswer("typed \"\xc3\xbc\"");
  int step = 0;
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.route);
    // Each press on a fresh capture, after a move, so that every spliced member differs.
    f.desktop.pointAt(++step % 2 ? scene.edit : scene.button);
    f.mouse.move(10 * step, 20 * step);
    ASSERT_TRUE(f.mouse.drain());
    ASSERT_EQ(f.call("/getAppByMouse").status, 200);
    ASSERT_EQ(f.call(mode.route).status, 200);
    f.mouse.press();
    f.mouse.release();
    ASSERT_TRUE(f.mouse.drain());

    Json reference = f.current();
    ASSERT_EQ(reference["module"]["module"], mode.action);
    if (std::string(mode.action) == "SetValue") reference["text"] = "typed \"\xc3\xbc\"";
    const auto clicks = f.clicks();
    ASSERT_EQ(clicks.size(), static_cast<std::size_t>(step));
    expectWhole(*clicks.back(), reference, mode.route);
    // The poll's reply is written from the same text.
    EXPECT_EQ(f.call("/getAppByMouse").body, jsonText(f.current()));
  }
}

TEST(EntryText, EditsRewriteTheEditedEntryAloneAndKeepItsText) {
  RouteHarness h;
  std::vector<Json> model;
  const auto add = [&](Json e) {
    model.push_back(e);
    h.append(std::move(e));
  };
  add(entry("Click", WindowSpec{}, "OK", "11111111-0000-1000-8000-000000000001"));
  Json withIds = entry("SetValue", WindowSpec{}, "Name \xe2\x82\xac", "11111111-0000-1000-8000-000000000002");
  withIds["parent"][0]["id"] = "p1";
  add(std::move(withIds));
  Json partial = Json::object();  // recorded before any capture
  partial["position"] = makePosition(1, 2);
  partial["module"] = makeActionTag("Click");
  add(std::move(partial));

  const struct Edit {
    const char* label;
    const char* path;
    RequestFields fields;
    std::function<void(std::vector<Json>&)> apply;
  } edits[] = {
      {"changeText to a text with quotes", "/changeText",
       {{"position", "1"}, {"text", ""}, {"newText", "a \"b\" \xc3\xa9"}},
       [](auto& m) { m[1]["text"] = "a \"b\" \xc3\xa9"; }},
      {"changeText without newText", "/changeText", {{"position", "-2"}, {"text", "a \"b\" \xc3\xa9"}},
       [](auto& m) { m[1]["text"] = nullptr; }},
      {"changeText that does not match", "/changeText", {{"position", "0"}, {"text", "x"}, {"newText", "y"}},
       [](auto&) {}},
      {"itemName on an entry without text", "/itemName", {{"position", "2"}, {"name", "Item"}},
       [](auto& m) { m[2]["text"] = "Item"; }},
      {"itemName without name", "/itemName", {{"position", "0"}}, [](auto& m) { m[0]["text"] = nullptr; }},
      {"setAvailable", "/setAvailable", {{"id", "p1"}, {"status", "false"}},
       [](auto& m) { m[1]["parent"][0]["act"] = false; }},
      {"removeEvent", "/removeEvent", {{"id", "11111111-0000-1000-8000-000000000001"}},
       [](auto& m) { m.erase(m.begin()); }},
  };
  for (const Edit& edit : edits) {
    const auto before = h.clicks();
    ASSERT_EQ(h.call(edit.path, edit.fields).status, 200) << edit.label;
    edit.apply(model);
    const auto after = h.clicks();
    ASSERT_EQ(after.size(), model.size()) << edit.label;
    for (std::size_t i = 0; i < after.size(); ++i) {
      expectWhole(*after[i], model[i], std::string(edit.label) + ", entry " + std::to_string(i));
    }
    // Entries that the edit left alone are the same entries, not rewritten copies.
    std::size_t same = 0;
    for (const auto& entry : after) {
      for (const auto& was : before) same += entry == was;
    }
    const bool changesOne = std::string(edit.label).find("does not match") == std::string::npos &&
                            std::string(edit.path) != "/removeEvent";
    EXPECT_EQ(same, after.size() - (changesOne ? 1 : 0)) << edit.label;
    EXPECT_EQ(h.call("/getClicks").body, jsonText(Json(model))) << edit.label;
  }
}

TEST(EntryText, TheCurrentRecordSplicesPositionAndModuleWhereverTheyStand) {
  Json reversed = Json::object();
  reversed["module"] = nullptr;
  reversed["name"] = "\xe2\x82\xac";
  reversed["position"] = Json::object();
  Json onlyPosition = Json::object();
  onlyPosition["position"] = makePosition(3, 4);
  const Json records[] = {
      entry("Click", WindowSpec{}, "OK"), reversed, onlyPosition, Json::object(),
      makeCaptureRecord(Json(), Json(), Json(), Json(), "id", makeSelectorNode("D", "R", "Pane", 0, "")),
  };
  const Json tag = makeActionTag("GetValue");
  for (const Json& record : records) {
    const std::string label = jsonText(record);
    CurrentRecord current(record);
    EXPECT_EQ(current.text(), jsonText(record)) << label;
    Json expected = record;
    expected["module"] = tag;
    const RecordedEntry made = current.entry(jsonText(tag), 7);
    EXPECT_EQ(made.serial(), 7u) << label;
    expectWhole(made, expected, label);

    // A move and a press change the record in place; its text follows.
    Json position = makePosition(-5, 1234567);
    Json module = tag;
    current.swapPosition(position);
    current.swapModule(module);
    expected = record;  // members that were missing come in the order of the changes
    expected["position"] = makePosition(-5, 1234567);
    expected["module"] = tag;
    EXPECT_EQ(current.text(), jsonText(expected)) << label;
    expectWhole(current.entry(jsonText(tag), 8), expected, label + " after a move");
  }
}

TEST(EntryText, WithMemberReplacesOrAddsOneMemberAndKeepsTheSerial) {
  const RecordedEntry empty(Json::object(), 3);
  const RecordedEntry added = empty.withMember("text", "x");
  EXPECT_EQ(added.text(), R"({"text": "x"})");
  EXPECT_EQ(added.serial(), 3u);
  const RecordedEntry shorter = added.withMember("text", nullptr).withMember("more", Json::array({1, 2}));
  expectWhole(shorter, Json::parse(R"({"text": null, "more": [1, 2]})"), "shorter");
  const RecordedEntry longer = shorter.withMember("text", std::string(300, 'y'));
  expectWhole(longer, Json::parse(R"({"text": ")" + std::string(300, 'y') + R"(", "more": [1, 2]})"), "longer");
  EXPECT_EQ(longer.serial(), 3u);
  EXPECT_THROW(RecordedEntry(Json::array()).withMember("text", "x"), std::runtime_error);
  EXPECT_EQ(RecordedEntry(Json::array({1})).text(), "[1]");
}

}  // namespace
}  // namespace rec
