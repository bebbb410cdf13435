// Forms, the application object and the screen.
#include "platform/vcl/forms.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/text/text.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/drag.h"
#include "platform/vcl/event_loop.h"
#include "platform/vcl/language.h"
#include "platform/vcl/menus.h"

namespace vcl {

namespace {

constexpr long long kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;
// How long a closed modal box is waited for to leave the screen, at most:
// only against a window manager that never answers (a live one takes its
// frame down in milliseconds, and the wait ends then).
constexpr int kModalGoneMs = 3000;

bool IsInside(const TControl* c, const TControl* ancestor) {
  for (; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

TShiftState WithButton(TShiftState shift, TMouseButton b) {
  return shift + TShiftState{b == mbLeft ? ssLeft : b == mbRight ? ssRight : ssMiddle};
}

TCustomForm* g_input_grab = nullptr;
// A press went to the grabbing form; its release belongs there too, even
// when the press closed the popups and the grab is gone by then.
bool g_press_grabbed = false;

// The form that takes the input of form instead of it, or null. Popups
// route among themselves (popup.h); only normal forms are redirected.
TCustomForm* GrabOver(const TCustomForm* form) {
  if (!g_input_grab || g_input_grab == form || form->WindowKind() != TWindowKind::kNormal) return nullptr;
  return g_input_grab;
}

THintWatcher* g_hint_watcher = nullptr;

// The control under a screen point for a drag: on the active form first,
// then on the other shown forms.
TControl* DragTargetAt(TPoint screen) {
  std::vector<TCustomForm*> forms;
  if (Screen->ActiveForm()) forms.push_back(Screen->ActiveForm());
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i) != Screen->ActiveForm()) forms.push_back(Screen->Forms(i));
  for (TCustomForm* f : forms) {
    if (!f->IsShown() || f->WindowKind() != TWindowKind::kNormal || !f->BoundsRect().Contains(screen))
      continue;
    TControl* c = f->ControlAtPos(f->ScreenToClient(screen));
    return c ? c : f;
  }
  return nullptr;
}

// A point of from's client area in to's client coordinates.
TPoint Translate(const TCustomForm* from, const TCustomForm* to, int x, int y) {
  return to->ScreenToClient(from->ClientToScreen(TPoint(x, y)));
}

// Offers a dialog key, then a dialog character, to every control inside
// parent, depth first in the order of the children, until one takes it.
bool OfferDialogKey(TWinControl* parent, Word key, TShiftState shift) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c->DialogKey(key, shift)) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && OfferDialogKey(w, key, shift)) return true;
  }
  return false;
}

bool OfferDialogChar(TWinControl* parent, char ch) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c->DialogChar(ch)) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && OfferDialogChar(w, ch)) return true;
  }
  return false;
}

}  // namespace

void SetHintWatcher(THintWatcher* watcher) { g_hint_watcher = watcher; }

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner), canvas_(new TControlCanvas(this)) {
  TControl::SetVisible(false);
  TControl::SetBounds(0, 0, 320, 240);
  Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  if (g_input_grab == this) g_input_grab = nullptr;
  if (drag::Active()) drag::Forget(this);
  loop::FormGone(this);
  auto& forms = Screen->forms_;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (Screen->active_form_ == this) Screen->active_form_ = nullptr;
  if (Application && Application->main_form_ == this) Application->main_form_ = nullptr;
  shown_ = false;
  active_ = nullptr;
  capture_ = nullptr;
  hover_ = nullptr;
  last_down_ = nullptr;
}

cairo_surface_t* TCustomForm::BackBuffer() {
  if (!host_) {
    host_ = Backend().CreateWindowHost(*this);
    host_->Resize(ClientWidth(), ClientHeight());
    host_->Move(Left(), Top());
    host_->SetCaption(Caption());
    UpdateCursor(hover_);
    if (popup_parent_) host_->SetOwner(popup_parent_->OwnerHost());
  }
  return host_->Surface();
}

