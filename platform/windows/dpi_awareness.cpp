#include "platform/windows/dpi_awareness.h"

#include <windows.h>

namespace rec {
namespace {

template <class Function>
Function lookUp(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

bool perMonitorV2() noexcept {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto set = lookUp<SetContext>(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
  return set && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

bool perMonitorV1() noexcept {
  // shcore.dll's SetProcessDpiAwareness; 2 is PROCESS_PER_MONITOR_DPI_AWARE.
  using SetAwareness = HRESULT(WINAPI*)(int);
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  const auto set = lookUp<SetAwareness>(shcore, "SetProcessDpiAwareness");
  const bool done = set && SUCCEEDED(set(2));
  if (shcore) FreeLibrary(shcore);
  return done;
}

bool systemAware() noexcept { return SetProcessDPIAware() != FALSE; }

}  // namespace

DpiAwareness enableDpiAwareness(const DpiAwarenessCalls& calls) noexcept {
  if (calls.perMonitorV2()) return DpiAwareness::perMonitorV2;
  if (calls.perMonitorV1()) return DpiAwareness::perMonitorV1;
  (void)calls.system();
  return DpiAwareness::system;
}

DpiAwareness enablePerMonitorDpiAwareness() noexcept {
  return enableDpiAwareness({perMonitorV2, perMonitorV1, systemAware});
}

}  // namespace rec
