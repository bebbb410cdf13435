// Combo boxes: the chosen item, the drop-down list, keys and mouse, painting.
#include "platform/vcl/combo_box.h"

#include "platform/vcl/bevel.h"

namespace vcl {

namespace {

// Keeps three things in step: the item strings, the index of the chosen item and the text of the
// underlying edit. Choices by the user, from the list or the keyboard, end in Select, which sets
// the index and text and then raises the events; SetItemIndex does the silent part alone. The
// choosing_ flag tells Change whether the text came from an item or was typed, in which case the
// index is looked up from the text. The drop-down list holds its own highlighted index, which
// becomes the chosen item only when CloseUp accepts it.
bool StartsWithIgnoringCase(const AnsiString& text, const AnsiString& prefix) {
  return text.SubString(1, prefix.Length()).UpperCase() == prefix.UpperCase();
}

}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TCustomEdit(owner), items_(new TStringList), list_(new TDropDownList(this)) {
  SetMouseClicks(false);
  SetAutoSelect(true);
  // Keeps the edit's text clear of the button, which ButtonRect makes just as wide.
  SetRightMargin(kScrollBarSize);
  list_->SetKeyTarget(this);
  // The index passed in is ignored because CloseUp reads the highlighted item from the list
  // itself.
  list_->OnChoose = [this](int) { CloseUp(/*accept=*/true); };
  list_->OnCloseUp = [this] {
    Invalidate();
    if (OnCloseUp) OnCloseUp(this);
  };
  items_->OnChange = [this](TStrings*) { ItemsChanged(); };
  SetBounds(Left(), Top(), 145, Height());
}

TCustomComboBox::~TCustomComboBox() {
  Destroying();
  // Detached first so that no change to the items can call into a box that is being destroyed.
  items_->OnChange = nullptr;
}

void TCustomComboBox::ItemsChanged() {
  // The chosen item may be gone; the text stays (a typed text is no item).
  if (item_index_ >= items_->Count()) item_index_ = -1;
  if (DroppedDown()) {
    list_->SetItems(items_.get());
    list_->SetItemIndex(item_index_);
  }
  Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  // A typed text may match no item, so changing to the list-only style replaces it with the chosen
  // item's text, or with nothing.
  if (style == csDropDownList)
    SetTextSilently(item_index_ >= 0 ? items_->Strings(item_index_) : AnsiString());
  Invalidate();
}

void TCustomComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_->Count()) index = -1;
  item_index_ = index;
  // While this is set, Change keeps item_index_ instead of searching by text, which could land on
  // another item with the same text.
  choosing_ = true;
  SetTextSilently(index >= 0 ? items_->Strings(index) : AnsiString());
  choosing_ = false;
  if (Focused()) SelectAll();
  Invalidate();
}

void TCustomComboBox::SetCaption(const AnsiString& text) {
  if (style_ == csDropDownList) {
    int index = items_->IndexOf(text);
    // Skipped only when the text names no item and none was chosen. With item 2 chosen, an unknown
    // text gives -1 and clears the choice.
    if (index != item_index_ || index >= 0) SetItemIndex(index);
    return;
  }
  TCustomEdit::SetCaption(text);
}

void TCustomComboBox::Change() {
  // A text the user typed is no longer the chosen item unless it is its text.
  if (!choosing_) item_index_ = items_->IndexOf(Text());
  TCustomEdit::Change();
}

void TCustomComboBox::Select(int index) {
  if (index < 0 || index >= items_->Count()) return;
  SetItemIndex(index);
  Click();
  // SetItemIndex has reset the flag, so it is set again around Change. The catch clears it when a
  // handler throws; left set, it would make later typing keep an outdated index.
  choosing_ = true;
  try {
    Change();
  } catch (...) {
    choosing_ = false;
    throw;
  }
  choosing_ = false;
}

bool TCustomComboBox::DroppedDown() const { return list_->Dropped(); }

void TCustomComboBox::SetDroppedDown(bool value) {
  if (value)
    DropDown();
  else
    CloseUp(/*accept=*/false);
}

