#pragma once
#include <string>
#include <string_view>

namespace rec {

// UTF-8 <-> UTF-16 for the wide Win32 and COM calls; invalid input becomes U+FFFD.
[[nodiscard]] std::wstring toWide(std::string_view utf8);
[[nodiscard]] std::string fromWide(std::wstring_view utf16);

}  // namespace rec
