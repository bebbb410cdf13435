// See-through windows: the capture window of the lesson recorder is a frame
// that the user moves over the part of the screen to record; inside the
// frame the window must neither hide nor catch anything, so the screen
// beneath is what the user sees, clicks and records.
//
// GUI thread only.
#pragma once

#include "platform/vcl/forms.h"

namespace vcl {

// Makes the form's window see-through and click-through everywhere but a
// frame of frameWidth pixels along its edges (0 makes it whole again); the
// frame follows the window when it is resized, and holds whether the form
// is shown before or after the call. Returns false when the window system
// cannot do it (the headless backend, an X server without the Shape
// extension): the form then stays opaque.
bool SetSeeThrough(TCustomForm& form, int frameWidth);

}  // namespace vcl
