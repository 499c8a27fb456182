#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace rec {

// What one cached read of an element yields.
struct ElementProperties {
  std::string name;
  std::string className;
  std::string automationId;
  long controlType = 0;
  std::int64_t nativeWindowHandle = 0;
  RECT rectangle{};
  DWORD processId = 0;
};

// The programmatic name of a UIA_*ControlTypeId without "Control" ("Button", "Pane",
// ...); an unknown id as its decimal number.
[[nodiscard]] std::string controlTypeName(long controlTypeId);

// "(left, top, right, bottom)".
[[nodiscard]] std::string rectangleText(const RECT& rectangle);

// Control type, class name, automation id, rectangle, name and handle on one line.
[[nodiscard]] std::string elementDescriptionText(const ElementProperties& element);

}  // namespace rec
