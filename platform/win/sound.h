// The system's alert sound.
//
// GUI thread only (it talks to the display).
#pragma once

namespace win {

// Rings the display's bell; type (an MB_ICON... value) chooses nothing here,
// as the X bell has one sound. Without a display nothing sounds; true either
// way, as the call is only a hint to the user.
bool MessageBeep(unsigned type);

}  // namespace win
