#pragma once
#include <string>
#include <string_view>

namespace rec {

// The one UTF-8 / UTF-16 converter. Invalid sequences and lone surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

}  // namespace rec
