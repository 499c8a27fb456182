#include <gtest/gtest.h>

#include "base/json_text.h"

namespace rec {
namespace {

struct JsonCase {
  const char* what;
  Json value;
  const char* text;
};

TEST(JsonText, WritesTheFixedForm) {
  const JsonCase cases[] = {
      {"e acute", Json::array({"\xC3\xA9"}), R"(["\u00e9"])"},
      {"above U+FFFF", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {"short escapes", "\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
      {"other controls and DEL", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"slash stands for itself", "a/b", R"("a/b")"},
      {"printable ASCII", " ~", R"(" ~")"},
      {"U+FFFF", "\xEF\xBF\xBF", R"("\uffff")"},
      {"position", Json({{"x", 10}, {"y", 20}}), R"({"x": 10, "y": 20})"},
      {"keys keep insertion order", Json({{"z", 1}, {"a", 2}}), R"({"z": 1, "a": 2})"},
      {"nested", Json({{"a", Json::array({1, Json({{"b", Json::array()}})})}}), R"({"a": [1, {"b": []}]})"},
      {"empty object", Json::object(), "{}"},
      {"empty array", Json::array(), "[]"},
      {"negative", -42, "-42"},
      {"int64 minimum", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"unsigned maximum", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {"whole double", 3.0, "3"},
      {"literals", Json::array({true, false, nullptr}), "[true, false, null]"},
      {"escaped key", Json({{"\xC3\xA9", "x"}}), R"({"\u00e9": "x"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonText(c.value), c.text) << c.what;
}

// Each invalid byte becomes one U+FFFD; what follows is read afresh.
TEST(JsonText, InvalidUtf8BecomesReplacementCharacter) {
  const std::pair<std::string, const char*> cases[] = {
      {"\xFF", R"("\ufffd")"},
      {"a\x80z", R"("a\ufffdz")"},
      {"\xC3", R"("\ufffd")"},                          // cut short at the end
      {"\xC3(", R"("\ufffd(")"},                        // bad continuation
      {"\xC0\xAF", R"("\ufffd\ufffd")"},                // overlong slash
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},      // encoded surrogate
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xE2\x82\xAC\xE2\x82", R"("\u20ac\ufffd\ufffd")"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(jsonText(bytes), text) << text;
}

// Long plain runs are scanned in blocks; a special byte must be seen at any offset.
TEST(JsonText, SpecialBytesAnywhereInALongRun) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\x1f", "\\u001f"}, {"\x7f", "\\u007f"},
      {"\xc3\xa9", "\\u00e9"}, {"\xff", "\\ufffd"}, {"\n", "\\n"}, {" ", " "}, {"~", "~"}};
  for (std::size_t at = 0; at < 40; ++at) {
    for (const auto& [raw, escaped] : specials) {
      const std::string before(at, 'a'), after(40 - at, 'b');
      EXPECT_EQ(jsonText(before + raw + after), "\"" + before + escaped + after + "\"") << at << " " << escaped;
    }
  }
}

TEST(JsonText, AppendsToExistingText) {
  std::string out = "x=";
  appendJsonText(out, Json::array({1}));
  EXPECT_EQ(out, "x=[1]");
}

}  // namespace
}  // namespace rec
