// Menus: items and their actions, shortcuts, the menu windows and the main menu's bar.
#include "platform/vcl/menus.h"

#include <algorithm>
#include <limits>
#include <set>

#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/property.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

namespace {

// Items alive now: a click put off until the menus are closed finds out
// whether its item is still there. Never destroyed: items still leave it
// from the destructors that run at exit (the application's, with its
// forms and their menus), after this file's statics would be gone.
std::set<const TMenuItem*>& LiveItems() {
  static auto* live = new std::set<const TMenuItem*>;
  return *live;
}

// A chosen item is clicked from the loop, once the menu's own input
// handling has returned: its handler may then do anything, even destroy
// the menu.
void ClickLater(TMenuItem* item) {
  Application->Post([item] {
    if (LiveItems().count(item)) item->Click();
  });
}

bool HasVisibleItems(const TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i)
    if (item->Items(i)->Visible()) return true;
  return false;
}

// Whether item is root or lies below it, found by pointer alone, so a stale
// pointer is never followed.
bool Contains(const TMenuItem* root, const TMenuItem* item) {
  if (!root || !item) return false;
  if (root == item) return true;
  for (int i = 0; i < root->Count(); ++i)
    if (Contains(root->Items(i), item)) return true;
  return false;
}

constexpr int kBorder = 3;
constexpr int kSeparatorHeight = 9;
constexpr int kShortcutGap = 24;
constexpr int kArrowArea = 18;
constexpr int kBarPadding = 7;

void DrawCheck(TCanvas* c, int x, int y, TColor color) {
  c->Pen()->SetColor(color);
  c->Pen()->SetWidth(2);
  c->Polyline({TPoint(x, y), TPoint(x + 3, y + 3), TPoint(x + 9, y - 3)});
  c->Pen()->SetWidth(1);
}

void DrawSubmenuArrow(TCanvas* c, int x, int y, TColor color) {
  c->Pen()->SetColor(color);
  c->Brush()->SetColor(color);
  c->Polygon({TPoint(x, y - 4), TPoint(x + 4, y), TPoint(x, y + 4)});
}

}  // namespace

class TMenuBar;

// The window of one level of an open menu: the visible items of a parent
// item in rows. Each window keeps the window of its submenu; the windows
// of a menu are made once and shown again for each opening.
class TMenuWindow : public TPopupWindow {
 public:
  TMenuWindow(TMenu* menu, TMenuBar* bar, TMenuWindow* parent)
      : TPopupWindow(nullptr), menu_(menu), bar_(bar), parent_window_(parent) {
    SetColor(clMenu);
  }

  // Shows the items of item; returns false (and shows nothing) when none
  // of them is visible.
  bool Prepare(TMenuItem* item) {
    parent_item_ = item;
    selected_ = -1;
    return Layout();
  }

  // The menu's items changed: drawn again, or closed when its item is gone.
  void MenuChanged() {
    if (!PoppedUp()) return;
    if (!Contains(menu_->Items(), parent_item_)) {
      parent_item_ = nullptr;
      CloseUp();
      return;
    }
    if (!Layout()) {
      CloseUp();
      return;
    }
    Invalidate();
    if (sub_) sub_->MenuChanged();
  }

  void Select(int row) {
    SetProperty(selected_, row, [this] { Invalidate(); });
  }
  // Selects the first row that can be selected.
  void SelectFirst() { Select(NextRow(-1, 1)); }
  int Selected() const { return selected_; }

