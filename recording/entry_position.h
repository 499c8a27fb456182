#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace rec {

// The index named by an entry position: decimal, optional sign, blanks around it
// ignored, negative counting from the end. Throws std::invalid_argument (absent, not
// a whole number) or std::out_of_range (outside the list) with a readable text.
std::size_t resolveEntryPosition(const std::optional<std::string>& field, std::size_t size);

}  // namespace rec
