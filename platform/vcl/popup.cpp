// Popup windows: placement on the screen and the chain that takes the program's input.
#include "platform/vcl/popup.h"

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

// The open popups that take input, oldest first. Never destroyed: popups
// still open at exit leave it from their destructors.
std::vector<TPopupWindow*>& Chain() {
  static auto* chain = new std::vector<TPopupWindow*>;
  return *chain;
}

void Forget(TPopupWindow* popup) {
  auto& c = Chain();
  c.erase(std::remove(c.begin(), c.end(), popup), c.end());
  TCustomForm::SetInputGrab(c.empty() ? nullptr : c.back());
}

// The start of a span of length size placed at want, moved as little as
// needed to lie inside 0..limit (at 0 when it is longer than that).
int Fit(int want, int size, int limit) { return std::max(0, std::min(want, limit - size)); }

}  // namespace

TPopupWindow::TPopupWindow(TComponent* owner, TWindowKind kind)
    : TCustomForm(owner), kind_(kind == TWindowKind::kNormal ? TWindowKind::kPopup : kind) {}

TPopupWindow::~TPopupWindow() {
  Destroying();
  Forget(this);
}

TPopupWindow* TPopupWindow::Newest() { return Chain().empty() ? nullptr : Chain().back(); }

void TPopupWindow::CloseAll() {
  // Closing the oldest closes the ones after it first.
  if (!Chain().empty()) Chain().front()->CloseUp();
}

void TPopupWindow::Open(int x, int y) {
  SetBounds(Fit(x, Width(), Screen->Width()), Fit(y, Height(), Screen->Height()), Width(), Height());
  if (kind_ == TWindowKind::kPopup) {
    auto& c = Chain();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    c.push_back(this);
    SetInputGrab(this);
  }
  Show();
}

void TPopupWindow::Popup(int x, int y) { Open(x, y); }

void TPopupWindow::PopupBelow(const TRect& anchor) {
  int y = anchor.Bottom;
  if (y + Height() > Screen->Height() && anchor.Top - Height() >= 0) y = anchor.Top - Height();
  Open(anchor.Left, y);
}

void TPopupWindow::PopupBeside(const TRect& anchor) {
  int x = anchor.Right;
  if (x + Width() > Screen->Width() && anchor.Left - Width() >= 0) x = anchor.Left - Width();
  Open(x, anchor.Top);
}

void TPopupWindow::CloseUp() {
  if (!PoppedUp()) return;
  auto& c = Chain();
  auto self = std::find(c.begin(), c.end(), this);
  if (self != c.end()) {
    // Popups opened after this one (its submenus) go first.
    while (c.back() != this) c.back()->CloseUp();
    Forget(this);
  }
  Hide();
  if (OnCloseUp) OnCloseUp(this);
}

void TPopupWindow::PressedOutside(TMouseButton, TPoint) { CloseAll(); }

void TPopupWindow::PopupKeyDown(Word& key, TShiftState) {
  if (key != VK_ESCAPE) return;
  key = 0;
  CloseUp();
}

TPopupWindow* TPopupWindow::Under(TPoint screen) {
  auto& c = Chain();
  for (auto it = c.rbegin(); it != c.rend(); ++it)
    if ((*it)->MouseCaptured()) return *it;
  for (auto it = c.rbegin(); it != c.rend(); ++it)
    if ((*it)->BoundsRect().Contains(screen)) return *it;
  return nullptr;
}

template <class F>
void TPopupWindow::RouteMouse(int x, int y, F deliver) {
  TPoint screen = ClientToScreen(TPoint(x, y));
  TPopupWindow* target = Under(screen);
  if (!target) target = Chain().back();
  TPoint p = target->ScreenToClient(screen);
  deliver(target, p.x, p.y);
}

// A popup outside the chain (a tooltip, or one that was just closed) takes
// its input like any form.
void TPopupWindow::InputMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (Chain().empty()) return TCustomForm::InputMouseDown(button, shift, x, y);
  TPoint screen = ClientToScreen(TPoint(x, y));
  TPopupWindow* target = Under(screen);
  if (!target) return Chain().back()->PressedOutside(button, screen);
  TPoint p = target->ScreenToClient(screen);
  target->TCustomForm::InputMouseDown(button, shift, p.x, p.y);
}

void TPopupWindow::InputMouseMove(TShiftState shift, int x, int y) {
  if (Chain().empty()) return TCustomForm::InputMouseMove(shift, x, y);
  RouteMouse(x, y, [&](TPopupWindow* t, int px, int py) { t->TCustomForm::InputMouseMove(shift, px, py); });
}

void TPopupWindow::InputMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (Chain().empty()) return TCustomForm::InputMouseUp(button, shift, x, y);
  RouteMouse(x, y,
             [&](TPopupWindow* t, int px, int py) { t->TCustomForm::InputMouseUp(button, shift, px, py); });
}

void TPopupWindow::InputMouseWheel(TShiftState shift, int delta, int x, int y) {
  if (Chain().empty()) return TCustomForm::InputMouseWheel(shift, delta, x, y);
  RouteMouse(x, y,
             [&](TPopupWindow* t, int px, int py) { t->TCustomForm::InputMouseWheel(shift, delta, px, py); });
}

void TPopupWindow::InputKeyDown(Word key, TShiftState shift) {
  if (Chain().empty()) return TCustomForm::InputKeyDown(key, shift);
  TPopupWindow* newest = Chain().back();
  newest->PopupKeyDown(key, shift);
  if (key && newest->PoppedUp()) newest->TCustomForm::InputKeyDown(key, shift);
}

void TPopupWindow::InputKeyUp(Word key, TShiftState shift) {
  if (Chain().empty()) return TCustomForm::InputKeyUp(key, shift);
  Chain().back()->TCustomForm::InputKeyUp(key, shift);
}

void TPopupWindow::InputChar(char c) {
  if (Chain().empty()) return TCustomForm::InputChar(c);
  Chain().back()->TCustomForm::InputChar(c);
}

}  // namespace vcl