 protected:
  void PaintSelf() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    // The release chooses by where it happens, in whichever menu window.
    CancelMouseCapture();
    TPopupWindow::MouseDown(button, shift, x, y);
  }
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void PressedOutside(TMouseButton button, TPoint screen) override;
  void PopupKeyDown(Word& key, TShiftState shift) override;

 private:
  struct Row {
    TMenuItem* item;
    int top;
    int height;
  };

  bool Layout();
  int RowAt(int y) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (y >= rows_[i].top && y < rows_[i].top + rows_[i].height) return static_cast<int>(i);
    return -1;
  }
  bool Selectable(int row) const { return !rows_[row].item->IsLine(); }
  // The next selectable row from row in direction step, wrapping; -1 when
  // there is none.
  int NextRow(int row, int step) const {
    int n = static_cast<int>(rows_.size());
    for (int i = 1; i <= n; ++i) {
      int r = ((row + step * i) % n + n) % n;
      if (Selectable(r)) return r;
    }
    return -1;
  }
  TRect RowScreenRect(int row) const {
    TPoint o = ClientToScreen(TPoint(0, rows_[row].top));
    return TRect(o.x, o.y, o.x + Width(), o.y + rows_[row].height);
  }
  // Opens the submenu of row (selecting its first item when asked);
  // closes the one open when row has none.
  void OpenSub(int row, bool selectFirst);
  void CloseSub() {
    if (sub_ && sub_->PoppedUp()) sub_->CloseUp();
  }
  // The row's item: its submenu opens, or every menu closes and it is
  // clicked.
  void Choose(int row);

  TMenu* menu_;
  TMenuBar* bar_;
  TMenuWindow* parent_window_;
  TMenuItem* parent_item_ = nullptr;
  std::vector<Row> rows_;
  int selected_ = -1;
  int gutter_ = 0;
  int shortcut_width_ = 0;
  std::unique_ptr<TMenuWindow> sub_;
};

// The main menu's bar along the top of its form.
class TMenuBar : public TCustomControl {
 public:
  explicit TMenuBar(TMainMenu* menu) : TCustomControl(menu), menu_(menu) {
    SetColor(clBtnFace);
    Canvas()->SetFont(Font());
    SetHeight(Canvas()->TextHeight(" ") + 8);
    SetAlign(alTop);
  }
  ~TMenuBar() override { Destroying(); }

