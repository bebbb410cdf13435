// The list that drops down under a combo box or a grid's editor: a list box
// on a popup window of its own, dropped down under the control it belongs
// to (above it when there is no room below), as many lines high as asked.
// The line under the pointer is the one chosen; releasing the button on a
// line takes it (OnChoose). While the list is down it takes the keyboard and
// hands every key on to that control (KeyTarget), which moves the choice
// with HandleKey; a press outside the list closes it (OnCloseUp).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/listbox.h"
#include "platform/vcl/popup.h"

namespace vcl {

class TDropDownList : public TCustomListBox {
 public:
  explicit TDropDownList(TComponent* owner);
  ~TDropDownList() override;

  // Shows the list under anchor (or above it), rows lines high at most and
  // at least width wide.
  void DropDown(TControl* anchor, int rows, int width);
  void CloseUp();
  bool Dropped() const { return popup_ && popup_->PoppedUp(); }
  // Up, Down, Page Up, Page Down, Home and End move the choice; returns
  // whether the key was one of them.
  bool HandleKey(Word key);
  // The control that gets the keys typed while the list is down.
  void SetKeyTarget(TWinControl* target) { key_target_ = target; }
  // The popup the list is on while it is down, else null.
  TPopupWindow* PopupWindow() const { return Dropped() ? popup_.get() : nullptr; }

  // The line index was taken with the mouse.
  std::function<void(int index)> OnChoose;
  // The list closed, by CloseUp or by a press outside it or Escape.
  std::function<void()> OnCloseUp;

 protected:
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  std::unique_ptr<TPopupWindow> popup_;
  TWinControl* key_target_ = nullptr;
};

}  // namespace vcl
