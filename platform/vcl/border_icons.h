// The buttons of a form's title bar: which of the system menu, minimise,
// maximise and help the window manager offers on the form's window. Close
// goes with the system menu, as on the class library's forms.
//
// GUI thread only.
#pragma once

#include "platform/vcl/forms.h"

namespace vcl {

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon>;

// Asks the window manager to offer only icons on the form's window (the
// window is made when the form has none yet); an empty set leaves a title
// bar and a border to move and size the window by, and no buttons (the
// window is then a tool window: a window manager that keeps the close
// button whatever it is asked, as openbox does, still drops the others); set
// before the window is first shown, as window managers read it then. Returns
// false off X11 (the headless backend), where there is no title bar.
bool SetBorderIcons(TCustomForm& form, TBorderIcons icons);

}  // namespace vcl
