#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/utf8_decode.h"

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

// The form written one character at a time, for the writer's blocks, buffer and short
// cuts to be checked against.
std::string modelContent(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  const auto unit = [](std::string& out, unsigned u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  };
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned c = s[i];
    const char* shortForm = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\b' ? "\\b" : c == '\f' ? "\\f"
                          : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
    if (shortForm) {
      out += shortForm;
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x80) {
      unit(out, c);
      ++i;
    } else {
      char32_t cp = 0;
      const std::size_t length = decodeUtf8At(s, text.size(), i, cp);
      if (length == 0) {
        unit(out, 0xFFFD);
        ++i;
        continue;
      }
      if (cp > 0xFFFF) {
        unit(out, 0xD800 + ((cp - 0x10000) >> 10));
        unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(out, cp);
      }
      i += length;
    }
  }
  return out;
}

std::string model(const Json& v) {
  std::string out;
  if (v.is_object()) {
    out += "{";
    for (const auto& [key, member] : v.items()) {
      if (out.size() > 1) out += ", ";
      out += "\"" + modelContent(key) + "\": " + model(member);
    }
    return out + "}";
  }
  if (v.is_array()) {
    out += "[";
    for (const auto& element : v) {
      if (out.size() > 1) out += ", ";
      out += model(element);
    }
    return out + "]";
  }
  if (v.is_string()) return "\"" + modelContent(v.get<std::string>()) + "\"";
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  return "null";
}

// Strings at the lengths where the writer changes its way (short ones, blocks of 16 and
// 64 bytes, runs past its buffer, a thumbnail's length), clean, with a special byte here
// and there, or thick with them; trees of them, a few levels deep.
class RandomTrees {
 public:
  std::string text() {
    static const std::size_t lengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 47, 63, 64, 65, 127, 255, 511, 512, 513, 1500, 4095, 4096, 4097, 10416};
    static const std::string_view specials[] = {"\"", "\\", "\n", "\t", std::string_view("\0", 1), "\x1f", "\x7f",
                                                "\xc3\xa9", "\xe2\x80\x94", "\xf0\x9f\x98\x80", "\xff", "\xc3", "\xed\xa0\x80"};
    // Printable ASCII but the quote and the backslash, which stand for themselves.
    static const char plain[] = " !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    const std::size_t length = lengths[pick(std::size(lengths))];
    const int density = static_cast<int>(pick(3));  // none, sparse, thick
    std::string out;
    while (out.size() < length) {
      const bool special = density == 2 ? pick(2) == 0 : density == 1 && pick(200) == 0;
      if (special)
        out += specials[pick(std::size(specials))];
      else
        out += plain[pick(std::size(plain) - 1)];
    }
    return out;
  }
  Json tree(int depth) {
    switch (depth > 2 ? 3 + pick(3) : pick(6)) {
      case 0: {
        Json object = Json::object();
        for (std::size_t n = pick(8); n > 0; --n) object[pick(2) ? text().substr(0, 20) : text()] = tree(depth + 1);
        return object;
      }
      case 1: {
        Json array = Json::array();
        for (std::size_t n = pick(16); n > 0; --n) array.push_back(tree(depth + 1));
        return array;
      }
      case 2: return static_cast<std::int64_t>(rng_()) - (std::int64_t{1} << 31);
      case 3: return pick(2) ? Json(pick(2) == 0) : Json(nullptr);
      default: return text();
    }
  }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  std::mt19937 rng_{20261219};
};

TEST(JsonText, WritesWhatAPlainModelWrites) {
  RandomTrees random;
  for (int i = 0; i < 300; ++i) {
    const Json value = random.tree(0);
    const std::string expected = model(value);
    ASSERT_EQ(jsonText(value), expected) << "tree " << i;
    std::string out = "x";
    appendJsonText(out, value);
    ASSERT_EQ(out, "x" + expected) << "tree " << i;
  }
  for (int i = 0; i < 300; ++i) {
    const std::string text = random.text();
    std::string out = "x";
    appendJsonStringContent(out, text);
    ASSERT_EQ(out, "x" + modelContent(text)) << "string " << i;
  }
  // Many short values: the text passes through the writer's buffer many times over.
  Json many = Json::array();
  for (int i = 0; i < 5000; ++i) many.push_back(i % 3 ? Json("v" + std::to_string(i)) : Json(i));
  EXPECT_EQ(jsonText(many), model(many));
}

TEST(JsonText, AppendsToExistingText) {
  std::string out = "x=";
  appendJsonText(out, Json::array({1}));
  EXPECT_EQ(out, "x=[1]");
}

}  // namespace
}  // namespace rec
