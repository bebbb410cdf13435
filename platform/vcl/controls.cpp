// Controls: bounds, parents, visibility, alignment, painting, mouse and keyboard handlers.
#include "platform/vcl/controls.h"

#include <algorithm>

#include "platform/vcl/backend.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/property.h"

namespace vcl {

namespace {

TMouse theMouse;

// A canvas on a fixed target, for erasing backgrounds during a paint pass.
class TPassCanvas : public TCanvas {
 public:
  explicit TPassCanvas(const TCanvasTarget& t) : t_(t) {}
  TCanvasTarget Target() override { return t_; }

 private:
  TCanvasTarget t_;
};

}  // namespace

TMouse* const Mouse = &theMouse;

// ---- TControlCanvas ----

TCanvasTarget TControlCanvas::Target() {
  // During a paint pass the origin and clip worked out by PaintTree or PaintChild are used as they
  // are; the parent walk below serves drawing done outside a pass.
  if (pass_) return *pass_;
  TCanvasTarget t;
  TFormSite* form = control_->FormSite();
  if (!form || !control_->Showing()) return t;
  t.surface = form->BackBuffer();
  if (!t.surface) return t;
  TPoint o = control_->FormOrigin();
  t.originX = o.x;
  t.originY = o.y;
  // Visible part: the control clipped by every parent's client area.
  TRect clip(o.x, o.y, o.x + control_->Width(), o.y + control_->Height());
  // For example, a control at x 80 with width 50, in a parent whose client area is 100 wide, spans
  // 80..130 and is cut to 80..100. The root has no parent, so the loop ends there.
  for (const TControl* c = control_; c->Parent(); c = c->Parent()) {
    const TWinControl* p = c->Parent();
    TPoint po = p->FormOrigin();
    clip = IntersectRect(clip, TRect(po.x, po.y, po.x + p->ClientWidth(), po.y + p->ClientHeight()));
  }
  t.clip = clip;
  return t;
}

TSize TControlCanvas::DeviceSize() { return Backend().ScreenSize(); }

void TControlCanvas::Changed() {
  // Only drawing outside a paint pass is reported to the form as a back buffer change.
  if (pass_) return;
  if (TFormSite* form = control_->FormSite()) form->BackBufferChanged();
}

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner), font_(new TFont) {
  font_->OnChange = [this](TObject*) { Invalidate(); };
}

TControl::~TControl() {
  // Must come before SetParent(nullptr), because InvalidateRect tests the destroying state to skip
  // controls that are going away.
  Destroying();
  if (parent_) SetParent(nullptr);
}

// Detaches completely from the old parent before attaching to the new one. Passing the current
// parent does nothing, and passing null only detaches.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EComponentError("A control cannot have itself as its parent");
  auto* windowed = dynamic_cast<TWinControl*>(this);
  if (parent_) {
    // The repaint and the notice to the form must happen while parent_ is still set, since
    // FormSite and FormOrigin find their answers by walking the parent chain.
    Invalidate();
    if (TFormSite* oldForm = FormSite()) oldForm->ControlRemoved(this);
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Compared as controls: in the destructor the windowed part is gone.
    auto& tabs = parent_->tab_list_;
    tabs.erase(std::remove_if(tabs.begin(), tabs.end(),
                              [this](TWinControl* c) { return static_cast<TControl*>(c) == this; }),
               tabs.end());
    TWinControl* old = parent_;
    parent_ = nullptr;
    // A parent being destroyed deletes its children one by one and each passes through here, so
    // realigning the rest would be wasted work on a dying control.
    if (!old->IsDestroying()) old->AlignControls();
  }
  if (parent) {
    parent->controls_.push_back(this);
    parent_ = parent;
    if (windowed) {
      parent->tab_list_.push_back(windowed);
      // Applies a tab order that was requested before there was a parent. It needs parent_ set and
      // the control already appended, as SetTabOrder moves it within the parent's tab_list_.
      if (windowed->wanted_tab_order_ >= 0) windowed->SetTabOrder(windowed->wanted_tab_order_);
    }
    // The reference for anchoring must be taken against the new parent before AlignControls runs,
    // or the child would be shifted by the difference to a stale parent size.
    RememberAnchors();
    parent->AlignControls();
    Invalidate();
  }
}

