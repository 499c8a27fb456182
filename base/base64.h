#pragma once
#include <string>
#include <string_view>

namespace rec {

// Standard alphabet, padded, no line breaks.
std::string base64Encode(std::string_view bytes);

}  // namespace rec