TWindowHost* TCustomForm::OwnerHost() {
  BackBuffer();
  return host_.get();
}

void TCustomForm::SetPopupParent(TCustomForm* parent) {
  if (parent == popup_parent_) return;
  // A form never stays above itself, nor above a form that stays above it.
  for (TCustomForm* p = parent; p; p = p->popup_parent_)
    if (p == this) return;
  if (popup_parent_) RemoveFreeNotification(popup_parent_);
  popup_parent_ = parent;
  if (parent) FreeNotification(parent);
  if (host_ && !modal_) host_->SetOwner(parent ? parent->OwnerHost() : nullptr);
}

void TCustomForm::Show() {
  BackBuffer();
  if (!shown_) {
    shown_ = true;
    TControl::SetVisible(true);
    host_->SetVisible(true);
    AlignControls();
    has_dirty_ = false;
    InvalidateFormRect(ClientRect());
    if (OnShow) OnShow(this);
  }
  // Popups and tooltips float over the active form without taking its place.
  if (WindowKind() == TWindowKind::kNormal) {
    Activate();
    if (!active_) SelectFirst();
  }
}

void TCustomForm::SelectFirst() {
  if (TWinControl* first = FindNextControl(nullptr, /*goForward=*/true, /*checkTabStop=*/true,
                                           /*checkParent=*/false))
    first->SetFocus();
}

void TCustomForm::Activate() {
  if (Screen->active_form_ == this) return;
  away_ = false;
  TCustomForm* previous = Screen->active_form_;
  Screen->active_form_ = this;
  if (previous && previous->OnDeactivate) previous->OnDeactivate(previous);
  if (OnActivate) OnActivate(this);
}

bool TCustomForm::Active() const { return Screen->active_form_ == this; }

void TCustomForm::Hide() {
  if (!shown_) return;
  if (OnHide) OnHide(this);
  shown_ = false;
  capture_ = nullptr;
  if (host_) host_->SetVisible(false);
  TControl::SetVisible(false);
  if (Screen->active_form_ == this) Screen->active_form_ = nullptr;
}

void TCustomForm::SetVisible(bool v) {
  if (v)
    Show();
  else
    Hide();
}

void TCustomForm::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  if (!v) ControlHidden(this);
}

