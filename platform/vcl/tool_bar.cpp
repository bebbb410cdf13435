// The tool bar and its buttons: layout in rows, check groups, actions and drawing.
#include <algorithm>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/property.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {

namespace {

// Only the width a button gets when its style becomes a separator; AlignControls keeps a
// separator's own width, so it can be changed afterwards.
constexpr int kSeparatorWidth = 8;

bool IsSeparator(TToolButtonStyle s) { return s == tbsSeparator || s == tbsDivider; }

}  // namespace

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 23, 22); }

TToolButton::~TToolButton() { Destroying(); }

// Null while the button has no parent or sits in some other kind of control; the callers test for
// that.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::Relayout() {
  if (TToolBar* bar = ToolBar()) bar->AlignControls();
  Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle s) {
  if (s == style_) return;
  // Set before SetWidth, so that a layout started by the new width already treats the button as a
  // separator.
  style_ = s;
  if (IsSeparator(s)) SetWidth(kSeparatorWidth);
  Relayout();
}

// Returns the neighbours that exclude each other, this button included, or nothing when it is not
// a grouped check button in a bar. An ungrouped button or a separator ends the run: with grouped
// checks at 0, 1, 3 and 4 and a separator at 2, button 3 gets {3, 4}.
std::vector<TToolButton*> TToolButton::Group() const {
  std::vector<TToolButton*> group;
  TToolBar* bar = ToolBar();
  if (!bar || !grouped_ || style_ != tbsCheck) return group;
  // The run of grouped check buttons around this one.
  int count = bar->ButtonCount(), self = 0;
  while (self < count && bar->Buttons(self) != this) ++self;
  auto member = [&](int i) {
    TToolButton* b = bar->Buttons(i);
    return b->grouped_ && b->style_ == tbsCheck;
  };
  int first = self, last = self;
  while (first > 0 && member(first - 1)) --first;
  while (last + 1 < count && member(last + 1)) ++last;
  for (int i = first; i <= last; ++i) group.push_back(bar->Buttons(i));
  return group;
}

// Pressing a button releases the others of its group. Setting it up releases nothing and does not
// look at allow_all_up_; only Click enforces that rule. No OnClick is fired from here.
void TToolButton::SetDown(bool d) {
  if (d == down_) return;
  down_ = d;
  if (d)
    for (TToolButton* other : Group())
      if (other != this && other->down_) {
        other->down_ = false;
        other->Invalidate();
      }
  Invalidate();
}

void TToolButton::SetImageIndex(int i) {
  SetProperty(image_index_, i, [this] { Invalidate(); });
}

void TToolButton::SetWrap(bool w) {
  SetProperty(wrap_, w, [this] { Relayout(); });
}

void TToolButton::SetEnabled(bool e) {
  TGraphicControl::SetEnabled(e);
  // A button disabled while held must not stay drawn as pressed.
  if (!e) pressed_ = false;
}

void TToolButton::SetCaption(const AnsiString& c) {
  TGraphicControl::SetCaption(c);
  Invalidate();
}

void TToolButton::ActionChanged(TBasicAction* action) {
  TCustomAction* a = link_.Properties(action);
  // Without properties to copy, the button keeps its present caption, hint, image and state.
  if (!a) return;
  SetCaption(a->Caption());
  SetHint(a->Hint());
  SetImageIndex(a->ImageIndex());
  SetEnabled(a->Enabled());
  SetVisible(a->Visible());
  if (style_ == tbsCheck) SetDown(a->Checked());
}

void TToolButton::ActionDestroyed(TBasicAction* action) { link_.Forget(action); }

