// Tooltips: the hint window, shown while the pointer rests on a control that shows hints.
#include <algorithm>
#include <memory>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/event_loop.h"
#include "platform/vcl/popup.h"

namespace vcl {

namespace {

constexpr int kPadding = 3;
// Below the pointer, clear of its shape.
constexpr int kBelowPointer = 20;

// A framed box of the hint colour with one line of text.
class THintWindow : public TPopupWindow {
 public:
  THintWindow() : TPopupWindow(nullptr, TWindowKind::kTooltip) { SetColor(clInfoBk); }

  void ActivateHint(TPoint at, const AnsiString& text) {
    SetCaption(text);
    TSize size = Canvas()->TextExtent(text);
    SetBounds(Left(), Top(), size.cx + 2 * kPadding + 2, size.cy + 2 * kPadding);
    Popup(at.x, at.y);
    Invalidate();
  }

 protected:
  void PaintSelf() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clWindowFrame);
    c->FrameRect(ClientRect());
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clInfoText);
    c->TextOut(kPadding + 1, kPadding, Caption());
  }
};

// Follows the control under the pointer: after HintPause on a control that
// shows hints, its short hint appears under the pointer for HintHidePause;
// moving on to another such control while one shows brings the next one
// after HintShortPause. A press or a key puts the hint away until the
// pointer reaches another control.
class THintController : public TComponent, public THintWatcher {
 public:
  THintController() : TComponent(nullptr) {}
  ~THintController() override { StopTimer(); }

  void PointerOver(TControl* over, TPoint screen) override {
    pointer_ = screen;
    TControl* control = over;
    while (control && !control->ShowHint()) control = control->Parent();
    if (!Application || !Application->ShowHint()) control = nullptr;
    if (control == control_) return;
    bool wasShowing = window_ && window_->PoppedUp();
    Follow(control);
    if (!control || GetShortHint(control->Hint()).IsEmpty()) return;
    StartTimer(wasShowing ? Application->HintShortPause() : Application->HintPause(), [this] { Show(); });
  }

  void InputStarted() override { HideHint(); }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == opRemove && component == control_) {
      control_ = nullptr;
      HideHint();
    }
  }

 private:
  void Follow(TControl* control) {
    HideHint();
    if (control_) RemoveFreeNotification(control_);
    control_ = control;
    if (control) FreeNotification(control);
  }

  void Show() {
    StopTimer();
    if (!control_ || !control_->Showing()) return;
    if (!window_) window_ = std::make_unique<THintWindow>();
    window_->ActivateHint(TPoint(pointer_.x, pointer_.y + kBelowPointer), GetShortHint(control_->Hint()));
    StartTimer(Application->HintHidePause(), [this] { HideHint(); });
  }

  void HideHint() {
    StopTimer();
    if (window_) window_->CloseUp();
  }

  void StartTimer(int ms, std::function<void()> fire) {
    StopTimer();
    timer_ = loop::AddTimer(std::max(1, ms), std::move(fire));
  }

  void StopTimer() {
    if (timer_) loop::RemoveTimer(timer_);
    timer_ = 0;
  }

  TControl* control_ = nullptr;
  TPoint pointer_;
  int timer_ = 0;
  std::unique_ptr<THintWindow> window_;
};

}  // namespace

void EnsureHintSupport() {
  static THintController* controller = [] {
    auto* c = new THintController;
    SetHintWatcher(c);
    return c;
  }();
  (void)controller;
}

}  // namespace vcl