void TCustomComboBox::DropDown() {
  if (DroppedDown()) return;
  list_->SetFont(Font());
  list_->SetItems(items_.get());
  list_->SetItemIndex(item_index_);
  list_->DropDown(this, drop_down_count_, Width());
  Invalidate();
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp(bool accept) {
  if (!DroppedDown()) return;
  // Read before the list closes. Select runs only if the index or the text differs, so accepting
  // the item already shown raises no events.
  int chosen = list_->ItemIndex();
  list_->CloseUp();
  if (accept && chosen >= 0 && (chosen != item_index_ || Text() != items_->Strings(chosen))) Select(chosen);
}

TRect TCustomComboBox::ButtonRect() const {
  int b = BorderWidth(BorderStyle() == bsSingle, Ctl3D());
  return TRect(Width() - b - kScrollBarSize, b, Width() - b, Height() - b);
}

void TCustomComboBox::Paint() {
  TCanvas* c = Canvas();
  if (style_ == csDropDown) {
    TCustomEdit::Paint();
  } else {
    // A list-only box shows the chosen text, highlighted while focused.
    TRect client = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Brush()->Color());
    c->FillRect(client);
    int b = DrawBorder(*c, client, BorderStyle() == bsSingle, Ctl3D());
    TRect text(b + 1, b + 1, ButtonRect().Left - 1, Height() - b - 1);
    c->SetFont(Font());
    if (Focused() && !DroppedDown()) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(text);
      c->Font()->SetColor(clHighlightText);
    } else if (!Enabled()) {
      c->Font()->SetColor(clGrayText);
    }
    c->Brush()->SetStyle(bsClear);
    // Clipping stops a long text from running under the button; it is lifted before the button is
    // drawn.
    c->IntersectClipRect(text);
    c->TextOut(text.Left + 1, text.Top, Text());
    c->ResetClip();
  }
  TRect button = ButtonRect();
  DrawButtonFace(*c, button, DroppedDown());
  int cx = button.Left + button.Width() / 2, cy = button.Top + button.Height() / 2;
  TColor arrow = Enabled() ? clBtnText : clGrayText;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(arrow);
  c->Pen()->SetColor(arrow);
  c->Polygon({TPoint(cx - 4, cy - 2), TPoint(cx + 4, cy - 2), TPoint(cx, cy + 2)});
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  bool onButton = ButtonRect().Contains(TPoint(x, y));
  if (button == mbLeft && (onButton || style_ == csDropDownList)) {
    // Goes past TCustomEdit's handler, so a press on the button or on a list-only box is not
    // treated as a press in the edit's text.
    TCustomControl::MouseDown(button, shift, x, y);
    if (!Focused() && CanFocus()) SetFocus();
    if (DroppedDown())
      CloseUp(/*accept=*/false);
    else
      DropDown();
    Invalidate();
    return;
  }
  TCustomEdit::MouseDown(button, shift, x, y);
}

void TCustomComboBox::DefaultKeyDown(Word& key, TShiftState shift) {
  // Tested before the open list and the plain arrow case see the key, since Alt+Down would
  // otherwise count as Down.
  if ((key == VK_DOWN && shift.Contains(ssAlt)) || key == VK_F4) {
    if (DroppedDown())
      CloseUp(/*accept=*/true);
    else
      DropDown();
    return;
  }
  if (DroppedDown() && list_->HandleKey(key)) return;
  int n = items_->Count();
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (n == 0) return;
      int step = key == VK_UP      ? -1
                 : key == VK_DOWN  ? 1
                 : key == VK_PRIOR ? -drop_down_count_
                                   : drop_down_count_;
      // With nothing chosen, the start lies just outside the list. For ten items and a page of
      // eight, Page Down goes from -1 to 7 and Page Up from 10 to 2; the clamp stops steps past
      // either end.
      int from = item_index_ >= 0 ? item_index_ : (step > 0 ? -1 : n);
      Select(std::clamp(from + step, 0, n - 1));
      return;
    }
    case VK_HOME:
    case VK_END:
      if (style_ == csDropDownList) {
        if (n > 0) Select(key == VK_HOME ? 0 : n - 1);
        return;
      }
      // In a box with an edit, Home and End are left to the edit below.
      break;
    default: break;
  }
  if (style_ == csDropDown) TCustomEdit::DefaultKeyDown(key, shift);
}

void TCustomComboBox::DefaultKeyPress(char& key) {
  if (DroppedDown() && (key == '\r' || key == 27)) {
    CloseUp(/*accept=*/key == '\r');
    return;
  }
  if (style_ == csDropDown) {
    TCustomEdit::DefaultKeyPress(key);
    return;
  }
  // A letter chooses the next item that starts with it.
  if (static_cast<unsigned char>(key) < 32) return;
  int n = items_->Count();
  for (int k = 1; k <= n; ++k) {
    // Starts after the chosen item and wraps, trying that item last: with five items and index 3
    // the order is 4, 0, 1, 2, 3. With none chosen it starts at 0.
    int i = (std::max(item_index_, -1) + k) % n;
    if (StartsWithIgnoringCase(items_->Strings(i), AnsiString(key))) {
      // In an open list only the highlight moves; the choice waits until the list is closed with
      // accept.
      if (DroppedDown())
        list_->SetItemIndex(i);
      else
        Select(i);
      return;
    }
  }
}

void TCustomComboBox::DoExit() {
  // Losing the focus closes the list without taking its highlighted item.
  CloseUp(/*accept=*/false);
  TCustomEdit::DoExit();
}

}  // namespace vcl
