#include <gtest/gtest.h>

#include <string>

#include "service/request_checks.h"

namespace rec {
namespace {

constexpr const char* kDesigner = "http://designer.example:8080";

struct RefusalCase {
  std::uint16_t port;
  HeaderFields headers;
  unsigned version;
  const char* refusal;  // nullptr: served
};

TEST(RequestChecks, RefusalByHostOriginAndFetchSite) {
  const char* host = "unknown Host";
  const char* missing = "missing Host";
  const char* cross = "cross-site request";
  const RefusalCase cases[] = {
      {5002, {{"host", "127.0.0.1:5002"}}, 11, nullptr},
      {5002, {{"host", "LOCALHOST:5002"}}, 11, nullptr},
      {5002, {{"host", "[::1]:5002"}}, 11, nullptr},
      {5002, {{"host", "127.0.0.1"}}, 11, host},
      {5002, {{"host", "127.0.0.1:5003"}}, 11, host},
      {5002, {{"host", "127.0.0.1:05002"}}, 11, host},
      {5002, {{"host", "evil.example:5002"}}, 11, host},
      {5002, {{"host", "localhost.evil.example:5002"}}, 11, host},
      {5002, {{"host", " 127.0.0.1:5002"}}, 11, host},
      {5002, {{"host", ""}}, 11, host},
      {5002, {{"host", "evil.example"}, {"host", "127.0.0.1:5002"}}, 11, host},  // the first one counts
      {80, {{"host", "localhost"}}, 11, nullptr},
      {80, {{"host", "localhost:80"}}, 11, nullptr},
      {80, {{"host", "evil.example"}}, 11, host},
      {5002, {}, 11, missing},
      {5002, {}, 10, nullptr},
      {5002, {{"origin", "http://evil.example"}}, 10, cross},
      {5002, {{"host", "localhost:5002"}, {"origin", kDesigner}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"origin", "HTTP://Designer.Example:8080"}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"origin", "http://127.0.0.1:5002"}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"origin", "HTTP://LocalHost:5002"}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"origin", "http://[::1]:5002"}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"origin", "https://127.0.0.1:5002"}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"origin", "http://127.0.0.1:5002/"}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"origin", "null"}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"origin", ""}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"sec-fetch-site", "cross-site"}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"sec-fetch-site", "Same-Site"}}, 11, cross},
      {5002, {{"host", "localhost:5002"}, {"sec-fetch-site", "same-origin"}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"sec-fetch-site", "none"}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"sec-fetch-site", "cross-site"}, {"origin", kDesigner}}, 11, nullptr},
      {5002, {{"host", "localhost:5002"}, {"sec-fetch-site", "cross-site"}, {"origin", "http://evil.example"}}, 11,
       cross},
  };
  for (const auto& c : cases) {
    const TrustedSites sites(c.port, kDesigner);
    const char* why = requestRefusal(sites, c.headers, c.version);
    std::string shown;
    for (const auto& [name, value] : c.headers) shown += name + ": " + value + "; ";
    EXPECT_STREQ(why, c.refusal) << "port " << c.port << ", HTTP/" << c.version / 10 << "." << c.version % 10
                                 << ", " << shown;
  }
}

TEST(RequestChecks, WithoutAConfiguredOriginOnlyOurOwnPass) {
  const TrustedSites sites(5002, "");
  EXPECT_STREQ(requestRefusal(sites, {{"host", "127.0.0.1:5002"}, {"origin", ""}}, 11), "cross-site request");
  EXPECT_EQ(requestRefusal(sites, {{"host", "127.0.0.1:5002"}, {"origin", "http://localhost:5002"}}, 11), nullptr);
}

TEST(RequestChecks, TargetPathAndItsDecoding) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/"},
      {"/getClicks?x=1", "/getClicks"},
      {"/a%20b/c%2Fd?x#f", "/a b/c/d"},
      {"/page#part?x", "/page"},
      {"/a+b", "/a+b"},
      {"/%e2%82%AC", "/\xe2\x82\xac"},
      {"/bad%zz%4", "/bad%zz%4"},
      {"/end%", "/end%"},
      {"/end%4", "/end%4"},
      {"/nul%00x", "/nul\0x"s},
      {"/%2e%2e/secret", "/../secret"},
      {"http://127.0.0.1:5002/getClicks?x", "/getClicks"},
      {"https://localhost/a%41", "/aA"},
      {"http://127.0.0.1:5002", "/"},
      {"http://", "http://"},
      {"", ""},
  };
  for (const auto& [target, expected] : cases) {
    std::string path = "left over";
    percentDecodePath(targetPath(target), path);
    EXPECT_EQ(path, expected) << target;
  }
}

TEST(RequestChecks, HeaderTextNeverSplitsTheReply) {
  const std::pair<const char*, const char*> cases[] = {
      {"application/json", "application/json"},
      {"a\r\nSet-Cookie: x=1", "aSet-Cookie: x=1"},
      {"\r\n\r\n<html>", "<html>"},
      {"only\rcr", "onlycr"},
      {"only\nlf", "onlylf"},
      {"tab\tand colon: kept", "tab\tand colon: kept"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    std::string out = "X: ";
    appendHeaderText(out, text);
    EXPECT_EQ(out, std::string("X: ") + expected) << text;
  }
}

TEST(RequestChecks, NamesAndCase) {
  std::string name = "a longer name that was here";
  lowerCaseInto(name, "Sec-Fetch-SITE");
  EXPECT_EQ(name, "sec-fetch-site");
  EXPECT_TRUE(equalsNoCase("LocalHost:5002", "localhost:5002"));
  EXPECT_FALSE(equalsNoCase("localhost:5002", "localhost:500"));
  EXPECT_FALSE(equalsNoCase("\xc4", "\xe4"));  // only ASCII letters fold
  const HeaderFields headers{{"origin", "first"}, {"origin", "second"}};
  ASSERT_NE(findHeader(headers, "origin"), nullptr);
  EXPECT_EQ(*findHeader(headers, "origin"), "first");
  EXPECT_EQ(findHeader(headers, "Origin"), nullptr);
}

}  // namespace
}  // namespace rec