void TToolButton::Click() {
  if (!Enabled() || IsSeparator(style_)) return;
  // A grouped button that is down stays down unless its group may be all up.
  if (style_ == tbsCheck) {
    // Group() contains the button itself, so even a grouped button with no neighbours stays down
    // when clicked, unless allow_all_up_ is set.
    std::vector<TToolButton*> group = Group();
    bool keep = down_ && !allow_all_up_ && !group.empty();
    if (!keep) SetDown(!down_);
  }
  // The down state has changed by now, so the handler sees the new one. A set OnClick replaces the
  // action; the action runs only without it.
  if (OnClick)
    OnClick(this);
  else if (link_.Action())
    link_.Action()->Execute();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled() && !IsSeparator(style_)) {
    // Affects the drawing alone; down_ changes in Click.
    pressed_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TToolButton::MouseMove(TShiftState shift, int x, int y) {
  // A held button shows pressed only while the pointer is on it.
  bool inside = ClientRect().Contains(TPoint(x, y));
  if (pressed_ && inside != hot_) {
    hot_ = inside;
    Invalidate();
  }
  TGraphicControl::MouseMove(shift, x, y);
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (pressed_) {
    pressed_ = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::MouseEnter() {
  hot_ = true;
  Invalidate();
  TGraphicControl::MouseEnter();
}

void TToolButton::MouseLeave() {
  hot_ = false;
  Invalidate();
  TGraphicControl::MouseLeave();
}

void TToolButton::Paint() {
  TCanvas* c = Canvas();
  TToolBar* bar = ToolBar();
  bool flat = bar && bar->Flat();
  TRect r = ClientRect();
  if (IsSeparator(style_)) {
    // In a bar that is not flat a plain separator is just a gap. Otherwise it is a groove of a
    // dark and a light line: a width of 8 puts them at x = 3 and 4.
    if (flat || style_ == tbsDivider) {
      int x = r.Width() / 2 - 1;
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(x, r.Top + 2);
      c->LineTo(x, r.Bottom - 2);
      c->Pen()->SetColor(clBtnHighlight);
      c->MoveTo(x + 1, r.Top + 2);
      c->LineTo(x + 1, r.Bottom - 2);
    }
    return;
  }
  bool sunken = down_ || (pressed_ && hot_);
  if (down_ && !(pressed_ && hot_)) {
    // A check button that is down shows a lighter face.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(cl3DLight);
    c->FillRect(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
  }
  TRect frame = r;
  // A flat button shows a raised frame only while the pointer is on it and it is enabled.
  if (sunken)
    Frame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
  else if (!flat || (hot_ && Enabled()))
    Frame3D(c, frame, clBtnHighlight, clBtnShadow, 1);
  // Image and caption move one pixel right and down with a sunken face.
  int shift = sunken ? 1 : 0;
  TCustomImageList* images = bar ? bar->Images() : nullptr;
  bool captions = bar && bar->ShowCaptions() && !Caption().IsEmpty();
  c->SetFont(Font());
  // Zero without captions, which centres the image in the full height. With a height of 36, an
  // image of 16 and text of 13, the image starts at (36 - 16 - 13) / 2 = 3 and the caption at 36 -
  // 13 - 3 = 20.
  int textH = captions ? c->TextHeight(" ") : 0;
  if (images && image_index_ >= 0 && image_index_ < images->Count()) {
    int ix = (r.Width() - images->Width()) / 2 + shift;
    int iy = (r.Height() - images->Height() - textH) / 2 + shift;
    images->Draw(c, ix, iy, image_index_, Enabled());
  }
  if (captions) {
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    int w = c->TextWidth(StripHotkey(Caption()));
    int ty = images ? r.Bottom - textH - 3 : (r.Height() - textH) / 2;
    DrawHotkeyText(c, (r.Width() - w) / 2 + shift, ty + shift, Caption(), /*showAccel=*/true);
  }
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

int TToolBar::ButtonCount() const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i) n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
  return n;
}

// Counts tool buttons only. With a button, an edit box and a button in the bar, index 1 is the
// third control, since index is lowered only when the cast succeeds. A negative index matches
// nothing and throws.
TToolButton* TToolBar::Buttons(int index) const {
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && index-- == 0) return b;
  throw ERangeError("Tool button index out of range");
}

void TToolBar::SetButtonWidth(int w) {
  if (w == button_width_ || w <= 0) return;
  button_width_ = w;
  AlignControls();
}

void TToolBar::SetButtonHeight(int h) {
  if (h == button_height_ || h <= 0) return;
  button_height_ = h;
  AlignControls();
}

void TToolBar::SetImages(TCustomImageList* images) {
  if (SetReference(images_, images)) Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    // Paint asks for the list through Images(), so the pointer must not outlive the list.
    images_ = nullptr;
    Invalidate();
  }
}

void TToolBar::SetFlat(bool f) {
  SetProperty(flat_, f, [this] { Invalidate(); });
}

void TToolBar::SetShowCaptions(bool s) {
  SetProperty(show_captions_, s, [this] { Invalidate(); });
}

void TToolBar::SetWrapable(bool w) {
  SetProperty(wrapable_, w, [this] { AlignControls(); });
}

void TToolBar::SetAutoSize(bool a) {
  SetProperty(auto_size_, a, [this] { AlignControls(); });
}

void TToolBar::SetIndent(int i) {
  SetProperty(indent_, i, [this] { AlignControls(); });
}

// Places the visible controls left to right, starting each row at indent_. Tool buttons take the
// bar's button size, separators keep their width, and other controls keep their whole size.
void TToolBar::AlignControls() {
  // SetBounds and SetHeight below can lead back here; the flag stops such a nested layout.
  if (laying_out_) return;
  laying_out_ = true;
  int x = indent_, y = 0, rowHeight = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    auto* button = dynamic_cast<TToolButton*>(c);
    int w = c->Width(), h = c->Height();
    if (button) {
      if (!IsSeparator(button->Style())) w = button_width_;
      h = button_height_;
    }
    // The test x > indent_ lets the first control of a row stay even if it is wider than the bar,
    // so no empty row is made for it. With indent 0, a client width of 100 and buttons of 23, four
    // fit (92) and the fifth, which would end at 115, starts a row.
    if (wrapable_ && x > indent_ && x + w > ClientWidth()) {
      x = indent_;
      y += rowHeight;
      rowHeight = 0;
    }
    c->SetBounds(x, y, w, h);
    x += w;
    rowHeight = std::max(rowHeight, h);
    // Wrap breaks the row after this button, and does so even when the bar is not wrapable.
    if (button && button->Wrap()) {
      x = indent_;
      y += rowHeight;
      rowHeight = 0;
    }
  }
  // The last row counts at least one button height, so an empty bar keeps its height. Two rows of
  // 22 give 22 + 22 + 2 = 46.
  if (auto_size_) SetHeight(y + std::max(rowHeight, button_height_) + 2);
  laying_out_ = false;
}

// The bar draws nothing here; the buttons paint their own faces and frames.
void TToolBar::Paint() {}

}  // namespace vcl