  // The index (among the visible items) of the item at the screen point,
  // -1 when none.
  int ItemAtScreen(TPoint screen) const {
    TPoint p = ScreenToClient(screen);
    std::vector<TRect> cells = Cells();
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i].Contains(p)) return static_cast<int>(i);
    return -1;
  }

  // Opens the menu of a bar item (its first item selected when asked, as
  // from the keyboard); an item without items is clicked instead.
  void Open(int index, bool selectFirst) {
    std::vector<TMenuItem*> items = VisibleItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    TPopupWindow::CloseAll();
    TMenuItem* item = items[index];
    if (!item->Enabled()) return;
    if (!HasVisibleItems(item)) {
      ClickLater(item);
      return;
    }
    if (!drop_) {
      drop_ = std::make_unique<TMenuWindow>(menu_, this, nullptr);
      drop_->OnCloseUp = [this](TObject*) {
        open_ = -1;
        Invalidate();
      };
    }
    if (!drop_->Prepare(item)) return;
    TRect cell = Cells()[index];
    TPoint o = ClientToScreen(cell.TopLeft());
    open_ = index;
    hot_ = -1;
    Invalidate();
    drop_->PopupBelow(TRect(o.x, o.y, o.x + cell.Width(), o.y + cell.Height()));
    if (selectFirst) drop_->SelectFirst();
  }

  // The next (step 1) or previous (-1) bar item's menu, from the open one.
  void OpenNext(int step) {
    int n = static_cast<int>(VisibleItems().size());
    if (n == 0 || open_ < 0) return;
    Open(((open_ + step) % n + n) % n, /*selectFirst=*/true);
  }

  // A press on the bar while one of its menus is open.
  void PressFromMenu(TPoint screen) {
    int index = ItemAtScreen(screen);
    if (index == open_)
      TPopupWindow::CloseAll();
    else
      Open(index, /*selectFirst=*/false);
  }

  // The pointer moves over the bar while one of its menus is open.
  void HoverFromMenu(TPoint screen) {
    int index = ItemAtScreen(screen);
    if (index >= 0 && open_ >= 0 && index != open_) Open(index, /*selectFirst=*/false);
  }

  // Alt with a letter: opens the item with that accelerator.
  bool OpenAccelerator(Word key) {
    std::vector<TMenuItem*> items = VisibleItems();
    for (size_t i = 0; i < items.size(); ++i)
      if (GetHotkey(items[i]->Caption()) == static_cast<char>(key)) {
        Open(static_cast<int>(i), /*selectFirst=*/true);
        return true;
      }
    return false;
  }

  void MenuChanged() {
    Invalidate();
    if (drop_) drop_->MenuChanged();
  }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->SetFont(Font());
    std::vector<TMenuItem*> items = VisibleItems();
    std::vector<TRect> cells = Cells();
    int textH = c->TextHeight(" ");
    for (size_t i = 0; i < items.size(); ++i) {
      TRect r = cells[i];
      int index = static_cast<int>(i);
      if (index == open_ || (index == hot_ && items[i]->Enabled())) {
        TRect frame = r;
        bool down = index == open_;
        Frame3D(c, frame, down ? clBtnShadow : clBtnHighlight, down ? clBtnHighlight : clBtnShadow, 1);
      }
      c->Brush()->SetStyle(bsClear);
      c->Font()->SetColor(items[i]->Enabled() ? clMenuText : clGrayText);
      int shift = index == open_ ? 1 : 0;
      DrawHotkeyText(c, r.Left + kBarPadding + shift, (r.Top + r.Bottom - textH) / 2 + shift,
                     items[i]->Caption(), /*showAccel=*/true);
    }
  }
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    TCustomControl::MouseDown(button, shift, x, y);
    pressed_ = -1;
    if (button != mbLeft) return;
    int index = ItemAtScreen(ClientToScreen(TPoint(x, y)));
    if (index < 0) return;
    if (HasVisibleItems(VisibleItems()[index]))
      Open(index, /*selectFirst=*/false);
    else
      pressed_ = index;
  }
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override {
    TCustomControl::MouseUp(button, shift, x, y);
    int index = ItemAtScreen(ClientToScreen(TPoint(x, y)));
    if (index >= 0 && index == pressed_) Open(index, /*selectFirst=*/false);
    pressed_ = -1;
  }
  void MouseMove(TShiftState shift, int x, int y) override {
    TCustomControl::MouseMove(shift, x, y);
    int index = ItemAtScreen(ClientToScreen(TPoint(x, y)));
    if (index != hot_) {
      hot_ = index;
      Invalidate();
    }
  }
  void MouseLeave() override {
    TCustomControl::MouseLeave();
    if (hot_ >= 0) {
      hot_ = -1;
      Invalidate();
    }
  }

 private:
  std::vector<TMenuItem*> VisibleItems() const {
    std::vector<TMenuItem*> items;
    TMenuItem* root = menu_->Items();
    for (int i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Visible()) items.push_back(root->Items(i));
    return items;
  }
  // The client rectangles of the visible items, left to right.
  std::vector<TRect> Cells() const {
    std::vector<TRect> cells;
    Canvas()->SetFont(Font());
    int x = 2;
    for (TMenuItem* item : VisibleItems()) {
      int w = Canvas()->TextWidth(StripHotkey(item->Caption())) + 2 * kBarPadding;
      cells.emplace_back(x, 0, x + w, Height());
      x += w;
    }
    return cells;
  }

  TMainMenu* menu_;
  int hot_ = -1;
  int open_ = -1;
  int pressed_ = -1;
  std::unique_ptr<TMenuWindow> drop_;
};

// ---- TMenuWindow ----

