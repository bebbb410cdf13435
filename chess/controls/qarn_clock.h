// TQarnClock: a chess clock made of a caption label. It shows a number of
// seconds as "mm:ss", counts by Step on every Tick between Min and Max, and
// raises events at the limits. Clocks chain through LinkedClock so that
// one clock of the chain runs at a time: starting a clock stops the next,
// and Switch hands the turn over, adding the increment to the switched
// clock when its time was running.
//
// The clock owns a timer that calls nothing by itself: the owner drives the
// clock by calling Tick (once a second for a seconds clock), for example by
// setting Timer()->OnTimer. Ticks given to a stopped clock pass down the
// chain to the clock whose turn it is.
//
// GUI thread only.
#pragma once

#include <memory>

#include "framework/qarn_label.h"
#include "platform/vcl/extctrls.h"

namespace qrnChess {

class TQarnClock : public qarnapp::TQarnLabel {
 public:
  explicit TQarnClock(vcl::TComponent* owner);
  ~TQarnClock() override;

  int GetValue() const { return value_; }
  int Value() const { return value_; }
  // Stores the seconds and shows them as "%02d:%02d" (75 shows 01:15).
  void SetValue(int v);
  int Min() const { return min_; }
  void SetMin(int v) { min_ = v; }
  int Max() const { return max_; }
  void SetMax(int v) { max_ = v; }
  int Step() const { return step_; }
  void SetStep(int v) { step_ = v; }
  bool Started() const { return started_; }
  // Starts or stops this clock (raising OnStart or OnStop) and gives the
  // linked clock the opposite state.
  void SetStarted(bool started);
  TQarnClock* GetLinkedClock() const { return linked_; }
  TQarnClock* LinkedClock() const { return linked_; }
  // Refuses, with the message "Circular links are not allowed", a link
  // whose chain would come back to this clock or holds a clock linked to
  // itself.
  void SetLinkedClock(TQarnClock* clock);
  vcl::TTimer* Timer() const { return timer_; }

  // One counting step of the clock whose turn it is.
  void Tick();
  // Value, Max (at least the value), Min (at most Max) and Step at once;
  // with linked, the whole chain gets the same settings.
  void Set(int value, bool linked, int max, int min, int step);
  // Hands the turn over: when this clock runs it earns the increment (its
  // value may pass Max), then this clock and its linked clock change turns.
  void Switch(int increment);
  // Stops every clock of the chain without handing the turn over.
  void Stop();

  vcl::TNotifyEvent OnStart;
  vcl::TNotifyEvent OnStop;
  vcl::TNotifyEvent OnTick;
  vcl::TNotifyEvent OnTickToMin;
  vcl::TNotifyEvent OnTickToMax;

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  vcl::TTimer* timer_;  // owned as a component
  int min_ = 0;
  int max_ = 300;
  int step_ = 1;
  int value_ = 0;
  bool started_ = false;
  TQarnClock* linked_ = nullptr;
};

}  // namespace qrnChess
