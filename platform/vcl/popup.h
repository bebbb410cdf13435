// Windows that float over the forms: menus, drop-down lists and hints.
//
// A TPopupWindow is a form without a frame that the window manager leaves
// alone (on X11 an override-redirect window). It never becomes the active
// form, and controls can be placed on it like on any form. Popup, PopupBelow
// and PopupBeside show it at a screen place, moved as little as needed to
// stay on the screen; CloseUp hides it again.
//
// Popups that take input (all but tooltips) form one chain, the newest
// last. While the chain is open it has the pointer and the keyboard of the
// whole program (on X11 a grab, so a press on another program's window is
// seen too):
// - a mouse event goes to the popup under the pointer, the newest first,
//   or to the popup whose control holds the mouse; a press outside every
//   popup goes to the newest popup's PressedOutside, which closes the whole
//   chain; a move or release outside goes to the newest popup, in its
//   client coordinates (outside its client area);
// - keys go to the newest popup: first to PopupKeyDown (Escape closes that
//   popup), then as on any form to its active control or to the popup;
// - input that reaches a normal form goes to the chain at the same screen
//   point, so headless tests may drive a popup through the form beneath.
// Opening a popup lets go of the mouse capture of the forms beneath;
// closing one closes the popups opened after it first.
//
// GUI thread only.
#pragma once

#include "platform/vcl/forms.h"

namespace vcl {

class TPopupWindow : public TCustomForm {
 public:
  // A tooltip popup never takes input and does not join the chain.
  explicit TPopupWindow(TComponent* owner, TWindowKind kind = TWindowKind::kPopup);
  ~TPopupWindow() override;

  // Shows the window at its current size with its top-left corner at the
  // screen point (x, y).
  void Popup(int x, int y);
  // Shows it under the screen rectangle anchor, left edges aligned, or
  // above it when there is no room below (a drop-down list, a menu).
  void PopupBelow(const TRect& anchor);
  // Shows it to the right of anchor, top edges aligned, or to its left
  // when there is no room on the right (a submenu).
  void PopupBeside(const TRect& anchor);
  // Hides the window and every popup opened after it, newest first, and
  // raises OnCloseUp for each. Nothing when it is not shown.
  void CloseUp();
  bool PoppedUp() const { return IsShown(); }

  // The newest open popup that takes input, or null.
  static TPopupWindow* Newest();
  // Closes every open popup.
  static void CloseAll();

  TWindowKind WindowKind() const override { return kind_; }

  TNotifyEvent OnCloseUp;

  // Input routed through the chain (see above).
  void InputMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void InputMouseMove(TShiftState shift, int x, int y) override;
  void InputMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void InputMouseWheel(TShiftState shift, int delta, int x, int y) override;
  void InputKeyDown(Word key, TShiftState shift) override;
  void InputKeyUp(Word key, TShiftState shift) override;
  void InputChar(char c) override;

 protected:
  // A button went down outside every open popup, at the screen point.
  // Closes the whole chain; the press goes nowhere else.
  virtual void PressedOutside(TMouseButton button, TPoint screen);
  // A key for this popup before its controls see it; setting key to 0
  // consumes it. Escape closes the popup.
  virtual void PopupKeyDown(Word& key, TShiftState shift);

 private:
  void Open(int x, int y);
  // The popup that gets a mouse event at the screen point, or null when it
  // lies outside every popup and no popup holds the mouse.
  static TPopupWindow* Under(TPoint screen);
  // Forwards a mouse event to the popup under the point, or to the newest.
  template <class F>
  void RouteMouse(int x, int y, F deliver);

  TWindowKind kind_;
};

}  // namespace vcl
