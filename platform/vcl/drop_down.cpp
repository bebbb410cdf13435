// The drop-down list: placing it under its control, painting the rows, choosing by keys and mouse.
#include "platform/vcl/drop_down.h"

#include <algorithm>

namespace vcl {

namespace {

// The popup of a list: Escape goes on to the list's control like every
// other key, which closes the list and keeps the character from going on.
class TListPopup : public TPopupWindow {
 public:
  using TPopupWindow::TPopupWindow;

 protected:
  void PopupKeyDown(Word&, TShiftState) override {}
};

}  // namespace

TDropDownList::TDropDownList(TComponent* owner) : TCustomControl(owner), bar_(new TScrollTrack(true)) {
  SetColor(clWindow);
  SetTabStop(true);
  bar_->OnChange = [this](int position) { ScrollTo(position); };
  bar_->OnInvalidate = [this] { InvalidateRect(bar_->Bounds()); };
}

TDropDownList::~TDropDownList() {
  Destroying();
  // Off the popup before it goes: a window deletes the controls still on it.
  SetParent(nullptr);
  popup_.reset();
}

void TDropDownList::SetItems(TStrings* items) {
  items_ = items;
  item_index_ = -1;
  top_ = 0;
  Invalidate();
}

int TDropDownList::ItemHeight() {
  Canvas()->SetFont(Font());
  return Canvas()->TextHeight("Wg") + 2;
}

int TDropDownList::Rows() { return std::max(1, (Height() - 2) / ItemHeight()); }

void TDropDownList::ScrollTo(int top) {
  top = std::clamp(top, 0, std::max(0, Count() - Rows()));
  if (top == top_) return;
  top_ = top;
  bar_->SetPosition(top_);
  Invalidate();
}

void TDropDownList::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  item_index_ = index;
  if (index >= 0) {
    if (index < top_) ScrollTo(index);
    if (index >= top_ + Rows()) ScrollTo(index - Rows() + 1);
  }
  Invalidate();
}

void TDropDownList::DropDown(TControl* anchor, int rows, int width) {
  if (!anchor) return;
  if (!popup_) {
    popup_ = std::make_unique<TListPopup>(nullptr);
    popup_->OnCloseUp = [this](TObject*) {
      bar_->MouseUp();
      bar_tracking_ = false;
      if (OnCloseUp) OnCloseUp();
    };
    SetParent(popup_.get());
    SetAlign(alClient);
  }
  rows_ = std::clamp(std::min(rows, Count()), 1, std::max(1, rows));
  int h = rows_ * ItemHeight() + 2;
  int w = std::max(width, anchor->Width());
  popup_->SetBounds(0, 0, w, h);
  bool scrolls = Count() > rows_;
  bar_->SetBounds(scrolls ? TRect(w - 1 - kScrollBarSize, 1, w - 1, h - 1) : TRect());
  bar_->SetParams(0, std::max(0, Count() - 1), rows_);
  top_ = 0;
  SetItemIndex(item_index_);
  bar_->SetPosition(top_);
  TPoint at = anchor->ClientToScreen(TPoint(0, 0));
  popup_->PopupBelow(TRect(at.x, at.y, at.x + anchor->Width(), at.y + anchor->Height()));
  // The keys typed now come to the list, which hands them on.
  if (CanFocus()) SetFocus();
  Invalidate();
}

void TDropDownList::CloseUp() {
  if (Dropped()) popup_->CloseUp();
}

void TDropDownList::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (key && key_target_) {
    key_target_->HandleKeyDown(key, shift);
    key = 0;
  }
}

void TDropDownList::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  if (key && key_target_) {
    key_target_->HandleKeyPress(key);
    key = 0;
  }
}

bool TDropDownList::HandleKey(Word key) {
  int n = Count();
  if (n == 0) return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
  int page = Rows();
  int i = item_index_;
  switch (key) {
    case VK_UP: i = std::max(0, i - 1); break;
    case VK_DOWN: i = std::min(n - 1, i + 1); break;
    case VK_PRIOR: i = std::max(0, i - page + 1); break;
    case VK_NEXT: i = std::min(n - 1, std::max(0, i) + page - 1); break;
    case VK_HOME: i = 0; break;
    case VK_END: i = n - 1; break;
    default: return false;
  }
  SetItemIndex(i);
  return true;
}

int TDropDownList::RowAt(int y) { return y < 1 ? -1 : top_ + (y - 1) / ItemHeight(); }

void TDropDownList::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  c->Brush()->SetColor(clWindowFrame);
  c->FrameRect(r);
  int ih = ItemHeight();
  int right = bar_->Visible() ? bar_->Bounds().Left : r.Right - 1;
  c->IntersectClipRect(TRect(1, 1, right, r.Bottom - 1));
  for (int i = top_; i < Count(); ++i) {
    int y = 1 + (i - top_) * ih;
    if (y >= r.Bottom - 1) break;
    bool chosen = i == item_index_;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(chosen ? clHighlight : Color());
    c->FillRect(TRect(1, y, right, y + ih));
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(chosen ? clHighlightText : Font()->Color());
    c->TextOut(3, y + 1, items_->Strings(i));
  }
  c->ResetClip();
  bar_->Paint(*c);
}

void TDropDownList::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  if (bar_->Visible() && bar_->MouseDown(x, y)) {
    bar_tracking_ = true;
    return;
  }
  int row = RowAt(y);
  if (row >= 0 && row < Count()) SetItemIndex(row);
}

void TDropDownList::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (bar_tracking_) {
    bar_->MouseMove(x, y);
    return;
  }
  // The row under the pointer is the one a click would take.
  int row = RowAt(y);
  if (ClientRect().Contains(TPoint(x, y)) && row >= 0 && row < Count() && row != item_index_)
    SetItemIndex(row);
}

void TDropDownList::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (bar_tracking_) {
    bar_->MouseUp();
    bar_tracking_ = false;
    return;
  }
  int row = RowAt(y);
  bool inside = ClientRect().Contains(TPoint(x, y)) && row >= 0 && row < Count();
  TCustomControl::MouseUp(button, shift, x, y);
  if (button == mbLeft && inside && OnChoose) OnChoose(row);
}

bool TDropDownList::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  ScrollTo(top_ - wheelDelta * Mouse->WheelScrollLines() / 120);
  return true;
}

}  // namespace vcl
