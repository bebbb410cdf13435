// Driving forms without a display: read what a form painted and feed it
// mouse and keyboard input, as the window system would. Input goes through
// the form's router (the control under the pointer, capture, clicks, focus);
// exceptions of handlers go to Application->HandleException, as in the loop.
// Coordinates are client pixels of the form. GUI thread only.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <memory>

#include "platform/vcl/forms.h"

namespace vcl::headless {

// The window host of the headless backend: an image surface that nobody
// shows, and what the window system was told about the window.
class THeadlessHost : public TWindowHost {
 public:
  THeadlessHost() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)) {}
  ~THeadlessHost() override { cairo_surface_destroy(surface_); }

  cairo_surface_t* Surface() override { return surface_; }
  void Resize(int width, int height) override {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == cairo_image_surface_get_width(surface_) &&
        height == cairo_image_surface_get_height(surface_))
      return;
    surface_ = ResizeBackBuffer(surface_, width, height);
  }
  void Move(int, int) override {}
  void SetCaption(const AnsiString& caption) override { caption_ = caption; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void Present(const TRect&) override { ++presents_; }
  void SetCursor(TCursor cursor) override { cursor_ = cursor; }

  AnsiString caption_;
  bool visible_ = false;
  TCursor cursor_ = crDefault;
  int presents_ = 0;

 private:
  cairo_surface_t* surface_;
};

// Paints what is invalid, then copies the form's back buffer.
std::unique_ptr<TBitmap> Snapshot(TCustomForm& form);
// Paints what is invalid, then reads one pixel; -1 outside the form.
TColor PixelAt(TCustomForm& form, int x, int y);

void MouseDown(TCustomForm& form, int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
void MouseUp(TCustomForm& form, int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
void MouseMove(TCustomForm& form, int x, int y, TShiftState shift = {});
// The pointer leaves the form's window.
void MouseLeave(TCustomForm& form);
void Click(TCustomForm& form, int x, int y, TMouseButton button = mbLeft, TShiftState shift = {});
void DoubleClick(TCustomForm& form, int x, int y);
void Wheel(TCustomForm& form, int x, int y, int delta, TShiftState shift = {});
// Key down and up of one virtual key.
void Key(TCustomForm& form, Word key, TShiftState shift = {});
// For each character: key down, the character, key up, with the key a
// keyboard would send for it (Ctrl and a letter for a control character;
// no key for characters without one of their own).
void Type(TCustomForm& form, const AnsiString& text);

// What the window system was told: caption, visibility, pointer shape.
AnsiString WindowCaption(TCustomForm& form);
bool WindowVisible(TCustomForm& form);
TCursor WindowCursor(TCustomForm& form);

}  // namespace vcl::headless
