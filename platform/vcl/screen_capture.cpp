// Pictures of the screen: the X root window, or the shown forms when headless.
#include "platform/vcl/screen_capture.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vcl/x11_forms.h"
#include "platform/vcl/x11_internal.h"

namespace vcl {

namespace {

// The X connection once the backend is chosen; null off X11.
_XDisplay* Display() {
  Backend();
  return x11::Connection();
}

// The headless screen: the shown forms' back buffers over black.
void ComposeForms(const TRect& area, TBitmap& into) {
  cairo_surface_t* s = into.Surface();
  cairo_t* cr = cairo_create(s);
  TSize screen = Backend().ScreenSize();
  cairo_rectangle(cr, -area.Left, -area.Top, screen.cx, screen.cy);
  cairo_clip(cr);
  auto draw = [&](TCustomForm* f) {
    if (!f->IsShown()) return;
    f->PaintNow();
    cairo_set_source_surface(cr, f->BackBuffer(), f->Left() - area.Left, f->Top() - area.Top);
    cairo_paint(cr);
  };
  // The active form on top, and a form above the one it stays above
  // (PopupParent), as a window manager stacks them.
  TCustomForm* active = Screen->ActiveForm();
  std::vector<TCustomForm*> order;
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i) != active) order.push_back(Screen->Forms(i));
  if (active) order.push_back(active);
  for (size_t i = 0; i < order.size();) {
    auto parent = std::find(order.begin(), order.end(), order[i]->PopupParent());
    if (parent == order.end() || parent < order.begin() + static_cast<std::ptrdiff_t>(i)) {
      ++i;
      continue;
    }
    TCustomForm* above = order[i];
    order.insert(parent + 1, above);
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (TCustomForm* f : order) draw(f);
  cairo_destroy(cr);
  cairo_surface_flush(s);
}

}  // namespace

void CaptureScreen(const TRect& area, TBitmap& into) {
  int w = std::max(0, area.Width()), h = std::max(0, area.Height());
  into.SetPixelFormat(pf32bit);
  into.SetSize(w, h);
  if (w == 0 || h == 0) return;
  // Black first: whatever the screen does not cover stays so.
  cairo_surface_t* s = into.Surface();
  cairo_surface_flush(s);
  std::memset(cairo_image_surface_get_data(s), 0,
              static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
  cairo_surface_mark_dirty(s);
  if (_XDisplay* d = Display())
    x11::CaptureRoot(d, area, into);
  else
    ComposeForms(area, into);
}

TRect WindowScreenRect(const TCustomForm& form) {
  if (Display()) return x11::OuterRect(form);
  return form.BoundsRect();
}

TRect WindowInnerScreenRect(const TCustomForm& form) {
  if (Display()) return x11::InnerRect(form);
  return form.BoundsRect();
}

}  // namespace vcl
