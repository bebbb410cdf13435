// The pointer as the lesson recorder reads it at each tick: its position on
// the screen, and the left button's state as "down now, or pressed since the
// previous question", so that a quick click between two ticks is not lost.
//
// On X11 these read the server (any application's input counts). The
// headless backend has no pointer of its own: it reports what
// SimulatePointer set, so that tests and machines without a display can
// record too.
//
// GUI thread only.
#pragma once

#include "platform/vcl/system.h"

namespace vcl {

// The pointer's position in screen pixels.
TPoint PointerPosition();

// True when the left button is down now, or went down since the previous
// call (the first call on X11 only knows "down now"). Each call clears what
// it reported.
bool LeftButtonDownOrPressed();

// Headless only (ignored on X11): moves the simulated pointer and sets its
// left button; pressing also counts as "pressed since the last question"
// until LeftButtonDownOrPressed reports it.
void SimulatePointer(TPoint position, bool leftDown);

}  // namespace vcl
