// Forms whose middle lets the screen beneath show through and take the clicks.
#include "platform/vcl/see_through.h"

#include "platform/vcl/x11_forms.h"

namespace vcl {

bool SetSeeThrough(TCustomForm& form, int frameWidth) {
  form.BackBuffer();  // creates the window when the form was never shown
  if (!x11::Connection()) return false;
  return x11::SetFrameShape(form, frameWidth);
}

}  // namespace vcl
