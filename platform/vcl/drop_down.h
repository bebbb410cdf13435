// The list that drops down under a combo box or a grid's editor: the items
// of a string list in rows of the font's height, one of them chosen, a
// scroll bar when there are more items than rows. It lives on a popup
// window of its own, dropped down under the control it belongs to (above it
// when there is no room below). While it is down it takes the keyboard and
// hands every key on to that control (KeyTarget), which moves the choice
// with HandleKey; a click chooses (OnChoose); a press outside it, or
// Escape, closes it (OnCloseUp).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/scroll_track.h"

namespace vcl {

class TDropDownList : public TCustomControl {
 public:
  explicit TDropDownList(TComponent* owner);
  ~TDropDownList() override;

  // The items shown; the list does not own them and reads them as it paints.
  TStrings* Items() const { return items_; }
  void SetItems(TStrings* items);
  // The chosen row, -1 for none; setting it scrolls it into view.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  int ItemHeight();
  // Shows the list under anchor (or above it), rows rows high at most and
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

  // A click chose the row index.
  std::function<void(int index)> OnChoose;
  // The list closed, by CloseUp or by a press outside it or Escape.
  std::function<void()> OnCloseUp;

 protected:
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

 private:
  int Count() const { return items_ ? items_->Count() : 0; }
  int Rows();
  int RowAt(int y);
  void ScrollTo(int top);

  TStrings* items_ = nullptr;
  int item_index_ = -1;
  int top_ = 0;
  int rows_ = 1;
  std::unique_ptr<TScrollTrack> bar_;
  bool bar_tracking_ = false;
  std::unique_ptr<TPopupWindow> popup_;
  TWinControl* key_target_ = nullptr;
};

}  // namespace vcl
