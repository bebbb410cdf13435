// The drop-down list: a list box on a popup under its control, choosing by pointer and handing keys on.
#include "platform/vcl/drop_down.h"

#include <algorithm>

namespace vcl {

namespace {

// Twice the frame of a list box, which the lines lie inside.
constexpr int kFrames = 4;

// The popup of a list: Escape goes on to the list's control like every
// other key, which closes the list and keeps the character from going on.
class TListPopup : public TPopupWindow {
 public:
  using TPopupWindow::TPopupWindow;

 protected:
  void PopupKeyDown(Word&, TShiftState) override {}
};

}  // namespace

TDropDownList::TDropDownList(TComponent* owner) : TCustomListBox(owner) {}

TDropDownList::~TDropDownList() {
  Destroying();
  // Off the popup before it goes: a window deletes the controls still on it.
  SetParent(nullptr);
  popup_.reset();
}

void TDropDownList::DropDown(TControl* anchor, int rows, int width) {
  if (!anchor) return;
  if (!popup_) {
    popup_ = std::make_unique<TListPopup>(nullptr);
    popup_->OnCloseUp = [this](TObject*) {
      if (OnCloseUp) OnCloseUp();
    };
    SetParent(popup_.get());
    SetAlign(alClient);
  }
  int lines = std::clamp(Count(), 1, std::max(1, rows));
  popup_->SetBounds(0, 0, std::max(width, anchor->Width()), lines * ItemHeight() + kFrames);
  SetTopIndex(0);
  SetItemIndex(ItemIndex());
  TPoint at = anchor->ClientToScreen(TPoint(0, 0));
  popup_->PopupBelow(TRect(at.x, at.y, at.x + anchor->Width(), at.y + anchor->Height()));
  // The keys typed now come to the list, which hands them on.
  if (CanFocus()) SetFocus();
  Invalidate();
}

void TDropDownList::CloseUp() {
  if (Dropped()) popup_->CloseUp();
}

bool TDropDownList::HandleKey(Word key) {
  if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT && key != VK_HOME && key != VK_END)
    return false;
  TCustomListBox::DefaultKeyDown(key, {});
  return true;
}

void TDropDownList::MouseMove(TShiftState shift, int x, int y) {
  // The line under the pointer is the one a release would take.
  if (!shift.Contains(ssLeft) && ClientRect().Contains(TPoint(x, y))) {
    int line = ItemAtPos(TPoint(x, y), /*existing=*/true);
    if (line >= 0 && line != ItemIndex()) SetItemIndex(line);
  }
  TCustomListBox::MouseMove(shift, x, y);
}

void TDropDownList::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  int line = ClientRect().Contains(TPoint(x, y)) ? ItemAtPos(TPoint(x, y), /*existing=*/true) : -1;
  TCustomListBox::MouseUp(button, shift, x, y);
  if (button == mbLeft && line >= 0 && line == ItemIndex() && OnChoose) OnChoose(line);
}

void TDropDownList::KeyDown(Word& key, TShiftState shift) {
  TCustomListBox::KeyDown(key, shift);
  if (key && key_target_) {
    key_target_->HandleKeyDown(key, shift);
    key = 0;
  }
}

void TDropDownList::KeyPress(char& key) {
  TCustomListBox::KeyPress(key);
  if (key && key_target_) {
    key_target_->HandleKeyPress(key);
    key = 0;
  }
}

}  // namespace vcl
