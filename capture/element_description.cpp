#include "capture/element_description.h"

#include <string_view>

namespace rec {
namespace {

constexpr std::string_view kUnreadable = "?";

// A line break becomes a blank, so that the description stays one line.
template <typename Read>
void appendPart(std::string& out, std::string_view label, Read read) {
  out += label;
  std::string text;
  try {
    text = read();
  } catch (...) {
    text = kUnreadable;
  }
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
}

}  // namespace

std::string elementDescription(DesktopAutomation& desktop, const AutomationElement& e) {
  std::string out;
  appendPart(out, "", [&] { return desktop.controlTypeName(e); });
  appendPart(out, ", class ", [&] { return desktop.className(e); });
  appendPart(out, ", automation id ", [&] { return desktop.automationId(e); });
  appendPart(out, ", rectangle ", [&] { return desktop.boundingRectangle(e); });
  appendPart(out, ", name ", [&] { return desktop.name(e); });
  appendPart(out, ", handle ", [&] { return std::to_string(desktop.nativeWindowHandle(e)); });
  return out;
}

}  // namespace rec
