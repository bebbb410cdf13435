// The X11 backend: every shown form is a top-level X window whose content is
// the form's back buffer, copied to the window through cairo-xlib on each
// Present and Expose. The X connection's events become the form's input
// calls (mouse, wheel, keyboard, focus, moves and resizes, the window
// manager's close request); the loop waits on the connection's descriptor
// and a wake descriptor together, with the next timer's timeout, so an idle
// program sleeps in poll.
//
// The backend is chosen when DISPLAY names a server that answers; otherwise
// the layer stays headless. Not a public header of the layer: the screen
// capture, the pointer state, the clipboard and the form helpers of
// x11_forms.h use it, and tests that synthesise input. It knows window hosts,
// not forms.
//
// GUI thread only, except Wake.
#pragma once

#include <memory>

#include "platform/vcl/backend.h"

struct _XDisplay;

namespace vcl {

namespace x11 {

// A new X11 backend, or null when no display can be opened (DISPLAY unset
// or the server does not answer).
std::unique_ptr<TBackend> OpenBackend();

// The connection of the X11 backend, or null when the layer is not running
// on X11. The backend keeps its own instance, so this call does not choose
// one: before the first Backend() it is null.
_XDisplay* Connection();

// Makes a further connection of the process to the server end the program
// as the backend's does when the server goes away, rather than at once
// inside Xlib.
void WatchConnection(_XDisplay* display);
// Whether the server went away; every connection to it is then dead, and
// the loop learns it from the backend (TBackend::Lost).
bool ConnectionLost();

// The X window of a window host (0 for a host that is not this backend's,
// or off X11).
unsigned long WindowOf(const TWindowHost* host);

// The outer rectangle on the screen of a host's window whose client area has
// the size of bounds, the window manager's frame included when the manager
// reports it (_NET_FRAME_EXTENTS); bounds itself for a host that is not this
// backend's.
TRect OuterRect(const TWindowHost* host, const TRect& bounds);
// The rectangle on the screen of the host's window alone, of the size of
// bounds: what the window draws, never the manager's title bar or border.
TRect InnerRect(const TWindowHost* host, const TRect& bounds);

// Shapes the host's window to a frame of frameWidth pixels along its edges:
// inside the frame the window is neither drawn nor hit, so what lies beneath
// shows through and takes the clicks. 0 gives back the whole rectangle. The
// shape follows the window when it is resized. Returns false when the
// server has no Shape extension or the host is not this backend's.
bool SetFrameShape(TWindowHost* host, int frameWidth);

// Waits, without delivering anything, until the host's window is mapped; at
// most limitMs. Returns whether it is.
bool WaitMapped(TWindowHost* host, int limitMs);

}  // namespace x11
}  // namespace vcl
