#pragma once
#include <windows.h>

#include <chrono>

namespace rec {

// Window class of the outline, so that tests can find it.
inline constexpr wchar_t outlineWindowClass[] = L"RecorderElementOutline";

// Gives `region` to `window` as its shape; frees it when the window does not take it.
bool applyWindowRegion(HWND window, HRGN region) noexcept;

// Shows a topmost, click-through red frame around `rectangle` on a thread of its own
// for `duration` and returns at once. Throws PlatformError when the thread cannot start.
void showOutline(const RECT& rectangle,
                 std::chrono::milliseconds duration = std::chrono::milliseconds(2000));

}  // namespace rec
