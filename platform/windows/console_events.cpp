#include "platform/windows/console_events.h"

#include <csignal>

namespace rec {
namespace {

// Windows gives a close handler five seconds before it ends the process.
constexpr DWORD closeWaitMs = 4000;

// Set when main is done; manual reset, so every waiting handler sees it.
HANDLE finished = nullptr;

}  // namespace

ConsoleStopEvents::ConsoleStopEvents() noexcept {
  finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(handle, TRUE);
}

ConsoleStopEvents::~ConsoleStopEvents() {
  if (finished) SetEvent(finished);
  SetConsoleCtrlHandler(handle, FALSE);
}

BOOL WINAPI ConsoleStopEvents::handle(DWORD event) noexcept {
  switch (event) {
    case CTRL_BREAK_EVENT:
      std::raise(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      std::raise(SIGINT);
      if (finished) WaitForSingleObject(finished, closeWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace rec
