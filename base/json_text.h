#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rec {

// Record values keep their keys in insertion order: the order is part of every format.
using Json = nlohmann::ordered_json;

// The one JSON text form the system writes: ", " and ": " separators, keys in stored
// order, everything outside U+0020..U+007E as \u escapes of UTF-16 code units, no
// indentation, no trailing newline. Invalid UTF-8 in strings is written as U+FFFD.
void appendJsonText(std::string& out, const Json& value);
std::string jsonText(const Json& value);
// What stands between the quotes of a string's JSON text, by the same rules.
void appendJsonStringContent(std::string& out, std::string_view text);

}  // namespace rec
