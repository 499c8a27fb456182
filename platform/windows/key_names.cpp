#include "platform/windows/key_names.h"

#include <windows.h>

namespace rec {
namespace {

// Appended, not "prefix" + text: g++ 12 warns falsely (-Wrestrict) on that at -O3.
std::string numbered(const char* prefix, unsigned number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

}  // namespace

std::string keyName(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk - 'A' + 'a'));
  if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
  if (vk >= VK_F1 && vk <= VK_F24) return numbered("f", vk - VK_F1 + 1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return numbered("kp_", vk - VK_NUMPAD0);
  switch (vk) {
    case VK_ESCAPE: return "esc";
    case VK_RETURN: return "return";
    case VK_SPACE: return "space";
    case VK_TAB: return "tab";
    case VK_BACK: return "backspace";
    case VK_DELETE: return "delete";
    case VK_INSERT: return "insert";
    case VK_HOME: return "home";
    case VK_END: return "end";
    case VK_PRIOR: return "prior";
    case VK_NEXT: return "next";
    case VK_LEFT: return "left";
    case VK_RIGHT: return "right";
    case VK_UP: return "up";
    case VK_DOWN: return "down";
    case VK_SHIFT:
    case VK_LSHIFT: return "shift_l";
    case VK_RSHIFT: return "shift_r";
    case VK_CONTROL:
    case VK_LCONTROL: return "control_l";
    case VK_RCONTROL: return "control_r";
    case VK_MENU:
    case VK_LMENU: return "alt_l";
    case VK_RMENU: return "alt_r";
    case VK_LWIN: return "super_l";
    case VK_RWIN: return "super_r";
    case VK_APPS: return "menu";
    case VK_CAPITAL: return "caps_lock";
    case VK_NUMLOCK: return "num_lock";
    case VK_SCROLL: return "scroll_lock";
    case VK_PAUSE: return "pause";
    case VK_SNAPSHOT: return "print";
    case VK_MULTIPLY: return "kp_multiply";
    case VK_ADD: return "kp_add";
    case VK_SUBTRACT: return "kp_subtract";
    case VK_DECIMAL: return "kp_decimal";
    case VK_DIVIDE: return "kp_divide";
    case VK_OEM_1: return "semicolon";
    case VK_OEM_PLUS: return "equal";
    case VK_OEM_COMMA: return "comma";
    case VK_OEM_MINUS: return "minus";
    case VK_OEM_PERIOD: return "period";
    case VK_OEM_2: return "slash";
    case VK_OEM_3: return "grave";
    case VK_OEM_4: return "bracketleft";
    case VK_OEM_5: return "backslash";
    case VK_OEM_6: return "bracketright";
    case VK_OEM_7: return "apostrophe";
    case VK_OEM_102: return "less";
    default: return numbered("vk", vk);
  }
}

}  // namespace rec