bool TMenuWindow::Layout() {
  rows_.clear();
  TCanvas* c = Canvas();
  c->SetFont(Font());
  int textH = c->TextHeight(" ");
  TCustomImageList* images = menu_->Images();
  gutter_ = std::max(16, images ? images->Width() : 0) + 8;
  int itemH = std::max(textH + 6, images ? images->Height() + 4 : 0);
  int top = kBorder, captionW = 0;
  shortcut_width_ = 0;
  for (int i = 0; parent_item_ && i < parent_item_->Count(); ++i) {
    TMenuItem* item = parent_item_->Items(i);
    if (!item->Visible()) continue;
    int h = item->IsLine() ? kSeparatorHeight : itemH;
    rows_.push_back(Row{item, top, h});
    top += h;
    if (item->IsLine()) continue;
    captionW = std::max(captionW, c->TextWidth(StripHotkey(item->Caption())));
    shortcut_width_ = std::max(shortcut_width_, c->TextWidth(ShortCutToText(item->ShortCut())));
  }
  int width =
      2 * kBorder + gutter_ + captionW + (shortcut_width_ ? kShortcutGap + shortcut_width_ : 0) + kArrowArea;
  SetBounds(Left(), Top(), std::max(width, 80), top + kBorder);
  if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
  return !rows_.empty();
}

void TMenuWindow::PaintSelf() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  Frame3D(c, r, cl3DLight, cl3DDkShadow, 1);
  Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  c->SetFont(Font());
  int textH = c->TextHeight(" ");
  TCustomImageList* images = menu_->Images();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    TMenuItem* item = row.item;
    TRect rr(kBorder, row.top, Width() - kBorder, row.top + row.height);
    if (item->IsLine()) {
      int mid = row.top + row.height / 2;
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(rr.Left + 1, mid - 1);
      c->LineTo(rr.Right - 1, mid - 1);
      c->Pen()->SetColor(clBtnHighlight);
      c->MoveTo(rr.Left + 1, mid);
      c->LineTo(rr.Right - 1, mid);
      continue;
    }
    bool selected = static_cast<int>(i) == selected_;
    if (selected) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(clHighlight);
      c->FillRect(rr);
    }
    TColor text = !item->Enabled() ? clGrayText : selected ? clHighlightText : clMenuText;
    int midY = row.top + row.height / 2;
    bool hasImage = images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count();
    if (hasImage) {
      int ix = rr.Left + (gutter_ - images->Width()) / 2, iy = row.top + (row.height - images->Height()) / 2;
      if (item->Checked()) {
        TRect frame(ix - 2, iy - 2, ix + images->Width() + 2, iy + images->Height() + 2);
        Frame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
      }
      images->Draw(c, ix, iy, item->ImageIndex(), item->Enabled());
    } else if (item->Checked()) {
      DrawCheck(c, rr.Left + (gutter_ - 12) / 2, midY, text);
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(text);
    int ty = row.top + (row.height - textH) / 2;
    DrawHotkeyText(c, rr.Left + gutter_, ty, item->Caption(), /*showAccel=*/true);
    AnsiString shortcut = ShortCutToText(item->ShortCut());
    if (!shortcut.IsEmpty()) c->TextOut(rr.Right - kArrowArea - c->TextWidth(shortcut), ty, shortcut);
    if (HasVisibleItems(item)) DrawSubmenuArrow(c, rr.Right - kArrowArea / 2 - 2, midY, text);
  }
}

void TMenuWindow::OpenSub(int row, bool selectFirst) {
  TMenuItem* item = rows_[row].item;
  if (!item->Enabled() || !HasVisibleItems(item)) {
    CloseSub();
    return;
  }
  if (!sub_) sub_ = std::make_unique<TMenuWindow>(menu_, bar_, this);
  if (sub_->PoppedUp() && sub_->parent_item_ == item) {
    if (selectFirst) sub_->SelectFirst();
    return;
  }
  CloseSub();
  if (!sub_->Prepare(item)) return;
  sub_->PopupBeside(RowScreenRect(row));
  if (selectFirst) sub_->SelectFirst();
}

void TMenuWindow::Choose(int row) {
  if (row < 0 || !Selectable(row)) return;
  TMenuItem* item = rows_[row].item;
  if (!item->Enabled()) return;
  if (HasVisibleItems(item)) {
    Select(row);
    OpenSub(row, /*selectFirst=*/true);
    return;
  }
  TPopupWindow::CloseAll();
  ClickLater(item);
}

