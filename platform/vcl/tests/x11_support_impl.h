// The Xlib side of x11_support.h: include it last in a test file.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace vcl::xt {

// XSync sends the buffered requests and waits until the server has handled them; False keeps the
// events that arrived in the queue. The helpers below that change something end the same way, so a
// test can look at the result at once.
inline void Sync(_XDisplay* d) { XSync(d, False); }
inline int Depth(_XDisplay* d) { return DefaultDepth(d, DefaultScreen(d)); }
// XPending also flushes the output buffer, and it does not block when the queue is empty.
inline bool Pending(_XDisplay* d) { return XPending(d) > 0; }

inline void MoveTo(_XDisplay* d, int x, int y) {
  // Screen -1 means the screen the pointer is on now; x and y are root coordinates, not relative
  // to a window. CurrentTime asks for no delay.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

inline void Button(_XDisplay* d, unsigned button, bool down) {
  XTestFakeButtonEvent(d, button, down, CurrentTime);
  XSync(d, False);
}

inline void KeyState(_XDisplay* d, const char* keysym, bool down) {
  // The name is a keysym name without its XK_ prefix, such as "Return". Only the keycode survives,
  // so "A" and "a" press the same key; hold a shift key with KeyState to tell them apart.
  KeyCode k = XKeysymToKeycode(d, XStringToKeysym(keysym));
  XTestFakeKeyEvent(d, k, down, CurrentTime);
  XSync(d, False);
}

inline void Key(_XDisplay* d, const char* keysym) {
  KeyState(d, keysym, /*down=*/true);
  KeyState(d, keysym, /*down=*/false);
}

inline void MoveResize(_XDisplay* d, unsigned long window, int x, int y, int w, int h) {
  XMoveResizeWindow(d, window, x, y, w, h);
  XSync(d, False);
}

inline void AskToClose(_XDisplay* d, unsigned long window) {
  // Zeroing the event leaves the timestamp in data.l[1] at 0, which is CurrentTime.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  // With NoEventMask the event goes to the client that created the window, whatever events it
  // selected.
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

inline void Focus(_XDisplay* d, unsigned long window) {
  // The window must be viewable, or the server answers with a BadMatch error.
  XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

inline void FocusFollowsPointer(_XDisplay* d) {
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

inline void SetFrameExtents(_XDisplay* d, unsigned long window, long left, long right, long top,
                            long bottom) {
  // Xlib takes format-32 property data as an array of long, even where long has 64 bits.
  long extents[4] = {left, right, top, bottom};
  XChangeProperty(d, window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(extents), 4);
  XSync(d, False);
}

inline std::string Title(_XDisplay* d, unsigned long window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length limit counts 32-bit units, so 1024 reads at most 4096 bytes of title. A property
  // that is absent or of another type gives an empty string.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

inline bool OverrideRedirect(_XDisplay* d, unsigned long window) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, window, &a) && a.override_redirect;
}

inline long WindowPid(_XDisplay* d, unsigned long window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Stays -1 when the property is missing or does not have the expected type, format and count.
  long pid = -1;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Format-32 data is an array of longs.
    if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<const long*>(data);
    XFree(data);
  }
  return pid;
}

inline std::string ClientMachine(_XDisplay* d, unsigned long window) {
  XTextProperty machine{};
  std::string name;
  if (XGetWMClientMachine(d, window, &machine) && machine.value) {
    name.assign(reinterpret_cast<const char*>(machine.value), machine.nitems);
    XFree(machine.value);
  }
  return name;
}

}  // namespace vcl::xt
