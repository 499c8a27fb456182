#include <gtest/gtest.h>

#include <string>

#include "botgen/command_strings.h"
#include "tests/support/route_harness.h"

namespace rec {
namespace {

// The selector the page copies is the one the bot's action command carries.
TEST(SelectorText, IsTheTextInTheEntrysActionCommand) {
  RouteHarness h;
  h.append(entry("Click", WindowSpec{}, "OK"));
  h.append(entry("SetValue", WindowSpec{.handle = 7, .title = "Fac\"tura — ü"}, "Total \\ \"x\""));
  const Json bot = Json::parse(h.call("/getBot").body);
  const Json& block = bot["project"]["commands"][1]["children"];
  for (const char* position : {"0", "1", "-1"}) {
    SCOPED_TRACE(position);
    const HttpReply reply = h.call("/getSelector", {{"position", position}});
    ASSERT_EQ(reply.status, 200);
    const Json got = Json::parse(reply.body);
    const std::size_t at = std::string(position) == "0" ? 0 : 1;
    EXPECT_EQ(got["id"], (*h.clicks()[at])["id"]);
    const std::string selector = got["selector"].get<std::string>();
    EXPECT_EQ(Json::parse(selector), (*h.clicks()[at])["element"]);
    bool found = false;
    for (const Json& command : block) {
      found = found || command["command"].get<std::string>().find("\"Selector\":\"" + quoteEscaped(selector) + "\"") !=
                           std::string::npos;
    }
    EXPECT_TRUE(found) << selector;
  }
  EXPECT_EQ(h.call("/getSelector", {{"position", "2"}}).status, 500);
  EXPECT_EQ(h.call("/getSelector", {{"position", "x"}}).status, 500);
  // No capture yet: no selector.
  EXPECT_EQ(h.call("/getSelector").body, R"({"id": null, "selector": ""})");
}

}  // namespace
}  // namespace rec