void TMenuWindow::MouseMove(TShiftState shift, int x, int y) {
  TPopupWindow::MouseMove(shift, x, y);
  if (!ClientRect().Contains(TPoint(x, y))) {
    if (bar_) bar_->HoverFromMenu(ClientToScreen(TPoint(x, y)));
    // The item whose submenu is open stays marked.
    if (!sub_ || !sub_->PoppedUp()) Select(-1);
    return;
  }
  int row = RowAt(y);
  if (row < 0 || !Selectable(row)) {
    Select(-1);
    return;
  }
  Select(row);
  OpenSub(row, /*selectFirst=*/false);
}

void TMenuWindow::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TPopupWindow::MouseUp(button, shift, x, y);
  if (!ClientRect().Contains(TPoint(x, y))) return;
  int row = RowAt(y);
  if (row >= 0 && !HasVisibleItems(rows_[row].item)) Choose(row);
}

void TMenuWindow::PressedOutside(TMouseButton button, TPoint screen) {
  if (bar_ && bar_->ItemAtScreen(screen) >= 0) {
    bar_->PressFromMenu(screen);
    return;
  }
  TPopupWindow::PressedOutside(button, screen);
}

void TMenuWindow::PopupKeyDown(Word& key, TShiftState shift) {
  Word k = key;
  // Every key stays with the open menu, as on the platform.
  key = 0;
  switch (k) {
    case VK_UP: Select(NextRow(selected_ < 0 ? 0 : selected_, -1)); return;
    case VK_DOWN: Select(NextRow(selected_, 1)); return;
    case VK_RIGHT:
      if (selected_ >= 0 && HasVisibleItems(rows_[selected_].item) && rows_[selected_].item->Enabled())
        OpenSub(selected_, /*selectFirst=*/true);
      else if (bar_)
        bar_->OpenNext(1);
      return;
    case VK_LEFT:
      if (parent_window_)
        CloseUp();
      else if (bar_)
        bar_->OpenNext(-1);
      return;
    case VK_RETURN:
    case VK_SPACE: Choose(selected_); return;
    case VK_ESCAPE: CloseUp(); return;
    default: break;
  }
  if (shift.Contains(ssCtrl)) return;
  // An accelerator: the only item with it is chosen; among several, the
  // next one is selected.
  std::vector<int> matches;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (Selectable(static_cast<int>(i)) && GetHotkey(rows_[i].item->Caption()) == static_cast<char>(k))
      matches.push_back(static_cast<int>(i));
  if (matches.size() == 1) {
    Choose(matches[0]);
  } else if (!matches.empty()) {
    auto next = std::upper_bound(matches.begin(), matches.end(), selected_);
    Select(next == matches.end() ? matches[0] : *next);
  }
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { LiveItems().insert(this); }

TMenuItem::~TMenuItem() {
  Destroying();
  LiveItems().erase(this);
  // Each child leaves the list in its own destructor.
  while (!items_.empty()) delete items_.back();
  if (parent_) parent_->Remove(this);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->menu_;
}

void TMenuItem::Changed() {
  if (TMenu* menu = GetParentMenu()) menu->MenuChanged();
}

void TMenuItem::SetCaption(const AnsiString& c) {
  SetProperty(caption_, c, [this] { Changed(); });
}

void TMenuItem::SetEnabled(bool e) {
  SetProperty(enabled_, e, [this] { Changed(); });
}

void TMenuItem::SetVisible(bool v) {
  SetProperty(visible_, v, [this] { Changed(); });
}

void TMenuItem::SetChecked(bool c) {
  SetProperty(checked_, c, [this] { Changed(); });
}

void TMenuItem::SetShortCut(TShortCut s) {
  SetProperty(shortcut_, s, [this] { Changed(); });
}

void TMenuItem::SetImageIndex(int i) {
  SetProperty(image_index_, i, [this] { Changed(); });
}

void TMenuItem::ActionChanged(TBasicAction* action) {
  TCustomAction* a = link_.Properties(action);
  if (!a) return;
  caption_ = a->Caption();
  hint_ = a->Hint();
  image_index_ = a->ImageIndex();
  shortcut_ = a->ShortCut();
  enabled_ = a->Enabled();
  visible_ = a->Visible();
  checked_ = a->Checked();
  Changed();
}

void TMenuItem::ActionDestroyed(TBasicAction* action) { link_.Forget(action); }

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  for (const TMenuItem* p = this; p; p = p->parent_)
    if (p == item) throw EComponentError("A menu item cannot be inserted below itself");
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  Changed();
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) throw EComponentError("Menu index out of bounds");
  delete items_[index];
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

