#include "platform/linux/session_notes.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/linux/atspi_wire.h"

namespace rec {

std::string linuxDesktopNeeds() {
  return "It needs an X11 desktop session: DISPLAY names the X server (pointer, clicks,\n"
         "keys and the screen image come from there), and DBUS_SESSION_BUS_ADDRESS the\n"
         "session bus that leads to the accessibility bus (at-spi2-core), on which the\n"
         "applications show their elements. zenity asks for a set-text entry's text, and\n"
         "xdg-open sends the browser to the page. In a Wayland session only applications\n"
         "that run through XWayland can be recorded.\n";
}

std::string waylandSessionLine(const char* waylandDisplay, const char* sessionType) {
  const bool display = waylandDisplay != nullptr && *waylandDisplay != '\0';
  bool typed = false;
  if (sessionType != nullptr) {
    const std::string_view type = sessionType;
    constexpr std::string_view wayland = "wayland";
    typed = type.size() == wayland.size();
    for (std::size_t i = 0; typed && i < type.size(); ++i) {
      const char c = type[i] >= 'A' && type[i] <= 'Z' ? static_cast<char>(type[i] - 'A' + 'a') : type[i];
      typed = c == wayland[i];
    }
  }
  if (!display && !typed) return {};
  return "this is a Wayland session: only applications that run through XWayland can be recorded; "
         "choose an X11 session (\"on Xorg\") at the login screen, or start the application under X11 "
         "(GDK_BACKEND=x11 for GTK, QT_QPA_PLATFORM=xcb for Qt, MOZ_ENABLE_WAYLAND=0 for Firefox, "
         "--ozone-platform=x11 for Chromium and Electron)";
}

std::vector<std::string> linuxStartLines() {
  std::vector<std::string> lines;
  if (auto line = waylandSessionLine(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
      !line.empty()) {
    lines.push_back(std::move(line));
  }
  if (auto line = tableRuleLine(tableRule(), atspiVersion()); !line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace rec