void TControl::SetAnchors(TAnchors a) {
  anchors_ = a;
  RememberAnchors();
}

// Records the bounds and the parent's client size that later anchoring is measured from. While
// AlignControls moves an anchored child, anchoring_ blocks this, so each move is computed from the
// last explicit placement and the halved deltas do not add up rounding errors.
void TControl::RememberAnchors() {
  if (anchoring_) return;
  anchor_bounds_ = BoundsRect();
  anchor_parent_ = parent_ ? TSize{parent_->ClientWidth(), parent_->ClientHeight()} : TSize{};
}

// The end of controls_ is the front: it is painted last and hit first. The parent realigns because
// list order also breaks ties between children aligned to the same side.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  parent_->AlignControls();
  Invalidate();
}

// Mirror of BringToFront: the start of the list is painted first. Among siblings, a windowed
// control still stays above the graphic ones, since both painting and hit testing treat the two
// kinds separately.
void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.insert(list.begin(), this);
  parent_->AlignControls();
  Invalidate();
}

// Climbs while the control takes the setting from its parent; the first one that does not, or the
// root, decides.
bool TControl::ShowHint() const {
  const TControl* c = this;
  while (c->parent_show_hint_ && c->parent_) c = c->parent_;
  return c->show_hint_;
}

void TControl::SetPopupMenu(TPopupMenu* menu) { SetReference(popup_menu_, menu); }

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Clears the pointer when the menu is removed, so it does not dangle.
  if (operation == opRemove && component == popup_menu_) popup_menu_ = nullptr;
}

// The form is the root of the parent chain, provided that root implements TFormSite. A control
// whose chain ends elsewhere has no form and gets null.
TFormSite* TControl::FormSite() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TFormSite*>(const_cast<TControl*>(c));
}

TCustomForm* TControl::GetParentForm() const {
  TFormSite* site = FormSite();
  return site ? site->Form() : nullptr;
}

// Negative sizes become zero, and unchanged bounds return early with no repaint, realignment or
// Resize.
void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  // Called once with the old bounds and once with the new, so both the uncovered area and the new
  // place are repainted.
  Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
  RememberAnchors();
  // When the parent's own AlignControls made this call, its aligning_ guard turns this into a
  // no-op.
  if (parent_ && (align_ != alNone || parent_->ArrangesChildren())) parent_->AlignControls();
  if (resized) {
    // Children are laid out before Resize, so an OnResize handler sees them in their new places.
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->AlignControls();
    Resize();
  }
}

// Stores the bounds only: no repaint, no alignment, no new anchor reference and no Resize.
void TControl::UpdateBoundsRect(const TRect& r) {
  left_ = r.Left;
  top_ = r.Top;
  width_ = std::max(0, r.Width());
  height_ = std::max(0, r.Height());
}

// Adds up the positions below the root and leaves out the root's own, which ClientToScreen adds
// for a form. A button at x 10 in a panel at x 30 gives 40, wherever the form stands.
TPoint TControl::FormOrigin() const {
  TPoint p;
  for (const TControl* c = this; c->parent_; c = c->parent_) {
    p.x += c->left_;
    p.y += c->top_;
  }
  return p;
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = FormOrigin();
  TPoint r(p.x + o.x, p.y + o.y);
  const TControl* top = this;
  while (top->parent_) top = top->parent_;
  if (FormSite()) {
    r.x += top->Left();
    r.y += top->Top();
  }
  return r;
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint zero = ClientToScreen(TPoint());
  return TPoint(p.x - zero.x, p.y - zero.y);
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  // InvalidateRect ignores hidden controls, so hiding must invalidate before the flag changes and
  // showing must do so after.
  if (!v) Invalidate();
  visible_ = v;
  if (v) Invalidate();
  if (parent_ && (align_ != alNone || parent_->ArrangesChildren())) parent_->AlignControls();
  // The form is told only on hiding; SetEnabled(false) sends the same notice.
  if (!v)
    if (TFormSite* form = FormSite()) form->ControlHidden(this);
}

