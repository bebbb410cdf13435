// Shared pieces of the X11 backend's files: X error trapping, events of
// windows that are not forms', and the parts of the screen capture, the
// pointer state and the clipboard that need Xlib. Private to the
// x11_*.cpp files and the generic front ends (screen_capture.cpp,
// pointer_state.cpp). GUI thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "platform/vcl/graphics.h"

namespace vcl::x11 {

// Collects the X errors of the requests made while it lives, instead of
// the log line that an unexpected error gets. Nests.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // Waits for the server to process every request so far; the error code
  // of the first that failed since the trap was set, 0 when none did.
  int Sync();

 private:
  Display* display_;
  int saved_;
};

// Events of a window that no form owns (the clipboard's own window, or
// another client's window that it watches) go to handler, while the event
// loop runs; an empty handler stops that. Nothing happens off X11.
void SetEventHandler(Window window, std::function<void(XEvent&)> handler);

// Waits up to limitMs for an event that match accepts, taking it out of
// the queue into out and leaving every other event queued; returns whether
// one came. Delivers nothing.
bool WaitForEvent(Display* display, const std::function<bool(const XEvent&)>& match, XEvent& out,
                  int limitMs);

// Copies the pixels of the screen rectangle area (root coordinates) into
// the surface data of bmp, which has the area's size and is black: what
// lies off the screen stays black. Uses a shared-memory image when the
// server offers MIT-SHM to this client, a plain GetImage otherwise.
void CaptureRoot(Display* display, const TRect& area, TBitmap& bmp);

// The pointer's position on the root window and whether the left button is
// down now.
bool QueryPointer(Display* display, TPoint& position, bool& leftDown);
// Whether the left button was pressed since the previous call, by any
// client's input (the RECORD extension watches the server's input on a
// connection of its own). The first call starts the watch and answers
// false; without RECORD it always answers false.
bool TakeLeftPress(Display* display);

}  // namespace vcl::x11