void TMenuItem::Click() {
  if (!enabled_) return;
  if (auto_check_) SetChecked(!checked_);
  if (OnClick)
    OnClick(this);
  else if (link_.Action())
    link_.Action()->Execute();
}

// ---- TMenu ----

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

TMenu::~TMenu() {
  Destroying();
  // The items go without telling a menu that is no longer whole.
  items_->menu_ = nullptr;
  items_.reset();
}

void TMenu::SetImages(TCustomImageList* images) {
  if (SetReference(images_, images)) MenuChanged();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

namespace {

// The first visible, enabled item (under visible, enabled parents) with
// that shortcut, or null.
TMenuItem* FindShortCut(TMenuItem* parent, TShortCut shortCut) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    if (!item->Visible() || !item->Enabled()) continue;
    if (item->ShortCut() == shortCut && !item->IsLine()) return item;
    if (TMenuItem* found = FindShortCut(item, shortCut)) return found;
  }
  return nullptr;
}

}  // namespace

bool TMenu::IsShortCut(Word key, TShiftState shift) {
  TShortCut wanted = ShortCut(key, shift);
  if ((wanted & 0xFF) == 0) return false;
  TMenuItem* item = FindShortCut(items_.get(), wanted);
  if (!item) return false;
  item->Click();
  return true;
}

// ---- TMainMenu ----

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
  Destroying();
  delete bar_;
}

TControl* TMainMenu::Bar() const { return bar_; }

void TMainMenu::AttachTo(TCustomForm* form) {
  delete bar_;
  bar_ = nullptr;
  if (!form) return;
  bar_ = new TMenuBar(this);
  // Above every other control aligned to the top: the top-aligned are laid
  // out by their places, so the bar comes in from above them all.
  bar_->SetTop(std::numeric_limits<int>::min() / 2);
  bar_->SetParent(form);
  bar_->SendToBack();
}

void TMainMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == bar_) bar_ = nullptr;
}

void TMainMenu::MenuChanged() {
  if (bar_) bar_->MenuChanged();
}

bool TMainMenu::IsShortCut(Word key, TShiftState shift) {
  if (bar_ && bar_->Showing()) {
    if (shift == TShiftState{ssAlt} && bar_->OpenAccelerator(key)) return true;
    if (key == VK_F10 && shift.Empty()) {
      bar_->Open(0, /*selectFirst=*/true);
      return true;
    }
  }
  return TMenu::IsShortCut(key, shift);
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
  Destroying();
  window_.reset();
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  TPopupWindow::CloseAll();
  if (!window_) window_ = std::make_unique<TMenuWindow>(this, nullptr, nullptr);
  if (!window_->Prepare(Items())) return;
  int w = window_->Width();
  if (alignment_ == paRight)
    x -= w;
  else if (alignment_ == paCenter)
    x -= w / 2;
  window_->Popup(x, y);
}

void TPopupMenu::CloseMenu() {
  if (window_) window_->CloseUp();
}

bool TPopupMenu::IsOpen() const { return window_ && window_->PoppedUp(); }

void TPopupMenu::MenuChanged() {
  if (window_) window_->MenuChanged();
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == popup_component_) popup_component_ = nullptr;
}

}  // namespace vcl
