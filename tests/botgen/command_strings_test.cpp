#include "botgen/command_strings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rec
