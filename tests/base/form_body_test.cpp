#include <gtest/gtest.h>

#include <stdexcept>

#include "base/http_types.h"
#include "tests/support/form_request.h"

namespace rec {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(FormFields, UrlEncoded) {
  const std::pair<const char*, Fields> cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"t=a+b%20c%2B%26", {{"t", "a b c+&"}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"&&k&=v&", {{"k", ""}, {"", "v"}}},
      {"name=%C3%A9", {{"name", "\xC3\xA9"}}},
      {"", {}},
  };
  for (const auto& [body, fields] : cases) {
    EXPECT_EQ(parseFormFields(bodyRequest("application/x-www-form-urlencoded; charset=UTF-8", body)).all(), fields)
        << body;
  }
  const FormFields twice = parseFormFields(bodyRequest("application/x-www-form-urlencoded", "id=1&id=2"));
  EXPECT_EQ(twice.get("id"), "1");
}

TEST(FormFields, NeverFromTheQueryString) {
  EXPECT_FALSE(parseFormFields(bodyRequest("application/x-www-form-urlencoded", "", "/x?id=1")).get("id"));
  EXPECT_FALSE(parseFormFields(bodyRequest("", "id=1", "/x?id=1")).get("id"));
  EXPECT_FALSE(parseFormFields(bodyRequest("text/plain", "id=1")).get("id"));
}

TEST(FormFields, Multipart) {
  const std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"id\"\r\n"
      "\r\n"
      "abc\r\n"
      "--XyZ  \r\n"
      "content-disposition: form-data; filename=\"f;x.bin\"; name=\"file\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n" +
      std::string("\0\r\n--Xy\xFF", 9) +
      "\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=empty\r\n"
      "\r\n"
      "\r\n"
      "--XyZ--\r\n"
      "epilogue";
  const Fields expected = {{"id", "abc"}, {"file", std::string("\0\r\n--Xy\xFF", 9)}, {"empty", ""}};
  EXPECT_EQ(parseFormFields(bodyRequest("multipart/form-data; boundary=XyZ", body)).all(), expected);
  EXPECT_EQ(parseFormFields(bodyRequest("Multipart/Form-Data; charset=x; boundary=\"XyZ\"", body)).all(), expected);
  EXPECT_TRUE(parseFormFields(bodyRequest("multipart/form-data; boundary=b", "--b--\r\n")).all().empty());
}

TEST(FormFields, MalformedMultipartIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"multipart/form-data", "--b--"},                                           // no boundary
      {"multipart/form-data; boundary=\"b", "--b--"},                             // unterminated quote
      {"multipart/form-data; boundary=b", "nothing here"},                        // boundary never seen
      {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=a\r\n\r\nv"},  // not closed
      {"multipart/form-data; boundary=b", "--b\r\n\r\nv\r\n--b--"},               // no name
      {"multipart/form-data; boundary=b", "--b\r\nbroken header\r\n\r\nv\r\n--b--"},
      {"multipart/form-data; boundary=b", "--bjunk\r\n"},
      {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=a"},  // header never ends
  };
  for (const auto& [type, body] : cases) {
    EXPECT_THROW(parseFormFields(bodyRequest(type, body)), std::invalid_argument) << type << " | " << body;
  }
}

// Arbitrary bytes must give fields or invalid_argument, nothing else.
TEST(FormFields, SurvivesArbitraryBytes) {
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::string alphabet = "-b\r\n\"; =:name";
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    const int n = next() % 80;
    for (int i = 0; i < n; ++i) {
      body.push_back(next() % 4 == 0 ? static_cast<char>(next()) : alphabet[next() % alphabet.size()]);
    }
    try {
      (void)parseFormFields(bodyRequest("multipart/form-data; boundary=b", body));
    } catch (const std::invalid_argument&) {
    }
  }
}

}  // namespace
}  // namespace rec
