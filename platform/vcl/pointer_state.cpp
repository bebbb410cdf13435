// The pointer for the recorder: read from the X server, or as simulated when headless.
#include "platform/vcl/pointer_state.h"

#include "platform/vcl/x11_backend.h"
#include "platform/vcl/x11_internal.h"

namespace vcl {

namespace {

struct Simulated {
  TPoint position;
  bool down = false;
  bool pressed = false;
};

Simulated& Sim() {
  static Simulated sim;
  return sim;
}

// The X connection once the backend is chosen; null off X11.
_XDisplay* Display() {
  Backend();
  return x11::Connection();
}

}  // namespace

TPoint PointerPosition() {
  if (_XDisplay* d = Display()) {
    TPoint p;
    bool down;
    if (x11::QueryPointer(d, p, down)) return p;
    return TPoint();
  }
  return Sim().position;
}

bool LeftButtonDownOrPressed() {
  if (_XDisplay* d = Display()) {
    // The press log first: a press reported now must not come back at the
    // next call.
    bool pressed = x11::TakeLeftPress(d);
    TPoint p;
    bool down = false;
    x11::QueryPointer(d, p, down);
    return pressed || down;
  }
  Simulated& s = Sim();
  bool result = s.down || s.pressed;
  s.pressed = false;
  return result;
}

void SimulatePointer(TPoint position, bool leftDown) {
  Simulated& s = Sim();
  s.position = position;
  if (leftDown && !s.down) s.pressed = true;
  s.down = leftDown;
}

}  // namespace vcl
