// Accelerator marks in captions: "&File" shows "File" with the F underlined
// and answers Alt+F; "&&" is a plain '&'. One set of rules for labels,
// buttons, menus, tool buttons and actions.
//
// GUI thread only (the drawing); the text functions are pure.
#pragma once

#include "platform/vcl/graphics.h"

namespace vcl {

// The caption without its accelerator marks: "&&" becomes "&", a single
// "&" goes (one at the very end stays). accel gets the 0-based place of the
// accelerator letter in the result, -1 when there is none.
AnsiString StripHotkey(const AnsiString& caption, int& accel);
AnsiString StripHotkey(const AnsiString& caption);
// The upper-case accelerator letter of a caption ("&File": 'F'), 0 when
// it has none.
char GetHotkey(const AnsiString& caption);
// Whether c (letter case ignored) is the accelerator of caption.
bool IsAccel(char c, const AnsiString& caption);

// Draws a caption at (x, y) in the canvas font without filling behind it:
// with showAccel, "&&" shows as "&" and the letter after a single "&" is
// underlined; without, the caption is drawn as it is. Returns the width
// drawn.
int DrawHotkeyText(TCanvas* canvas, int x, int y, const AnsiString& caption, bool showAccel);
// The size of caption drawn by DrawHotkeyText with showAccel.
TSize HotkeyTextExtent(TCanvas& canvas, const AnsiString& caption);

}  // namespace vcl
