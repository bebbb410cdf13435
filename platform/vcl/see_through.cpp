#include "platform/vcl/see_through.h"

#include "platform/vcl/x11_backend.h"

namespace vcl {

bool SetSeeThrough(TCustomForm& form, int frameWidth) {
  if (!x11::Connection()) return false;
  form.BackBuffer();  // creates the window when the form was never shown
  return x11::SetFrameShape(form, frameWidth);
}

}  // namespace vcl
