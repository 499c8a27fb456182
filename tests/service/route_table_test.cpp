#include <gtest/gtest.h>

#include <stdexcept>

#include "service/route_table.h"
#include "app/routes.h"
#include "tests/support/form_request.h"

namespace rec {
namespace {

class RouteTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.allowed_origin = "http://designer:9";
    auto reply = [this](std::string name) {
      return [this, name](const RouteRequest& r) {
        calls.push_back(name + ":" + r.pathArg());
        return HttpReply::json("\"" + name + "\"");
      };
    };
    table.add("/first", kGetPost, enable_cors(state, reply("first")));
    table.add(kFilePattern, kGet, enable_cors(state, reply("file")));
    table.add("/getClicks", kGetPost, enable_cors(state, reply("clicks")));
    table.add("/", kGet, enable_cors(state, reply("index")));
    table.add("/empty", kGetPost, enable_cors(state, [](const RouteRequest&) { return HttpReply::empty(); }));
    table.add("/fail", kGetPost, enable_cors(state, [](const RouteRequest&) -> HttpReply {
                throw std::out_of_range("position 3 is outside the list");
              }));
  }

  RecorderState state;
  RouteTable table;
  std::vector<std::string> calls;
};

TEST_F(RouteTableTest, ExactPathsWinOverThePattern) {
  const std::pair<const char*, const char*> cases[] = {
      {"/getClicks", "clicks:"},  {"/first", "first:"},         {"/", "index:"},
      {"/main.html", "file:main.html"}, {"/a/b/../c.js", "file:a/b/../c.js"}, {"/getClicks/", "file:getClicks/"},
  };
  for (const auto& [path, call] : cases) {
    calls.clear();
    EXPECT_EQ(table.dispatch(requestTo("GET", path)).status, 200) << path;
    EXPECT_EQ(calls, std::vector<std::string>{call}) << path;
  }
}

TEST_F(RouteTableTest, RefusedMethodsNeverReachTheHandler) {
  const std::pair<const char*, const char*> cases[] = {
      {"PUT", "/getClicks"}, {"OPTIONS", "/getClicks"}, {"POST", "/main.html"},
      {"OPTIONS", "/main.html"}, {"DELETE", "/first"}, {"POST", "/"},
      {"HEAD", "/getClicks"}, {"HEAD", "/main.html"}, {"HEAD", "/"},
  };
  for (const auto& [method, path] : cases) {
    EXPECT_EQ(table.dispatch(requestTo(method, path)).status, 405) << method << " " << path;
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(table.dispatch(requestTo("POST", "/getClicks")).body, "\"clicks\"");
}

TEST_F(RouteTableTest, EveryReplyKindCarriesTheCrossOriginHeaders) {
  for (const char* path : {"/getClicks", "/empty", "/main.html"}) {
    const HttpReply reply = table.dispatch(requestTo("GET", path));
    auto header = [&](const std::string& name) {
      for (const auto& [n, v] : reply.headers) {
        if (n == name) return v;
      }
      return std::string("(absent)");
    };
    EXPECT_EQ(header("Access-Control-Allow-Origin"), "http://designer:9") << path;
    EXPECT_EQ(header("Access-Control-Allow-Methods"), "GET, POST, PUT, OPTIONS") << path;
    EXPECT_EQ(header("Access-Control-Allow-Headers"),
              "Origin, Accept, Content-Type, X-Requested-With, X-CSRF-Token")
        << path;
  }
  const HttpReply empty = table.dispatch(requestTo("POST", "/empty"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());
}

TEST_F(RouteTableTest, HandlerFailureIsA500WithItsText) {
  const HttpReply reply = table.dispatch(requestTo("POST", "/fail"));
  EXPECT_EQ(reply.status, 500);
  EXPECT_NE(reply.body.find("position 3 is outside the list"), std::string::npos);
  EXPECT_EQ(table.dispatch(requestTo("GET", "/getClicks")).status, 200);
}

TEST(RouteTable, WithoutAPatternAnUnknownPathIs404) {
  RouteTable table;
  table.add("/a", kGet, [](const RouteRequest&) { return HttpReply::empty(); });
  EXPECT_EQ(table.dispatch(requestTo("GET", "/b")).status, 404);
}

}  // namespace
}  // namespace rec
