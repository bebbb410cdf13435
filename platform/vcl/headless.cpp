// Driving forms without a display: snapshots, pixels and synthetic input.
#include "platform/vcl/headless.h"

#include <cairo.h>

namespace vcl::headless {

namespace {

// Delivers one piece of input as the loop would: exceptions of handlers go
// to the application object.
template <class F>
void Deliver(F&& f) {
  // Each call catches on its own, so a handler that throws in one step does not keep the next from
  // being sent: after a failing press, Click still sends the release.
  try {
    f();
  } catch (...) {
    Application->HandleException(nullptr);
  }
}

// Null when the form has no window host or one of another kind; the window queries below then
// answer with a default.
THeadlessHost* HostOf(TCustomForm& form) { return dynamic_cast<THeadlessHost*>(form.WindowHost()); }

}  // namespace

std::unique_ptr<TBitmap> Snapshot(TCustomForm& form) {
  // Painting comes before BackBuffer, so the size and the pixels read below are those of the
  // finished paint.
  form.PaintNow();
  auto bmp = std::make_unique<TBitmap>();
  cairo_surface_t* s = form.BackBuffer();
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  bmp->SetSize(w, h);
  bmp->Canvas()->DrawSurface(s, TRect(0, 0, w, h), TRect(0, 0, w, h));
  return bmp;
}

// Paints first, then reads the back buffer directly; a point outside it gives -1.
TColor PixelAt(TCustomForm& form, int x, int y) {
  form.PaintNow();
  cairo_surface_t* s = form.BackBuffer();
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
    return -1;
  // Cairo may still hold pending drawing; it must be flushed before the pixel memory is read
  // directly.
  cairo_surface_flush(s);
  // Rows are stride bytes apart, which may be more than four times the width.
  uint32_t p = *reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) + x * 4);
  // Swaps red and blue and drops the top byte: 0xFF112233 becomes 0x332211.
  return static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
}

void MouseDown(TCustomForm& form, int x, int y, TMouseButton button, TShiftState shift) {
  Deliver([&] { form.InputMouseDown(button, shift, x, y); });
}

void MouseLeave(TCustomForm& form) {
  Deliver([&] { form.InputMouseLeave(); });
}

void MouseUp(TCustomForm& form, int x, int y, TMouseButton button, TShiftState shift) {
  Deliver([&] { form.InputMouseUp(button, shift, x, y); });
}

void MouseMove(TCustomForm& form, int x, int y, TShiftState shift) {
  Deliver([&] { form.InputMouseMove(shift, x, y); });
}

void Click(TCustomForm& form, int x, int y, TMouseButton button, TShiftState shift) {
  MouseDown(form, x, y, button, shift);
  MouseUp(form, x, y, button, shift);
}

// Sends two full clicks and no double-click mark; pairing them is left to the form's input
// handling.
void DoubleClick(TCustomForm& form, int x, int y) {
  Click(form, x, y);
  Click(form, x, y);
}

void Wheel(TCustomForm& form, int x, int y, int delta, TShiftState shift) {
  Deliver([&] { form.InputMouseWheel(shift, delta, x, y); });
}

void Key(TCustomForm& form, Word key, TShiftState shift) {
  Deliver([&] { form.InputKeyDown(key, shift); });
  Deliver([&] { form.InputKeyUp(key, shift); });
}

void Type(TCustomForm& form, const AnsiString& text) {
  for (int i = 1; i <= text.Length(); ++i) {
    char c = text[i];
    // Unsigned, so bytes from 128 up do not turn negative in the range test below.
    auto u = static_cast<unsigned char>(c);
    // The key a keyboard sends for the character: letters and digits by
    // their own code, control characters as Ctrl with their letter, the
    // common marks by their keys; other characters come without a key.
    Word vk = 0;
    TShiftState shift;
    if (c >= 'a' && c <= 'z') {
      vk = static_cast<Word>(c - 32);
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      vk = u;
      // Digits sort below 'A', so 'Q' gets Shift and '7' does not.
      if (c >= 'A') shift << ssShift;
    } else if (c == ' ' || c == '\r' || c == '\t' || c == '\b' || c == 27) {
      // Must precede the control range: Tab is 9 and would otherwise go out as Ctrl+I.
      vk = u;
    } else if (c == '\n') {
      vk = VK_RETURN;
      shift << ssCtrl;
    } else if (u >= 1 && u <= 26) {
      // Character 3 gives 65 + 3 - 1 = 67, the C key, with Ctrl.
      vk = static_cast<Word>('A' + u - 1);
      shift << ssCtrl;
    } else {
      static constexpr struct {
        char c;
        Word vk;
      } kMarks[] = {{';', 0xBA}, {'=', 0xBB}, {'+', 0xBB},  {',', 0xBC}, {'-', 0xBD},
                    {'.', 0xBE}, {'/', 0xBF}, {'\'', 0xDE}, {'[', 0xDB}, {']', 0xDD}};
      for (auto& m : kMarks)
        if (m.c == c) vk = m.vk;
    }
    // The character follows its key press whatever the press handler did; without a key only the
    // character is sent.
    if (vk) Deliver([&] { form.InputKeyDown(vk, shift); });
    Deliver([&] { form.InputChar(c); });
    if (vk) Deliver([&] { form.InputKeyUp(vk, shift); });
  }
}

AnsiString WindowCaption(TCustomForm& form) {
  THeadlessHost* h = HostOf(form);
  return h ? h->caption_ : AnsiString();
}

bool WindowVisible(TCustomForm& form) {
  THeadlessHost* h = HostOf(form);
  return h && h->visible_;
}

TCursor WindowCursor(TCustomForm& form) {
  THeadlessHost* h = HostOf(form);
  return h ? h->cursor_ : crDefault;
}

}  // namespace vcl::headless
