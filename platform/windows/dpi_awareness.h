#pragma once

namespace rec {

enum class DpiAwareness { perMonitorV2, perMonitorV1, system };

// The three ways to make a process DPI aware, best first; each says whether it took.
struct DpiAwarenessCalls {
  bool (*perMonitorV2)() noexcept;
  bool (*perMonitorV1)() noexcept;
  bool (*system)() noexcept;
};

// The first of the calls that takes: per-monitor v2 (Windows 10 1703 on), per-monitor
// v1 (Windows 8.1 on, where the hooks already report per-monitor positions) and the
// system-wide awareness, which is what is left when both fail.
DpiAwareness enableDpiAwareness(const DpiAwarenessCalls& calls) noexcept;

// The same over the system's calls, looked up at run time, so that hook coordinates,
// element rectangles and screen pixels share one coordinate space. Call first in the
// program, before any window exists.
DpiAwareness enablePerMonitorDpiAwareness() noexcept;

}  // namespace rec