// True only if this control and all its parents are visible and the root is a form that is shown.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
    if (!c->parent_) {
      auto* form = dynamic_cast<const TFormSite*>(c);
      return form && form->IsShown();
    }
  }
  return false;
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Invalidate();
  if (!v)
    if (TFormSite* form = FormSite()) form->ControlHidden(this);
}

void TControl::SetAlign(TAlign a) {
  SetProperty(align_, a, [this] {
    if (parent_) parent_->AlignControls();
  });
}

void TControl::SetColor(TColor c) {
  SetProperty(color_, c, [this] { Invalidate(); });
}

void TControl::SetCaption(const AnsiString& c) {
  SetProperty(caption_, c, [this] { Invalidate(); });
}

void TControl::SetCursor(TCursor c) { cursor_ = c; }

void TControl::Invalidate() { InvalidateRect(TRect(0, 0, width_, height_)); }

void TControl::InvalidateRect(const TRect& r) {
  // A control being destroyed no longer asks for repaints, except when it is the form itself.
  if (IsDestroying() && !dynamic_cast<TFormSite*>(this)) return;
  TFormSite* form = FormSite();
  if (!form || !visible_) return;
  TPoint o = FormOrigin();
  form->InvalidateFormRect(TRect(r.Left + o.x, r.Top + o.y, r.Right + o.x, r.Bottom + o.y));
}

void TControl::Update() {
  if (TFormSite* form = FormSite()) form->PaintNow();
}

// Dispatches the message directly and returns whatever the handler left in Result.
LRESULT TControl::Perform(Cardinal msg, WPARAM wParam, LPARAM lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  Dispatch(&m);
  return m.Result;
}

bool TControl::DialogKey(Word, TShiftState) { return false; }

bool TControl::DialogChar(char) { return false; }

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  return handled;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = false;
  if (!OnDragOver) return;
  // With a handler the drop is accepted unless the handler says otherwise; without one it is
  // refused.
  accept = true;
  OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(new TBrush) {
  brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
  Destroying();
  // Ends because each deleted child takes itself out of controls_. It has to run in this
  // destructor, while the lists still exist.
  while (!controls_.empty()) {
    TControl* child = controls_.back();
    // The child leaves through its own SetParent(nullptr) in its destructor.
    delete child;
  }
}

// Takes a point in this control's coordinates and returns the deepest control there, or null if no
// child is hit. A point (35, 12) over a panel at (30, 10) is searched inside the panel as (5, 2).
// Skipped children let the point through to whatever lies below them.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const {
  // Windowed children lie above graphic ones; later children above earlier.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      TControl* c = *it;
      if (c->IsWindowed() != (pass == 0)) continue;
      if (!c->Visible() || (!c->Enabled() && !allowDisabled)) continue;
      if (!c->BoundsRect().Contains(p)) continue;
      if (auto* w = dynamic_cast<TWinControl*>(c)) {
        TControl* inner = w->ControlAtPos(TPoint(p.x - c->Left(), p.y - c->Top()), allowDisabled);
        return inner ? inner : c;
      }
      return c;
    }
  }
  return nullptr;
}

