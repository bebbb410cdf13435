// Driving forms without a display: read what a form painted and feed it
// mouse and keyboard input, as the window system would. Input goes through
// the form's router (the control under the pointer, capture, clicks, focus);
// exceptions of handlers go to Application->HandleException, as in the loop.
// Coordinates are client pixels of the form. GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/forms.h"

namespace vcl::headless {

// Paints what is invalid, then copies the form's back buffer.
std::unique_ptr<TBitmap> Snapshot(TCustomForm& form);
// Paints what is invalid, then reads one pixel; -1 outside the form.
TColor PixelAt(TCustomForm& form, int x, int y);

void MouseDown(TCustomForm& form, int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
void MouseUp(TCustomForm& form, int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
void MouseMove(TCustomForm& form, int x, int y, TShiftState shift = {});
void Click(TCustomForm& form, int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
void DoubleClick(TCustomForm& form, int x, int y);
void Wheel(TCustomForm& form, int x, int y, int delta, TShiftState shift = {});
// Key down and up of one virtual key.
void Key(TCustomForm& form, Word key, TShiftState shift = {});
// For each character: key down, the character, key up.
void Type(TCustomForm& form, const AnsiString& text);

// What the window system was told: caption, visibility, pointer shape.
AnsiString WindowCaption(TCustomForm& form);
bool WindowVisible(TCustomForm& form);
TCursor WindowCursor(TCustomForm& form);

}  // namespace vcl::headless
