#pragma once
#include <string>
#include <string_view>

namespace rec {

// The fixed pieces of the designer's command strings, character for character. They are
// joined by hand around the inserted values, never written by the JSON writer.
namespace piece {
inline constexpr std::string_view kWindowScopeHead =
    R"({"module_name":"WindowsControl","module":"WindowScope","Selector":")";
inline constexpr std::string_view kWindowScopeTail = R"(","result":"app_connected"})";
inline constexpr std::string_view kClickHead =
    R"({"module_name":"WindowsControl","module":"Click","ClickType":"CLICK_SINGLE","MouseButton":"BTN_LEFT","Selector":")";
inline constexpr std::string_view kSetValueHead =
    R"({"module_name":"WindowsControl","module":"SetValue","Selector":")";
inline constexpr std::string_view kGetValueHead =
    R"({"module_name":"WindowsControl","module":"GetValue","Selector":")";
inline constexpr std::string_view kSelectItemHead =
    R"({"module_name":"WindowsControl","module":"SelectItem","Selector":")";
inline constexpr std::string_view kTextMiddle = R"(","Text":")";
inline constexpr std::string_view kItemMiddle = R"(","Item":")";
inline constexpr std::string_view kResultMiddle = R"(","result":")";
inline constexpr std::string_view kEnd = R"("})";
}  // namespace piece

// A backslash before every double quote; nothing else changes.
void appendQuoteEscaped(std::string& out, std::string_view text);
std::string quoteEscaped(std::string_view text);

// Appends the selector text (a record's JSON text, quote-escaped) to `selector` and, to
// `content`, what stands for it between the quotes of its own JSON text: both escapings
// in one pass over the record's text.
void appendSelectorTexts(std::string_view jsonTextOfRecord, std::string& selector, std::string& content);

// Command strings from a selector text (already quote-escaped) and the raw inserted value.
std::string windowScopeCommand(std::string_view selector);
std::string clickCommand(std::string_view selector);
std::string setValueCommand(std::string_view selector, std::string_view text);
std::string getValueCommand(std::string_view selector, std::string_view variable);
std::string selectItemCommand(std::string_view selector, std::string_view text);

}  // namespace rec
