// Reading the screen: a picture of any rectangle of it, and where a form's
// window lies on it. The lesson recorder captures its capture window with
// these at every tick, and snapshots capture a form.
//
// On X11 the picture is what the server shows (shared memory when it can);
// the pointer is never in it. On the headless backend the screen is black
// with the shown forms on it at their places, created first lowest and the
// active form on top, so recording works without a display too.
//
// GUI thread only.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

namespace vcl {

// Puts into `into` a picture of the screen rectangle area (screen pixels):
// the bitmap takes the area's size (an empty area gives an empty bitmap)
// and 32-bit pixels; what lies outside the screen is black. Throws
// EInvalidGraphicOperation for an area larger than a bitmap may be, and
// Exception when the screen cannot be read.
void CaptureScreen(const TRect& area, TBitmap& into);

// The screen rectangle of the form's window, the window manager's frame
// (title bar, border) included where the window system says where it is;
// the form's bounds when the form has no window.
TRect WindowScreenRect(const TCustomForm& form);
// The screen rectangle of what the form's window itself draws, without the
// window manager's frame; the form's bounds when the form has no window.
TRect WindowInnerScreenRect(const TCustomForm& form);

}  // namespace vcl