void TCustomForm::Close() {
  if (modal_) {
    modal_result_ = mrCancel;
    return;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  if (action == caFree)
    Release();
  else
    Hide();
}

TModalResult TCustomForm::ShowModal() {
  if (shown_ || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  // The other forms take no input while this one waits for its answer.
  std::vector<TCustomForm*> disabled;
  for (TCustomForm* f : Screen->forms_)
    if (f != this && f->IsShown() && f->Enabled()) {
      f->SetEnabled(false);
      disabled.push_back(f);
    }
  TCustomForm* previous = Screen->ActiveForm();
  // The box belongs to the window that asks: a tool window that stays above
  // another (the capture frame over the main window) asks for that one.
  TCustomForm* owner = previous;
  while (owner && owner->popup_parent_) owner = owner->popup_parent_;
  BackBuffer();
  host_->SetOwner(owner ? owner->OwnerHost() : nullptr);
  modal_ = true;
  modal_result_ = mrNone;
  auto restore = [&] {
    modal_ = false;
    Hide();
    // The box has left the screen when ShowModal returns: what the caller
    // does next (a capture of the screen) never meets its frame.
    if (host_) host_->WaitUntilGone(kModalGoneMs);
    host_->SetOwner(popup_parent_ ? popup_parent_->OwnerHost() : nullptr);
    // Forms deleted meanwhile have left the screen's list.
    auto& forms = Screen->forms_;
    for (TCustomForm* f : disabled)
      if (std::find(forms.begin(), forms.end(), f) != forms.end()) f->SetEnabled(true);
    if (previous && std::find(forms.begin(), forms.end(), previous) != forms.end() && previous->IsShown())
      previous->Show();
  };
  try {
    Show();
    // The box waits for its answer: the keys go to it.
    host_->TakeFocus();
    while (modal_result_ == mrNone) {
      Application->HandleMessage();
      if (Application->Terminated())
        modal_result_ = mrCancel;
      else if (modal_result_ != mrNone)
        CloseModal();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return modal_result_;
}

void TCustomForm::CloseModal() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  TCloseAction action = canClose ? caHide : caNone;
  if (canClose) DoClose(action);
  if (action == caNone) modal_result_ = mrNone;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Release() {
  Hide();
  // Deleted from the loop, once the handler that asked has returned; the
  // form may have been deleted by someone else meanwhile.
  TCustomForm* self = this;
  loop::Post([self] {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i) == self) {
        delete self;
        return;
      }
  });
}

void TCustomForm::SetCaption(const AnsiString& c) {
  TControl::SetCaption(c);
  if (host_) host_->SetCaption(c);
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (host_) {
    host_->Move(left, top);
    host_->Resize(ClientWidth(), ClientHeight());
  }
  InvalidateFormRect(ClientRect());
}

void TCustomForm::WindowMoved(const TRect& bounds) {
  if (bounds == BoundsRect()) return;
  SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

// The window manager's focus makes a shown form the active one. A form
// that stayed the active one while another window (of another program) had
// the focus is activated again as it comes back.
void TCustomForm::WindowFocused() {
  if (!IsShown()) return;
  if (away_ && Screen->active_form_ == this) {
    away_ = false;
    if (OnActivate) OnActivate(this);
    return;
  }
  Show();
}

// The form stays the active one (its boxes still belong to it), but it was
// left: its coming back activates it again.
void TCustomForm::WindowUnfocused() {
  if (Screen->active_form_ == this) away_ = true;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == active_) return;
  if (control && control->GetParentForm() != this) throw Exception("Control is not on this form");
  TWinControl* old = active_;
  active_ = control;
  if (old) old->HandleExit();
  if (control && active_ == control) control->HandleEnter();
}

void TCustomForm::InvalidateFormRect(const TRect& r) {
  TRect c = IntersectRect(r, ClientRect());
  if (c.IsEmpty()) return;
  if (has_dirty_) {
    dirty_ = TRect(std::min(dirty_.Left, c.Left), std::min(dirty_.Top, c.Top),
                   std::max(dirty_.Right, c.Right), std::max(dirty_.Bottom, c.Bottom));
  } else {
    dirty_ = c;
    has_dirty_ = true;
  }
  if (shown_) loop::RequestPaint(this);
}

bool TCustomForm::PaintNow() {
  if (!shown_ || !has_dirty_) return false;
  TRect dirty = dirty_;
  has_dirty_ = false;
  TCanvasTarget t;
  t.surface = BackBuffer();
  t.clip = ClientRect();
  PaintTree(t, dirty);
  host_->Present(dirty);
  return true;
}

void TCustomForm::BackBufferChanged() {
  if (host_ && shown_) host_->Present(ClientRect());
}

void TCustomForm::PaintSelf() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::SetMenu(TMainMenu* menu) {
  if (menu == menu_) return;
  if (TMainMenu* old = menu_) {
    menu_ = nullptr;
    RemoveFreeNotification(old);
    old->AttachTo(nullptr);
  }
  menu_ = menu;
  if (menu) {
    FreeNotification(menu);
    menu->AttachTo(this);
  }
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == menu_) menu_ = nullptr;
  if (operation == opRemove && component == popup_parent_) {
    popup_parent_ = nullptr;
    if (host_) host_->SetOwner(nullptr);
  }
}

bool TCustomForm::IsShortCut(Word key, TShiftState shift) {
  for (TControl* c = active_; c; c = c->Parent())
    if (TPopupMenu* m = c->PopupMenu(); m && m->IsShortCut(key, shift)) return true;
  if (menu_ && menu_->IsShortCut(key, shift)) return true;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* handler = dynamic_cast<TShortCutHandler*>(Components(i));
        handler && handler->IsShortCut(key, shift))
      return true;
  return false;
}

