#include "platform/windows/dpi_awareness.h"

#include <windows.h>

namespace rec {

void enablePerMonitorDpiAwareness() noexcept {
  // Looked up at run time: Windows before 10 (1703) lacks the call.
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    auto setContext =
        reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (setContext && setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  }
  SetProcessDPIAware();
}

}  // namespace rec
