// The X11 window of a form: the backend's window-host calls taken by form.
#include "platform/vcl/x11_forms.h"

namespace vcl::x11 {

unsigned long WindowOf(const TCustomForm& form) { return WindowOf(form.WindowHost()); }

TRect OuterRect(const TCustomForm& form) { return OuterRect(form.WindowHost(), form.BoundsRect()); }

TRect InnerRect(const TCustomForm& form) { return InnerRect(form.WindowHost(), form.BoundsRect()); }

bool SetFrameShape(TCustomForm& form, int frameWidth) { return SetFrameShape(form.WindowHost(), frameWidth); }

bool WaitMapped(TCustomForm& form, int limitMs) { return WaitMapped(form.WindowHost(), limitMs); }

}  // namespace vcl::x11