void TCustomForm::ControlRemoved(TControl* control) {
  if (drag::Active()) drag::Forget(control);
  if (IsInside(hover_, control)) hover_ = nullptr;
  if (IsInside(capture_, control)) capture_ = nullptr;
  if (IsInside(last_down_, control)) last_down_ = nullptr;
  if (IsInside(active_, control)) active_ = nullptr;
}

void TCustomForm::ControlHidden(TControl* control) {
  if (drag::Active()) drag::Forget(control);
  if (IsInside(hover_, control)) hover_ = nullptr;
  if (IsInside(capture_, control)) capture_ = nullptr;
  if (IsInside(active_, control) && control != this) {
    // Focus leaves a control that is hidden (not one that is removed), so
    // it gets its DoExit and may write back what it holds.
    TWinControl* old = active_;
    active_ = nullptr;
    old->HandleExit();
  }
}

// ---- input routing ----

TCustomForm* TCustomForm::InputGrab() { return g_input_grab; }

void TCustomForm::SetInputGrab(TCustomForm* form) {
  g_input_grab = form;
  if (!form) return;
  for (TCustomForm* f : Screen->forms_)
    if (f != form) f->CancelMouseCapture();
}

void TCustomForm::CancelMouseCapture() {
  capture_ = nullptr;
  clicked_ = false;
}

void TCustomForm::UpdateCursor(TControl* over) {
  if (!host_) return;
  TCursor c = Screen->Cursor();
  for (TControl* k = over; c == crDefault && k; k = k->Parent()) c = k->Cursor();
  host_->SetCursor(c);
}

void TCustomForm::InputMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  g_press_grabbed = false;
  if (TCustomForm* grab = GrabOver(this)) {
    g_press_grabbed = true;
    TPoint p = Translate(this, grab, x, y);
    grab->InputMouseDown(button, shift, p.x, p.y);
    return;
  }
  // A form disabled (while another one is modal) takes no input.
  if (!Enabled()) return;
  if (g_hint_watcher) g_hint_watcher->InputStarted();
  drag::Pressed(ClientToScreen(TPoint(x, y)));
  TControl* target = capture_ ? capture_ : ControlAtPos(TPoint(x, y));
  if (!target) target = this;
  long long now = loop::NowMs();
  bool dbl = target->TakesDoubleClicks() && target == last_down_ && button == last_button_ &&
             now - last_down_ms_ <= kDoubleClickMs &&
             std::abs(x - last_down_pos_.x) <= kDoubleClickDistance &&
             std::abs(y - last_down_pos_.y) <= kDoubleClickDistance;
  capture_ = target;
  TPoint o = target->FormOrigin();
  shift = WithButton(shift, button);
  if (dbl) {
    last_down_ = nullptr;
    last_down_ms_ = -100000;
    clicked_ = false;
    target->HandleDblClick();
    if (capture_ == target) target->HandleMouseDown(button, shift + TShiftState{ssDouble}, x - o.x, y - o.y);
    return;
  }
  last_down_ = target;
  last_button_ = button;
  last_down_ms_ = now;
  last_down_pos_ = TPoint(x, y);
  clicked_ = button == mbLeft;
  target->HandleMouseDown(button, shift, x - o.x, y - o.y);
  // An automatic drag waits for the pointer to move; a plain click stays a click.
  if (button == mbLeft && capture_ == target && target->DragMode() == dmAutomatic && !drag::Active())
    target->BeginDrag(/*immediate=*/false);
}

