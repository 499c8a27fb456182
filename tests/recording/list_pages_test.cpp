#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/route_harness.h"

namespace rec {
namespace {

TEST(ListPages, SlicesOfTheListWithItsRevision) {
  RouteHarness h;
  for (const char* name : {"A", "B", "C", "D", "E"}) h.append(entry("Click", WindowSpec{}, name));
  const Json whole = Json::parse(h.call("/getClicks").body);
  const Json state = Json::parse(h.call("/getState").body);
  struct Case {
    std::optional<std::string> from, count;
    std::size_t first, size;  // the slice of the whole list expected
  } cases[] = {
      {std::nullopt, std::nullopt, 0, 5}, {"0", "2", 0, 2}, {"2", "2", 2, 2}, {"4", "2", 4, 1},
      {"5", "2", 5, 0},                   {"9", "1", 9, 0}, {"1", "0", 1, 0}, {"007", "3", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.value_or("-") + "," + c.count.value_or("-"));
    const HttpReply reply = h.call("/getClicksPage", {{"from", c.from}, {"count", c.count}});
    ASSERT_EQ(reply.status, 200);
    const Json page = Json::parse(reply.body);
    EXPECT_EQ(reply.body, jsonText(page));  // the one JSON text form, keys in order
    std::vector<std::string> keys;
    for (const auto& member : page.items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"revision", "entries", "rewritten", "from", "items"}));
    EXPECT_EQ(page["revision"], state["revision"]);
    EXPECT_EQ(page["entries"], 5);
    EXPECT_EQ(page["from"], c.first);
    Json expected = Json::array();
    for (std::size_t i = c.first; i < c.first + c.size; ++i) expected.push_back(whole[i]);
    EXPECT_EQ(page["items"], expected);
  }
}

// Appends leave "rewritten" where it was; any other change moves it to the revision.
TEST(ListPages, RewrittenMovesOnlyWithChangesOtherThanAppends) {
  RouteHarness h;
  auto page = [&] { return Json::parse(h.call("/getClicksPage", {{"count", "0"}}).body); };
  const Json start = page();
  h.append(entry("Click", WindowSpec{}, "A"));
  h.append(entry("Click", WindowSpec{}, "B"));
  const Json appended = page();
  EXPECT_GT(appended["revision"].get<std::uint64_t>(), start["revision"].get<std::uint64_t>());
  EXPECT_EQ(appended["rewritten"], start["rewritten"]);
  ASSERT_EQ(h.call("/itemName", {{"name", "x"}, {"position", "0"}}).status, 200);
  const Json edited = page();
  EXPECT_EQ(edited["rewritten"], edited["revision"]);
  h.append(entry("Click", WindowSpec{}, "C"));
  const Json after = page();
  EXPECT_EQ(after["rewritten"], edited["revision"]);
  EXPECT_GT(after["revision"].get<std::uint64_t>(), edited["revision"].get<std::uint64_t>());
  ASSERT_EQ(h.call("/trash").status, 200);
  EXPECT_EQ(page()["rewritten"], page()["revision"]);
}

TEST(ListPages, BadFieldsFailAndChangeNothing) {
  RouteHarness h;
  h.append(entry("Click", WindowSpec{}, "A"));
  const std::string before = h.call("/getState").body;
  for (const auto& [from, count] : std::vector<std::pair<std::string, std::string>>{
           {"-1", "1"}, {"x", "1"}, {"", "1"}, {" 1", "1"}, {"1", "+1"}, {"0", "10001"}, {"0", "1234567890"}}) {
    SCOPED_TRACE(from + "," + count);
    EXPECT_EQ(h.call("/getClicksPage", {{"from", from}, {"count", count}}).status, 500);
  }
  EXPECT_EQ(h.call("/getState").body, before);
  EXPECT_EQ(h.call("/getClicksPage", {{"count", "10000"}}).status, 200);
}

}  // namespace
}  // namespace rec
