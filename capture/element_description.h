#pragma once
#include <string>

#include "platform/desktop_automation.h"

namespace rec {

// The `win` of AppInfo, in one form on every platform, made from the element's neutral
// properties:
//   <control type>, class <class>, automation id <id>, rectangle <rectangle>, name <name>, handle <native handle>
// It adds no double quote or backslash of its own, so a WindowScope command string is
// valid JSON whenever the names in it hold none. A line break in a part becomes a blank.
// A part that cannot be read reads "?": the description never fails, so AppInfo never
// goes empty because of it.
std::string elementDescription(DesktopAutomation& desktop, const AutomationElement& e);

}  // namespace rec
