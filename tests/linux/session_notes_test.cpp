// The Wayland session line: given by either variable, and by nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/session_notes.h"

namespace rec {
namespace {

TEST(WaylandSessionLine, EitherVariableGivesTheOneLine) {
  struct Case {
    const char* waylandDisplay;  // nullptr: unset
    const char* sessionType;
    bool line;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},     {nullptr, "x11", false},        {"", "x11", false},
      {"", "", false},               {"wayland-0", nullptr, true},   {"wayland-0", "x11", true},
      {nullptr, "wayland", true},    {"", "Wayland", true},          {nullptr, "tty", false},
      {nullptr, "waylandx", false},  {nullptr, "waylan", false},
  };
  for (const auto& c : cases) {
    const std::string line = waylandSessionLine(c.waylandDisplay, c.sessionType);
    const std::string name = std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") + " / " +
                             (c.sessionType ? c.sessionType : "(unset)");
    if (!c.line) {
      EXPECT_EQ(line, "") << name;
      continue;
    }
    EXPECT_NE(line.find("only applications that run through XWayland can be recorded"), std::string::npos) << name;
    EXPECT_NE(line.find("X11 session"), std::string::npos) << name;
    EXPECT_NE(line.find("GDK_BACKEND=x11"), std::string::npos) << name;
    EXPECT_EQ(line.find('\n'), std::string::npos) << name;
  }
}

TEST(WaylandSessionLine, ReadFromTheEnvironment) {
  const char* saved = std::getenv("WAYLAND_DISPLAY");
  const std::string keep = saved ? saved : "";
  ::setenv("WAYLAND_DISPLAY", "wayland-1", 1);
  EXPECT_EQ(linuxStartLines(), std::vector<std::string>{waylandSessionLine("wayland-1", nullptr)});
  ::unsetenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  EXPECT_EQ(linuxStartLines().size(), type && std::string(type) == "wayland" ? 1u : 0u);
  if (saved) ::setenv("WAYLAND_DISPLAY", keep.c_str(), 1);
}

}  // namespace
}  // namespace rec
