// The system's alert sound.
#include "platform/win/sound.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace win {

bool MessageBeep(unsigned) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return true;
  // XOpenDisplay gives null when the server cannot be reached; then nothing rings and the result
  // is still true.
  if (Display* display = XOpenDisplay(name)) {
    XBell(display, 0);
    XFlush(display);
    XCloseDisplay(display);
  }
  return true;
}

}  // namespace win
