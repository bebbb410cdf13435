// Window style words: the per-window values that GetWindowLong and
// SetWindowLong read and write. A window is named by any stable address that
// stands for it (a control's own address); a window that never had a value
// written reads 0. Controls that honour a style read it back from here.
//
// Thread-safe.
#pragma once

#include <cstdint>

namespace win {

using HWND = const void*;
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20;
constexpr int32_t WS_EX_RIGHT = 0x1000, WS_EX_RTLREADING = 0x2000, WS_EX_LEFTSCROLLBAR = 0x4000;

// The window's value at index; 0 for a null window or one never written.
int32_t GetWindowLong(HWND window, int index);
// Stores the value and returns the previous one; nothing for a null window.
int32_t SetWindowLong(HWND window, int index, int32_t value);
// Forgets every value of the window (call when it is destroyed).
void ForgetWindow(HWND window);

}  // namespace win
