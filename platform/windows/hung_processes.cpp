#include "platform/windows/hung_processes.h"

namespace rec {

HungApps& hungProcesses() {
  static HungApps processes;
  return processes;
}

std::string processAtPoint(POINT point) {
  const HWND window = WindowFromPoint(point);
  DWORD process = 0;
  if (!window || !GetWindowThreadProcessId(window, &process) || process == 0) return "";
  return std::to_string(process);
}

}  // namespace rec