// Docks aligned children in a shrinking area, then places anchored ones. In a 200x100 area, a top
// child of height 20 gets the full width, a left child of width 50 then gets height 80, and a
// client child gets 150x80 at (50, 20).
void TWinControl::AlignControls() {
  // SetBounds on a child calls back into this method, and the flag stops that recursion.
  if (aligning_) return;
  aligning_ = true;
  TRect area = ClientRect();
  AdjustClientRect(area);
  static constexpr TAlign kOrder[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign a : kOrder) {
    // Within one kind, the order of the children's positions decides.
    std::vector<TControl*> group;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) group.push_back(c);
    // The child nearest its edge is docked first. Equal positions keep their order in controls_,
    // which is why the sort must be stable.
    std::stable_sort(group.begin(), group.end(), [a](TControl* x, TControl* y) {
      switch (a) {
        case alTop: return x->Top() < y->Top();
        case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft: return x->Left() < y->Left();
        case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
        default: return false;
      }
    });
    for (TControl* c : group) {
      // Once earlier children have used up the area its size can go negative, so later ones get
      // zero.
      int w = std::max(0, area.Width()), h = std::max(0, area.Height());
      switch (a) {
        case alTop:
          c->SetBounds(area.Left, area.Top, w, c->Height());
          area.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(area.Left, area.Bottom - c->Height(), w, c->Height());
          area.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(area.Left, area.Top, c->Width(), h);
          area.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(area.Right - c->Width(), area.Top, c->Width(), h);
          area.Right -= c->Width();
          break;
        // The area is not reduced here, so several alClient children all receive the same
        // rectangle.
        default: c->SetBounds(area.Left, area.Top, w, h); break;
      }
    }
  }
  // Anchored children keep their distances to the edges they name, as
  // they were when last placed.
  const TAnchors plain{akLeft, akTop};
  for (TControl* c : controls_) {
    if (c->Align() != alNone || c->Anchors() == plain) continue;
    TRect b = c->anchor_bounds_;
    TAnchors a = c->Anchors();
    // Moves one pair of edges by the parent's change in size. If the parent grows by 60, a child
    // at 10..50 becomes 10..110 when anchored to both edges, 70..110 to the high edge only, 40..80
    // to neither, and stays put with the low edge only.
    auto follow = [](int& low, int& high, bool lowEdge, bool highEdge, int delta) {
      if (lowEdge && highEdge) {
        high += delta;
      } else if (highEdge) {
        low += delta;
        high += delta;
      } else if (!lowEdge) {
        low += delta / 2;
        high += delta / 2;
      }
    };
    follow(b.Left, b.Right, a.Contains(akLeft), a.Contains(akRight), ClientWidth() - c->anchor_parent_.cx);
    follow(b.Top, b.Bottom, a.Contains(akTop), a.Contains(akBottom), ClientHeight() - c->anchor_parent_.cy);
    // Keeps RememberAnchors from replacing the reference with these derived bounds.
    c->anchoring_ = true;
    c->SetBounds(b.Left, b.Top, b.Width(), b.Height());
    c->anchoring_ = false;
  }
  aligning_ = false;
}

