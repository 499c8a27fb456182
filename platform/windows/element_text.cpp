#include "platform/windows/element_text.h"

#include <array>
#include <string_view>

namespace rec {
namespace {

// UIA_ButtonControlTypeId (50000) onwards, in id order.
constexpr long firstControlTypeId = 50000;
constexpr std::array<std::string_view, 41> controlTypeNames = {
    "Button",   "Calendar",  "CheckBox",  "ComboBox",     "Edit",        "Hyperlink",
    "Image",    "ListItem",  "List",      "Menu",         "MenuBar",     "MenuItem",
    "ProgressBar", "RadioButton", "ScrollBar", "Slider",  "Spinner",     "StatusBar",
    "Tab",      "TabItem",   "Text",      "ToolBar",      "ToolTip",     "Tree",
    "TreeItem", "Custom",    "Group",     "Thumb",        "DataGrid",    "DataItem",
    "Document", "SplitButton", "Window",  "Pane",         "Header",      "HeaderItem",
    "Table",    "TitleBar",  "Separator", "SemanticZoom", "AppBar",
};

}  // namespace

std::string controlTypeName(long controlTypeId) {
  const long index = controlTypeId - firstControlTypeId;
  if (index >= 0 && index < static_cast<long>(controlTypeNames.size()))
    return std::string(controlTypeNames[static_cast<std::size_t>(index)]);
  return std::to_string(controlTypeId);
}

std::string rectangleText(const RECT& r) {
  std::string text = "(";
  for (const LONG v : {r.left, r.top, r.right, r.bottom}) {
    if (text.size() > 1) text += ", ";
    text += std::to_string(v);
  }
  text += ')';
  return text;
}

}  // namespace rec
