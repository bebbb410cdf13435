// The X11 window of a form: the backend's window-host calls (x11_backend.h)
// taken by form, for the screen capture, the see-through windows, the border
// icons and tests that drive a real window.
//
// Each call works on the form's window host, so it does what the host call
// does; a form without a window, or one off X11, gets the "none" result.
// GUI thread only.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/vcl/x11_backend.h"

namespace vcl::x11 {

// The X window of a form (0 while the form has no window, or off X11).
unsigned long WindowOf(const TCustomForm& form);

// The outer rectangle of a form's window on the screen, the window
// manager's frame included when the manager reports it; the form's bounds
// off X11.
TRect OuterRect(const TCustomForm& form);
TRect InnerRect(const TCustomForm& form);

// SetFrameShape on the form's window: only a frame of frameWidth pixels is
// drawn and hit. False when the form has no window or the server no Shape
// extension.
bool SetFrameShape(TCustomForm& form, int frameWidth);

// Waits until the window of a shown form is mapped; at most limitMs. Returns
// whether it is.
bool WaitMapped(TCustomForm& form, int limitMs);

}  // namespace vcl::x11
