// The title bar's buttons of a form, told to the window manager through the Motif hints.
#include "platform/vcl/border_icons.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/vcl/x11_forms.h"

namespace vcl {

namespace {

// The window managers' shared vocabulary (_MOTIF_WM_HINTS): five longs,
// flags, functions, decorations, input mode and status.
constexpr long kHintFunctions = 1, kHintDecorations = 2;
constexpr long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr long kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
               kDecorMaximize = 64;

}  // namespace

bool SetBorderIcons(TCustomForm& form, TBorderIcons icons) {
  form.BackBuffer();  // creates the window when the form was never shown
  Display* d = x11::Connection();
  const unsigned long window = x11::WindowOf(form);
  if (!d || !window) return false;
  long hints[5] = {kHintFunctions | kHintDecorations, kFuncResize | kFuncMove,
                   kDecorBorder | kDecorResize | kDecorTitle, 0, 0};
  if (icons.Contains(biSystemMenu)) {
    hints[1] |= kFuncClose;
    hints[2] |= kDecorMenu;
  }
  if (icons.Contains(biMinimize)) {
    hints[1] |= kFuncMinimize;
    hints[2] |= kDecorMinimize;
  }
  if (icons.Contains(biMaximize)) {
    hints[1] |= kFuncMaximize;
    hints[2] |= kDecorMaximize;
  }
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XChangeProperty(d, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  // Some window managers (openbox) keep the minimise and maximise buttons
  // whatever the hints say, and drop them only for a tool window, which
  // keeps its title bar to be moved by: a window without them is one.
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  if (!icons.Contains(biMinimize) && !icons.Contains(biMaximize)) {
    const Atom kinds[] = {XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLBAR", False),
                          XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
    XChangeProperty(d, window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kinds), 2);
  } else {
    XDeleteProperty(d, window, type);
  }
  XFlush(d);
  return true;
}

}  // namespace vcl