void TWinControl::SetColor(TColor c) {
  TControl::SetColor(c);
  brush_->SetColor(c);
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& tabs = Parent()->tab_list_;
  return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TWinControl::SetTabOrder(int order) {
  // Without a parent there is no list to enter, so the wish is kept until SetParent applies it; -1
  // means none is pending.
  if (!Parent()) {
    wanted_tab_order_ = std::max(0, order);
    return;
  }
  wanted_tab_order_ = -1;
  auto& tabs = Parent()->tab_list_;
  // Removed before clamping, so the limit counts only the siblings. With three controls, order 9
  // is clamped to 2, which is last.
  tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
  order = std::clamp(order, 0, static_cast<int>(tabs.size()));
  tabs.insert(tabs.begin() + order, this);
}

// Depth first: each control is followed directly by its own descendants.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : tab_list_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

// Walks the flattened tab list in a circle from cur. The starting entry is tested last, so cur
// itself can be returned when nothing else qualifies.
TWinControl* TWinControl::FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  int n = static_cast<int>(list.size());
  if (n == 0) return nullptr;
  int start = static_cast<int>(std::find(list.begin(), list.end(), cur) - list.begin());
  // If cur is not in the list, the start is chosen so that the first step lands on index 0 going
  // forward, or on the last entry going backward.
  if (start == n) start = goForward ? n - 1 : 0;
  int i = start;
  do {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this)) return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* cur, bool goForward, bool checkTabStop) {
  // With checkTabStop the search covers all descendants; without it, only direct children. If none
  // can take focus, nothing happens.
  if (TWinControl* next = FindNextControl(cur, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

bool TWinControl::CanFocus() const {
  const TControl* c = this;
  for (; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  TFormSite* form = FormSite();
  return form && form->IsShown();
}

bool TWinControl::Focused() const {
  TFormSite* form = FormSite();
  return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  TFormSite* form = FormSite();
  if (!form || !CanFocus()) throw Exception("Cannot focus a disabled or invisible window");
  // A form can be focused without becoming its own active control.
  if (form != dynamic_cast<const TFormSite*>(this)) form->SetActiveControl(this);
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::EraseBackground(TCanvas& canvas) {
  canvas.Brush()->SetColor(Color());
  canvas.Brush()->SetStyle(bsSolid);
  canvas.FillRect(ClientRect());
}

// Paints background, own content, graphic children and then windowed children, matching the
// stacking ControlAtPos assumes. Both dirty and the clip are in surface coordinates, so they can
// be intersected directly.
void TWinControl::PaintTree(const TCanvasTarget& target, const TRect& dirty) {
  TCanvasTarget self = target;
  self.clip = IntersectRect(target.clip, dirty);
  if (self.clip.IsEmpty()) return;
  {
    TPassCanvas eraser(self);
    EraseBackground(eraser);
  }
  if (auto* custom = dynamic_cast<TCustomControl*>(this)) {
    // The pass target is a local variable, so the pointer must be cleared on every way out,
    // exceptions included, or the canvas would later read a dead object.
    custom->canvas_->pass_ = &self;
    try {
      PaintSelf();
    } catch (...) {
      custom->canvas_->pass_ = nullptr;
      throw;
    }
    custom->canvas_->pass_ = nullptr;
  } else {
    PaintSelf();
  }
  // Iterates over a copy, so a paint handler that changes controls_ does not invalidate the loop.
  std::vector<TControl*> children = controls_;
  for (TControl* c : children)
    if (!c->IsWindowed()) PaintChild(c, self, dirty);
  for (TControl* c : children)
    if (c->IsWindowed()) PaintChild(c, self, dirty);
}

void TWinControl::PaintChild(TControl* child, const TCanvasTarget& parent, const TRect& dirty) {
  if (!child->Visible() || child->IsDestroying()) return;
  TCanvasTarget t = parent;
  t.originX = parent.originX + child->Left();
  t.originY = parent.originY + child->Top();
  // The parent's clip is already narrowed, so intersecting step by step confines a child to all
  // its ancestors.
  t.clip = IntersectRect(
      parent.clip, TRect(t.originX, t.originY, t.originX + child->Width(), t.originY + child->Height()));
  if (t.clip.IsEmpty()) return;
  if (auto* w = dynamic_cast<TWinControl*>(child)) {
    w->PaintTree(t, dirty);
    return;
  }
  if (auto* g = dynamic_cast<TGraphicControl*>(child)) {
    g->canvas_->pass_ = &t;
    try {
      g->Paint();
    } catch (...) {
      g->canvas_->pass_ = nullptr;
      throw;
    }
    g->canvas_->pass_ = nullptr;
  }
}

// Draws the control and its children at (x, y) relative to the canvas's origin. The whole area is
// passed as dirty, so everything inside the canvas's clip is painted.
void TWinControl::PaintTo(TCanvas* canvas, int x, int y) {
  if (!canvas) return;
  TCanvasTarget t = canvas->Target();
  if (!t.surface) return;
  t.originX += x;
  t.originY += y;
  TRect area(t.originX, t.originY, t.originX + Width(), t.originY + Height());
  t.clip = IntersectRect(t.clip, area);
  PaintTree(t, area);
  canvas->Changed();
}

// ---- TCustomControl / TGraphicControl ----

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(new TControlCanvas(this)) {}
// Marks the control as destroying before canvas_ is released, so PaintChild skips it from here on.
TCustomControl::~TCustomControl() { Destroying(); }

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(new TControlCanvas(this)) {}
TGraphicControl::~TGraphicControl() { Destroying(); }

}  // namespace vcl
