// Closing a program's window from the keyboard alone: on a display without
// a window manager there is no title bar to close it by. GUI thread only.
#pragma once

#include "platform/vcl/forms.h"

namespace vcl {

// Ctrl+Q closes form from wherever the focus is, and so does Esc when
// escape is set (a program whose Esc means something else leaves it out).
// The form previews the keys; a key handler it already had runs for every
// other key, and a handler set later must call the one it replaces.
void CloseOnQuitKeys(TForm* form, bool escape);

// Whether key with shift is one that CloseOnQuitKeys closes on.
bool IsQuitKey(Word key, TShiftState shift, bool escape);

}  // namespace vcl
