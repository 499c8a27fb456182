#pragma once
#include <string>
#include <vector>

namespace rec {

// The help's paragraph on what a Linux desktop must give the recorder.
std::string linuxDesktopNeeds();

// The start-up line of a Wayland session, where the X11 pointer, input and screen image
// reach only applications that run through XWayland; "" in any other session. The
// arguments are the values of WAYLAND_DISPLAY and XDG_SESSION_TYPE, null when unset.
std::string waylandSessionLine(const char* waylandDisplay, const char* sessionType);

// The console lines a Linux start-up begins with, from this process's environment.
std::vector<std::string> linuxStartLines();

}  // namespace rec