void TCustomForm::InputMouseMove(TShiftState shift, int x, int y) {
  if (TCustomForm* grab = GrabOver(this)) {
    TPoint p = Translate(this, grab, x, y);
    grab->InputMouseMove(shift, p.x, p.y);
    return;
  }
  if (!Enabled()) return;
  TPoint screen = ClientToScreen(TPoint(x, y));
  TControl* under = ControlAtPos(TPoint(x, y));
  SetHover(under ? under : this, screen);
  if (drag::Active()) {
    TCursor cursor = drag::Move(screen, DragTargetAt);
    if (drag::Started()) {
      // A press that became a drag is no click, even if the drag is cancelled.
      clicked_ = false;
      if (host_) host_->SetCursor(Screen->Cursor() != crDefault ? Screen->Cursor() : cursor);
      return;
    }
  }
  TControl* target = capture_ ? capture_ : under;
  if (!target) target = this;
  TPoint o = target->FormOrigin();
  target->HandleMouseMove(shift, x - o.x, y - o.y);
  // After the move: a control may choose its pointer by where it is (the
  // edge of a grid's column). Found again, since the move may have removed it.
  target = capture_ ? capture_ : ControlAtPos(TPoint(x, y));
  UpdateCursor(target ? target : this);
}

void TCustomForm::InputMouseLeave() {
  if (GrabOver(this)) return;
  SetHover(nullptr, TPoint());
}

void TCustomForm::SetHover(TControl* over, TPoint screen) {
  if (over != hover_) {
    TControl* old = hover_;
    hover_ = over;
    if (old) old->HandleMouseLeave();
    if (over && hover_ == over) over->HandleMouseEnter();
  }
  if (g_hint_watcher) g_hint_watcher->PointerOver(hover_, screen);
}

void TCustomForm::InputMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (TCustomForm* grab = GrabOver(this)) {
    g_press_grabbed = false;
    TPoint p = Translate(this, grab, x, y);
    grab->InputMouseUp(button, shift, p.x, p.y);
    return;
  }
  if (g_press_grabbed && WindowKind() == TWindowKind::kNormal) {
    g_press_grabbed = false;
    return;
  }
  if (!Enabled()) return;
  TPoint screen = ClientToScreen(TPoint(x, y));
  if (drag::Started()) {
    drag::Release(screen, DragTargetAt);
    capture_ = nullptr;
    clicked_ = false;
    UpdateCursor(ControlAtPos(TPoint(x, y)));
    return;
  }
  // A drag that never passed its threshold leaves a plain click.
  if (drag::Active()) drag::Cancel();
  TControl* target = capture_ ? capture_ : ControlAtPos(TPoint(x, y));
  if (!target) target = this;
  // The capture stays on the target during Click: a control removed by the
  // click clears it (ControlRemoved), and then gets no MouseUp.
  capture_ = target;
  TPoint o = target->FormOrigin();
  int lx = x - o.x, ly = y - o.y;
  if (button == mbLeft && clicked_) {
    clicked_ = false;
    if (target->ClientRect().Contains(TPoint(lx, ly))) target->HandleClick();
  }
  if (capture_ != target) return;
  capture_ = nullptr;
  target->HandleMouseUp(button, shift, lx, ly);
  // The platform asks for the context menu after the release, of whatever
  // lies under the pointer by then.
  if (button == mbRight && IsShown()) {
    TControl* under = ControlAtPos(TPoint(x, y));
    ContextPopup(under ? under : this, screen);
  }
}

void TCustomForm::ContextPopup(TControl* control, TPoint screen) {
  for (TControl* c = control; c; c = c->Parent()) {
    if (c->HandleContextPopup(c->ScreenToClient(screen))) return;
    TPopupMenu* menu = c->PopupMenu();
    if (menu && menu->AutoPopup()) {
      menu->SetPopupComponent(c);
      menu->Popup(screen.x, screen.y);
      return;
    }
  }
}

