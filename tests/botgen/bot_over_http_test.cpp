#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/route_harness.h"
#include "tests/support/test_http.h"

namespace rec {
namespace {

// /getBot and the list routes through the real HTTP service on a loopback port.
TEST(BotOverHttp, RoutesAnswerThroughTheService) {
  RouteHarness h;
  h.append(entry("SetValue", WindowSpec{}, "OK"));
  test::TestServer server(h.table);

  const test::TestReply changed = server.post("/changeText", "text=&position=0&newText=say+%22hi%22");
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "");
  const test::TestReply clicks = server.get("/getClicks");
  EXPECT_EQ(clicks.status, 200);
  EXPECT_EQ(clicks.header("Content-type"), "application/json");
  EXPECT_NE(clicks.body.find(R"("text": "say \"hi\"")"), std::string::npos) << clicks.body;

  const test::TestReply get = server.get("/getBot");
  const test::TestReply post = server.post("/getBot", "");
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_EQ(get.header("Content-type"), "application/json");
  const std::regex id("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_EQ(std::regex_replace(get.body, id, "ID"), std::regex_replace(post.body, id, "ID"));
  EXPECT_NE(get.body.find(R"(\",\"Text\":\"say \\\"hi\\\"\"})"), std::string::npos) << get.body;

  EXPECT_EQ(server.get("/trash").body, "[]");
  EXPECT_EQ(server.get("/getBot").status, 500);
}

}  // namespace
}  // namespace rec
