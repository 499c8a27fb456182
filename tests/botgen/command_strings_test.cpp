#include "botgen/command_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_text.h"

namespace rec {
namespace {

TEST(CommandStrings, FixedPiecesHaveTheirExactLengths) {
  const struct {
    std::string_view piece;
    std::size_t length;
  } cases[] = {
      {piece::kWindowScopeHead, 67}, {piece::kWindowScopeTail, 27}, {piece::kClickHead, 113},
      {piece::kEnd, 2},              {piece::kSetValueHead, 64},    {piece::kTextMiddle, 10},
      {piece::kGetValueHead, 64},    {piece::kResultMiddle, 12},    {piece::kSelectItemHead, 66},
      {piece::kItemMiddle, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(c.piece.size(), c.length) << c.piece;
}

TEST(CommandStrings, QuoteEscapingTouchesOnlyDoubleQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {R"(say "hi")", R"(say \"hi\")"},
      {R"("")", R"(\"\")"},
      {R"(C:\dir\"x")", R"(C:\dir\\"x\")"},  // a backslash stays single
      {"tab\there\n", "tab\there\n"},
      {"Gr\u00fc\u00dfe \"\u00e9\"", "Gr\u00fc\u00dfe \\\"\u00e9\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteEscaped(c.in), c.out) << c.in;
}

TEST(CommandStrings, ValuesGoBetweenTheFixedPieces) {
  EXPECT_EQ(setValueCommand("S", R"(a"b)"),
            R"({"module_name":"WindowsControl","module":"SetValue","Selector":"S","Text":"a\"b"})");
  EXPECT_EQ(selectItemCommand("S", ""),
            R"({"module_name":"WindowsControl","module":"SelectItem","Selector":"S","Item":""})");
  EXPECT_EQ(getValueCommand("S", "text12"),
            R"({"module_name":"WindowsControl","module":"GetValue","Selector":"S","result":"text12"})");
  EXPECT_EQ(windowScopeCommand("S"),
            R"({"module_name":"WindowsControl","module":"WindowScope","Selector":"S","result":"app_connected"})");
}

// The one-pass writer against the two escapings done one after the other, around the
// 16-byte steps, the 512-byte slices and the end of the text, and for bytes that no
// JSON text holds (which take the long way).
TEST(CommandStrings, SelectorTextsInOnePassMatchBothEscapingsInTurn) {
  const auto at = [](std::size_t size, std::size_t position, char c) {
    std::string text(size, 'a');
    if (position < size) text[position] = c;
    return text;
  };
  std::string denseQuotes;
  for (int i = 0; i < 300; ++i) denseQuotes += R"({"k": "v\"w"}, )";
  const std::string cases[] = {
      "",
      "x",
      R"(")",
      R"(\)",
      R"({"name": "Desktop", "path": "C:\\Apps\\x.exe", "t": "say \"hi\"", "u": "\u00e9"})",
      at(15, 14, '"'),
      at(16, 15, '"'),
      at(31, 16, '\\'),
      at(32, 31, '"'),
      at(33, 32, '"'),
      at(48, 0, '"'),
      at(511, 510, '"'),
      at(512, 511, '"'),
      at(513, 512, '\\'),
      at(1030, 515, '"'),
      denseQuotes,
      std::string(40, '"') + std::string(40, '\\'),
      at(40, 20, '\n'),
      at(40, 39, '\x7f'),
      at(600, 550, '\xc3') + "\xa9\"",
      "Gr\u00fc\u00dfe \"x\"",
  };
  for (const std::string& json : cases) {
    const std::string wantSelector = quoteEscaped(json);
    std::string wantContent = "<";
    appendJsonStringContent(wantContent, wantSelector);
    std::string selector = ">", content = "<";
    appendSelectorTexts(json, selector, content);
    EXPECT_EQ(selector, ">" + wantSelector) << json;
    EXPECT_EQ(content, wantContent) << json;
  }
}

}  // namespace
}  // namespace rec
