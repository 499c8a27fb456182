#pragma once
#include <optional>
#include <string_view>

#include "capture/image.h"

namespace rec {

// Decodes the PNGs that screen captures produce (8-bit RGB or RGBA, not interlaced) with
// zlib, a row at a time. Returns nothing for any other kind, which the general decoder
// then takes; throws std::runtime_error for a damaged file of this kind.
std::optional<Image> decodeCommonPng(std::string_view bytes);

}  // namespace rec
