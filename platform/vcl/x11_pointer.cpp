// The pointer as the recorder reads it: where it is, and whether the left
// button is down now or went down since the previous look. A press and
// release that both fall between two looks leave no trace in the button
// state, so the server's input is watched through the RECORD extension on a
// connection of its own, whose replies are read (without waiting) at each
// look.
#include "platform/vcl/x11_backend.h"
#include "platform/vcl/x11_internal.h"

// After Xlib, whose types it uses without including it.
#include <X11/extensions/record.h>

namespace vcl::x11 {

namespace {

struct PressWatch {
  Display* control = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;
  bool started = false;
  bool pressed = false;
};

PressWatch& Watch() {
  static PressWatch watch;
  return watch;
}

void OnIntercepted(XPointer closure, XRecordInterceptData* d) {
  auto* w = reinterpret_cast<PressWatch*>(closure);
  // A device event is a 32-byte wire event: type, then detail (the button).
  if (d->category == XRecordFromServer && d->data_len * 4 >= 2) {
    const unsigned char* e = d->data;
    if ((e[0] & 0x7F) == ButtonPress && e[1] == Button1) w->pressed = true;
  }
  XRecordFreeData(d);
}

void Start(PressWatch& w, Display* control) {
  w.started = true;
  w.control = control;
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(control, &major, &minor)) return;
  Display* data = XOpenDisplay(DisplayString(control));
  if (!data) return;
  WatchConnection(data);
  XRecordRange* range = XRecordAllocRange();
  if (!range) {
    XCloseDisplay(data);
    return;
  }
  range->device_events.first = ButtonPress;
  range->device_events.last = ButtonPress;
  XRecordClientSpec clients = XRecordAllClients;
  XRecordContext context;
  {
    ErrorTrap trap(control);
    context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    if (trap.Sync() != 0) context = 0;
  }
  XFree(range);
  if (!context || !XRecordEnableContextAsync(data, context, OnIntercepted, reinterpret_cast<XPointer>(&w))) {
    if (context) XRecordFreeContext(control, context);
    XCloseDisplay(data);
    return;
  }
  w.data = data;
  w.context = context;
}

}  // namespace

bool QueryPointer(Display* d, TPoint& position, bool& leftDown) {
  Window root = DefaultRootWindow(d), rootReturn, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  position = TPoint(rx, ry);
  leftDown = (mask & Button1Mask) != 0;
  return true;
}

bool TakeLeftPress(Display* d) {
  PressWatch& w = Watch();
  if (!w.started || w.control != d) {
    Start(w, d);
    return false;
  }
  if (!w.data || ConnectionLost()) return false;
  // Reads what the server has sent so far; the callback sets the flag.
  XRecordProcessReplies(w.data);
  bool pressed = w.pressed;
  w.pressed = false;
  return pressed;
}

}  // namespace vcl::x11
