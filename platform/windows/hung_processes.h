#pragma once
// The Windows backend's record of applications that did not answer UI Automation in
// time, by process: the element under the pointer is not asked of one while it cools
// down. The main thread's alone, where every UI Automation call is made.
#include <windows.h>

#include <string>

#include "platform/hung_apps.h"

namespace rec {

HungApps& hungProcesses();

// The process of the window at `point` (asking the window manager, not the window), ""
// when there is none.
std::string processAtPoint(POINT point);

}  // namespace rec
