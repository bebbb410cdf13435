// Dragging controls with the mouse: threshold, targets, drop and end.
#include "platform/vcl/drag.h"

#include <cstdlib>
#include <memory>

namespace vcl {

namespace {

constexpr int kDefaultThreshold = 5;

struct State {
  TControl* source = nullptr;
  // What the targets see as the source: the drag object, or the control.
  std::unique_ptr<TDragObject> object;
  TPoint press;
  int threshold = kDefaultThreshold;
  bool started = false;
  TControl* target = nullptr;
  bool accepted = false;
  TPoint last;
};

// Never destroyed: forms and controls deleted at exit still ask it whether
// they take part in a drag.
State& S() {
  static auto* state = new State;
  return *state;
}

TPoint pressed_at;

bool Inside(const TControl* c, const TControl* ancestor) {
  for (; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

TObject* SourceObject() {
  State& s = S();
  return s.object ? static_cast<TObject*>(s.object.get()) : s.source;
}

void Start() {
  State& s = S();
  s.started = true;
  TDragObject* object = nullptr;
  s.source->HandleStartDrag(object);
  s.object.reset(object);
}

// Asks the control under the pointer, telling the one left behind.
void Track(TPoint screen, TControl* under) {
  State& s = S();
  s.last = screen;
  if (under != s.target && s.target) {
    TPoint p = s.target->ScreenToClient(screen);
    bool ignored = false;
    s.target->HandleDragOver(SourceObject(), p.x, p.y, dsDragLeave, ignored);
  }
  TDragState state = under == s.target ? dsDragMove : dsDragEnter;
  s.target = under;
  s.accepted = false;
  if (!under) return;
  TPoint p = under->ScreenToClient(screen);
  under->HandleDragOver(SourceObject(), p.x, p.y, state, s.accepted);
}

void Finish(bool drop) {
  State& s = S();
  TPoint screen = s.last;
  TObject* object = SourceObject();
  // The control under the pointer hears the drag leave, then, when it
  // accepted, the drop (unless a handler removed it meanwhile).
  bool accepted = s.accepted;
  if (TControl* under = s.target) {
    TPoint p = under->ScreenToClient(screen);
    bool ignored = false;
    under->HandleDragOver(object, p.x, p.y, dsDragLeave, ignored);
  }
  TControl* target = drop && accepted ? s.target : nullptr;
  s.target = nullptr;
  if (target && s.source) {
    TPoint p = target->ScreenToClient(screen);
    target->HandleDragDrop(object, p.x, p.y);
  }
  // A handler may have removed the source (Forget cleared it then).
  TControl* source = s.source;
  std::unique_ptr<TDragObject> owned = std::move(s.object);
  s = State();
  if (source) {
    TPoint p = (target ? target : source)->ScreenToClient(screen);
    source->HandleEndDrag(target, p.x, p.y);
  }
}

}  // namespace

namespace drag {

void Pressed(TPoint screen) { pressed_at = screen; }
bool Active() { return S().source != nullptr; }
bool Started() { return S().source && S().started; }
TControl* Source() { return S().source; }

TCursor Move(TPoint screen, const TControlFinder& controlAt) {
  State& s = S();
  if (!s.source) return crDefault;
  if (!s.started) {
    s.last = screen;
    if (std::abs(screen.x - s.press.x) < s.threshold && std::abs(screen.y - s.press.y) < s.threshold)
      return crDefault;
    Start();
    if (!s.source) return crDefault;
  }
  Track(screen, controlAt(screen));
  if (!s.source) return crDefault;
  return s.accepted ? s.source->DragCursor() : crNoDrop;
}

void Release(TPoint screen, const TControlFinder& controlAt) {
  State& s = S();
  if (!s.source) return;
  if (!s.started) {
    s = State();
    return;
  }
  // A release where the last move was asks the targets nothing new.
  if (screen != s.last) Track(screen, controlAt(screen));
  if (s.source) Finish(/*drop=*/true);
}

void Cancel() {
  State& s = S();
  if (!s.source) return;
  if (!s.started) {
    s = State();
    return;
  }
  Finish(/*drop=*/false);
}

void Forget(TControl* control) {
  State& s = S();
  if (Inside(s.target, control)) {
    s.target = nullptr;
    s.accepted = false;
  }
  if (Inside(s.source, control)) s.source = nullptr;
  if (!s.source) s = State();
}

}  // namespace drag

void TControl::BeginDrag(bool immediate, int threshold) {
  State& s = S();
  if (s.source) return;
  s.source = this;
  s.press = pressed_at;
  s.last = pressed_at;
  s.threshold = threshold < 0 ? kDefaultThreshold : threshold;
  if (immediate) Start();
}

void TControl::EndDrag(bool drop) {
  if (S().source != this) return;
  if (!S().started) {
    S() = State();
    return;
  }
  Finish(drop);
}

bool TControl::Dragging() const { return S().source == this && S().started; }

}  // namespace vcl
