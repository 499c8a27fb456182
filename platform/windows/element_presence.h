#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace rec {

// The element's provider is gone for good: its window closed or its process ended.
[[nodiscard]] bool isVanishedElement(HRESULT hr);
// The provider did not answer within the call's time-out: its application hangs.
[[nodiscard]] bool isTimedOut(HRESULT hr);

// Whether `read` (a current property read of the element) succeeds within `wait`,
// asked again every `interval`; each read is told the time left, which it must not
// exceed. False when a read timed out or the reads kept failing as a vanished element
// does; any other lasting failure throws PlatformError naming `call`.
[[nodiscard]] bool answersWithin(const std::function<HRESULT(std::chrono::milliseconds left)>& read,
                                 std::chrono::milliseconds wait, std::chrono::milliseconds interval,
                                 std::string_view call);

}  // namespace rec
