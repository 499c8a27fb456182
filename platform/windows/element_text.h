#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace rec {

// The programmatic name of a UIA_*ControlTypeId without "Control" ("Button", "Pane",
// ...); an unknown id as its decimal number.
[[nodiscard]] std::string controlTypeName(long controlTypeId);

// "(left, top, right, bottom)".
[[nodiscard]] std::string rectangleText(const RECT& rectangle);

}  // namespace rec