void TCustomForm::InputMouseWheel(TShiftState shift, int delta, int x, int y) {
  if (TCustomForm* grab = GrabOver(this)) {
    TPoint p = Translate(this, grab, x, y);
    grab->InputMouseWheel(shift, delta, p.x, p.y);
    return;
  }
  if (!Enabled()) return;
  TControl* target = active_ ? static_cast<TControl*>(active_) : ControlAtPos(TPoint(x, y));
  if (!target) target = this;
  TPoint screen = ClientToScreen(TPoint(x, y));
  for (TControl* c = target; c; c = c->Parent())
    if (c->HandleMouseWheel(shift, delta, screen)) return;
}

void TCustomForm::InputKeyDown(Word key, TShiftState shift) {
  if (TCustomForm* grab = GrabOver(this)) {
    grab->InputKeyDown(key, shift);
    return;
  }
  if (!Enabled()) return;
  dialog_key_ = 0;
  if (g_hint_watcher) g_hint_watcher->InputStarted();
  if (key == VK_ESCAPE && drag::Started()) {
    drag::Cancel();
    UpdateCursor(hover_);
    return;
  }
  if (IsShortCut(key, shift)) return;
  TWinControl* target = active_ ? active_ : this;
  if (DialogKeyDown(target, key, shift)) {
    // A key used so gives no character either, as the platform drops the
    // character of a dialog key.
    if (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) dialog_key_ = key;
    return;
  }
  if (key_preview_ && target != this) {
    HandleKeyDown(key, shift);
    if (key == 0) return;
  }
  target->HandleKeyDown(key, shift);
}

void TCustomForm::InputKeyUp(Word key, TShiftState shift) {
  if (TCustomForm* grab = GrabOver(this)) {
    grab->InputKeyUp(key, shift);
    return;
  }
  if (key == dialog_key_) dialog_key_ = 0;
  if (!Enabled()) return;
  TWinControl* target = active_ ? active_ : this;
  if (key_preview_ && target != this) {
    HandleKeyUp(key, shift);
    if (key == 0) return;
  }
  target->HandleKeyUp(key, shift);
}

void TCustomForm::InputChar(char c) {
  if (TCustomForm* grab = GrabOver(this)) {
    grab->InputChar(c);
    return;
  }
  if (dialog_key_) {
    dialog_key_ = 0;
    return;
  }
  if (!Enabled()) return;
  TWinControl* target = active_ ? active_ : this;
  // A character the focused control does not take may be an accelerator.
  if ((target == this || !(target->DialogCode() & DLGC_WANTCHARS)) && OfferDialogChar(this, c)) return;
  if (key_preview_ && target != this) {
    HandleKeyPress(c);
    if (c == 0) return;
  }
  target->HandleKeyPress(c);
}

bool TCustomForm::DialogKeyDown(TWinControl* target, Word key, TShiftState shift) {
  bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
  int want = key == VK_TAB                          ? DLGC_WANTTAB
             : arrow                                ? DLGC_WANTARROWS
             : key == VK_RETURN || key == VK_ESCAPE ? DLGC_WANTALLKEYS
                                                    : 0;
  if (!want) {
    bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    return shift.Contains(ssAlt) && letter && OfferDialogChar(this, static_cast<char>(key));
  }
  if (target != this && (target->DialogCode() & want)) return false;
  if (key == VK_TAB) {
    if (shift.Contains(ssCtrl)) return false;
    SelectNext(active_, !shift.Contains(ssShift), /*checkTabStop=*/true);
    return true;
  }
  if (arrow) {
    if (!active_ || !active_->Parent()) return false;
    active_->Parent()->SelectNext(active_, key == VK_RIGHT || key == VK_DOWN, /*checkTabStop=*/false);
    return true;
  }
  return OfferDialogKey(this, key, shift);
}

TForm::TForm(TComponent* owner) : TCustomForm(owner) {}

