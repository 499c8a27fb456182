#pragma once
#include <windows.h>

namespace rec {

// Ctrl+Break, the console window's close box, log-off and shut-down stop the recorder
// as Ctrl+C does: they raise SIGINT, on which the service stops and the hooks are
// removed on the way out of main. Windows ends the process once the handler of a close,
// log-off or shut-down returns, so the handler waits (a few seconds at most) until this
// object is destroyed at the end of main. Ctrl+C itself is the C runtime's.
class ConsoleStopEvents {
 public:
  ConsoleStopEvents() noexcept;
  ~ConsoleStopEvents();
  ConsoleStopEvents(const ConsoleStopEvents&) = delete;
  ConsoleStopEvents& operator=(const ConsoleStopEvents&) = delete;

  // The console control handler: TRUE for an event it took.
  static BOOL WINAPI handle(DWORD event) noexcept;
};

}  // namespace rec
