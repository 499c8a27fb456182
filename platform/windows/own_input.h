#pragma once
#include <windows.h>

namespace rec {

// What our own synthetic input (SendInput) carries in dwExtraInfo, so that our hooks pass
// over it whatever mode is armed; input of any other program, injected or not, is the
// user's.
inline constexpr ULONG_PTR kOwnInputMark = 0x52435252;

}  // namespace rec