// ---- TApplication ----

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  Destroying();
  // The forms it owns go while it is still whole: they ask it whether they
  // are its main form. Each leaves the list as it goes.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TApplication::Run() {
  if (main_form_ && show_main_form_) main_form_->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::ProcessMessages() { loop::RunPending(); }

void TApplication::HandleMessage() {
  if (!loop::RunPending() && !terminated_) loop::WaitForWork();
}

void TApplication::HandleMessage(int limitMs) {
  if (loop::RunPending() || limitMs <= 0) return;
  loop::WaitForWork(limitMs);
  // What the wait delivered (a click's handler may have asked for a
  // repaint) is done before the caller looks again.
  loop::RunPending();
}

void TApplication::Terminate() {
  terminated_ = true;
  loop::Wake();
}

void TApplication::DisplayLost() {
  Terminate();
  if (main_form_ && main_form_->IsShown()) main_form_->Close();
}

void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    if (OnException)
      OnException(sender, e);
    else
      ShowException(e);
  } catch (...) {
    Exception e("Unknown exception");
    if (OnException)
      OnException(sender, e);
    else
      ShowException(e);
  }
}

void TApplication::ShowException(const std::exception& e) {
  // Said in the program's language before the full stop, which would
  // otherwise join the reason's last word.
  AnsiString message(SaidText(e.what()));
  if (!message.IsEmpty() && static_cast<unsigned char>(message[message.Length()]) > '.') message += '.';
  // A reason alone ("il database \xE8 di sola lettura") is the box's whole
  // sentence: it starts with a capital (Windows-1252 letters too).
  if (!message.IsEmpty()) {
    const unsigned char first = static_cast<unsigned char>(message[1]);
    if ((first >= 'a' && first <= 'z') || (first >= 0xE0 && first <= 0xFE && first != 0xF7))
      message[1] = static_cast<char>(first - 0x20);
  }
  MessageBox(message, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  return vcl::MessageBox(text, caption, flags);
}

void TApplication::Post(std::function<void()> call) { loop::Post(std::move(call)); }

// The boxes captioned with the application's title; the dialog service
// below the forms knows nothing of the application.
void ShowMessage(const AnsiString& text) {
  MessageBox(text, Application ? Application->Title() : AnsiString(), MB_OK);
}

int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  TDialogRequest r;
  r.kind = TDialogRequest::kMessageDlg;
  r.caption = Application ? Application->Title() : AnsiString();
  r.text = SaidText(text.str());
  r.flags = static_cast<unsigned>(type);
  r.buttons = buttons;
  return DialogService().Ask(r).result;
}

void ReportException(TObject* sender) noexcept {
  try {
    try {
      throw;
    } catch (...) {
      if (!Application) throw;
      Application->HandleException(sender);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", qarntext::Cp1252ToUtf8(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

// ---- TScreen ----

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

void TScreen::SetCursor(TCursor c) {
  cursor_ = c;
  for (TCustomForm* f : forms_) f->UpdateCursor(f->hover_);
}

int TScreen::Width() const { return Backend().ScreenSize().cx; }
int TScreen::Height() const { return Backend().ScreenSize().cy; }

// The two global objects of the class library. Screen first: forms register
// with it. Application is destroyed at exit, destroying the forms it owns;
// Screen stays, since forms owned elsewhere may still unregister from it.
TScreen* Screen = new TScreen(nullptr);
TApplication* Application = new TApplication(nullptr);

namespace {
struct GlobalsReaper {
  GlobalsReaper() {
    loop::SetExceptionHandler([] {
      if (!Application) throw;
      Application->HandleException(nullptr);
    });
    loop::SetDisplayLostHandler([] {
      if (Application) Application->DisplayLost();
    });
  }
  ~GlobalsReaper() {
    delete Application;
    Application = nullptr;
  }
} reaper;
}  // namespace

}  // namespace vcl
