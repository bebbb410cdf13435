// The chess clock: its caption, counting, limits and the chain of linked clocks.
#include "chess/controls/qarn_clock.h"

#include <algorithm>

#include "platform/vcl/dialogs.h"

namespace qrnChess {

TQarnClock::TQarnClock(vcl::TComponent* owner) : qarnapp::TQarnLabel(owner), timer_(new vcl::TTimer(this)) {
  SetValue(300);
}

TQarnClock::~TQarnClock() {
  Destroying();
  if (linked_) linked_->RemoveFreeNotification(this);
}

void TQarnClock::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  qarnapp::TQarnLabel::Notification(component, operation);
  // A clock that goes leaves no dangling link behind.
  if (operation == vcl::opRemove && component == linked_) linked_ = nullptr;
}

void TQarnClock::SetValue(int v) {
  if (v == value_) return;
  value_ = v;
  vcl::AnsiString text;
  text.sprintf("%02d:%02d", v / 60, v - (v / 60) * 60);
  SetCaption(text);
}

void TQarnClock::SetStarted(bool started) {
  started_ = started;
  if (started && OnStart) OnStart(this);
  if (!started && OnStop) OnStop(this);
  if (linked_) linked_->SetStarted(!started);
}

void TQarnClock::SetLinkedClock(TQarnClock* clock) {
  if (clock == linked_) return;
  for (TQarnClock* c = clock; c; c = c->linked_) {
    if (c == this || c->linked_ == c) {
      vcl::ShowMessage("Circular links are not allowed");
      return;
    }
  }
  if (linked_) linked_->RemoveFreeNotification(this);
  linked_ = clock;
  if (linked_) linked_->FreeNotification(this);
}

void TQarnClock::Tick() {
  if (!started_) {
    if (linked_) linked_->Tick();
    return;
  }
  const int v = value_ + step_;
  if (v <= min_ && OnTickToMin) {
    SetValue(min_);
    OnTickToMin(this);
    return;
  }
  if (v > max_ && OnTickToMax) {
    SetValue(max_);
    OnTickToMax(this);
    return;
  }
  SetValue(v);
  if (OnTick) OnTick(this);
}

void TQarnClock::Set(int value, bool linked, int max, int min, int step) {
  max_ = std::max(max, value);
  min_ = std::min(max_, min);
  SetValue(value);
  step_ = step;
  if (linked && linked_) linked_->Set(value_, /*linked=*/true, max_, min_, step_);
}

void TQarnClock::Switch(int increment) {
  // Only the clock that ran and stops now earns the increment; its value
  // may then pass Max (the range bounds ticks, not the time left).
  if (increment != 0 && started_) SetValue(value_ + increment);
  SetStarted(!started_);
}

void TQarnClock::Stop() {
  // Each clock is stopped with its link set aside, so that stopping one
  // never starts the next.
  for (TQarnClock* c = this; c;) {
    TQarnClock* next = c->linked_;
    c->linked_ = nullptr;
    c->SetStarted(false);
    c->linked_ = next;
    c = next;
  }
}

}  // namespace qrnChess
