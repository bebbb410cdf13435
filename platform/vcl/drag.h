// The one drag of a control by the mouse that can be under way (a pointer
// drags one thing at a time), as the forms' input router runs it.
// TControl::BeginDrag starts it; it is pending until the pointer moves its
// threshold away from the press, then started (the source's StartDrag);
// each move tells the control under the pointer (DragOver, with enter,
// move and leave), the release drops on the control that accepted
// (DragDrop) and ends it (the source's DoEndDrag).
//
// Not a public header of the layer. GUI thread only.
#pragma once

#include <functional>

#include "platform/vcl/controls.h"

namespace vcl::drag {

// Finds the control under a screen point, across the program's forms.
using TControlFinder = std::function<TControl*(TPoint screen)>;

// A button went down at the screen point: where a drag begun now starts.
void Pressed(TPoint screen);
// A drag is pending or started.
bool Active();
// A drag is started (past its threshold).
bool Started();
TControl* Source();
// The pointer moved while the left button is held. Returns the cursor the
// pointer should show: the source's DragCursor over a target that accepts,
// crNoDrop elsewhere, crDefault while the drag is pending.
TCursor Move(TPoint screen, const TControlFinder& controlAt);
// The left button went up at the screen point: a started drag drops there
// and ends; a pending one just ends.
void Release(TPoint screen, const TControlFinder& controlAt);
// Ends the drag without a drop (Escape); a started one ends with a null
// target.
void Cancel();
// The control (and its children) leaves: it is no longer source or target.
void Forget(TControl* control);

}  // namespace vcl::drag
