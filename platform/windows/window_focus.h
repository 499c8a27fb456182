#pragma once
#include <windows.h>

namespace rec {

// How long a window's thread may take to answer before its application counts as hung.
constexpr UINT windowAnswerBoundMs = 500;

// Whether the window's thread answers a message within windowAnswerBoundMs.
[[nodiscard]] bool windowAnswers(HWND window) noexcept;

// Brings the top-level window of `window` to the front (restored when minimised) and,
// for a child window, gives it the keyboard focus. True when the top-level window ended
// up in the foreground (with the focus on the child, when one was asked for). False at
// once, touching nothing, when a thread of the window does not answer.
[[nodiscard]] bool focusWindow(HWND window);

}  // namespace rec
