// QarnDesigner: the form-design surface: picking, the rubber band, and
// controls dropped, made and moved.
#include "print/qarn_designer.h"

#include <algorithm>
#include <functional>

#include "framework/qarn_label.h"
#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/page_control.h"
#include "print/absorb_errors.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// A control made after the class of a dropped prototype: the class name it
// answers to, and how it is made (owner and parent given) and set up from
// the prototype.
struct TMadeControl {
  const char* className;
  // Plain labels belong to the control they are dropped on; the rest to
  // the surface's owner.
  bool ownedByParent;
  std::function<TControl*(TComponent* owner, TControl* source)> make;
};

template <class T>
T* Like(TControl* source) {
  return dynamic_cast<T*>(source);
}

const TMadeControl kMadeControls[] = {
    {"TLabel", true,
     [](TComponent* owner, TControl*) -> TControl* {
       auto* c = new TLabel(owner);
       c->SetCaption("Etichetta");
       c->SetTransparent(true);
       return c;
     }},
    {"TQarnLabel", false,
     [](TComponent* owner, TControl*) -> TControl* {
       auto* c = new qarnapp::TQarnLabel(owner);
       c->SetCaption("Etichetta");
       c->SetTransparent(true);
       return c;
     }},
    {"TEdit", false,
     [](TComponent* owner, TControl* source) -> TControl* {
       auto* c = new TEdit(owner);
       if (auto* s = Like<TEdit>(source)) c->SetBorderStyle(s->BorderStyle());
       c->SetText("");
       return c;
     }},
    {"TPanel", false,
     [](TComponent* owner, TControl*) -> TControl* {
       auto* c = new TPanel(owner);
       c->SetBounds(c->Left(), c->Top(), 500, 500);
       c->SetCaption("");
       return c;
     }},
    {"TShape", false,
     [](TComponent* owner, TControl* source) -> TControl* {
       auto* c = new TShape(owner);
       if (auto* s = Like<TShape>(source)) c->SetShape(s->Shape());
       return c;
     }},
    {"TMemo", false,
     [](TComponent* owner, TControl*) -> TControl* {
       auto* c = new TMemo(owner);
       c->Lines()->Clear();
       return c;
     }},
    {"TButton", false,
     [](TComponent* owner, TControl* source) -> TControl* {
       // A button without its caption is a blank box: it takes the prototype's.
       auto* c = new TButton(owner);
       if (auto* s = Like<TButton>(source)) c->SetCaption(s->Caption());
       return c;
     }},
    {"TImage", false, [](TComponent* owner, TControl*) -> TControl* { return new TImage(owner); }},
    {"TPageControl", false,
     [](TComponent* owner, TControl*) -> TControl* {
       auto* c = new TPageControl(owner);
       for (int i = 0; i < 3; ++i) (new TTabSheet(c))->SetPageControl(c);
       return c;
     }},
};

TRect Normalized(const TRect& r) {
  return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom));
}

}  // namespace

QarnDesigner::QarnDesigner(TComponent* owner) : TCustomControl(owner) {
  sizer_ = new TQarnSizer(owner);
  FreeNotification(sizer_);
  sizer_->SetParent(this);
  sizer_->SetGridSize(grid_size_);
  sizer_->Hide();
}

void QarnDesigner::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == sizer_) sizer_ = nullptr;
  if (component == image_) image_ = nullptr;
}

void QarnDesigner::Paint() {
  AbsorbErrors([&] {
    TCanvas* c = Canvas();
    c->SetBrush(Brush());
    c->FillRect(ClientRect());
    if (image_) ::PaintPicture(image_->Picture(), c, /*tile=*/true);
  });
}

TControl* QarnDesigner::ControlAt(TPoint p) const {
  // As the window layer finds a control (windowed ones above graphic ones,
  // later above earlier), but beneath the sizer, which lies over the very
  // control it holds.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = ControlCount() - 1; i >= 0; --i) {
      TControl* c = Controls(i);
      auto* windowed = dynamic_cast<TWinControl*>(c);
      if (c == sizer_ || (windowed != nullptr) != (pass == 0) || !c->Visible() ||
          !c->BoundsRect().Contains(p))
        continue;
      if (windowed)
        if (TControl* inner =
                windowed->ControlAtPos(TPoint(p.x - c->Left(), p.y - c->Top()), /*allowDisabled=*/true))
          return inner;
      return c;
    }
  return const_cast<QarnDesigner*>(this);
}

void QarnDesigner::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  AbsorbErrors([&] {
    if (button != mbLeft) {
      mouse_state_ = 0;
      return;
    }
    TControl* picked = ControlAt(TPoint(x, y));
    if (picked != this) {
      if (!sizer_) return;
      sizer_->Show();
      sizer_->SetLinkedControl(picked);
      sizer_->BringToFront();
    } else {
      if (sizer_) sizer_->Hide();
      band_ = TRect(x, y, x, y);
      mouse_state_ = 1;
    }
  });
}

void QarnDesigner::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
  AbsorbErrors([&] {
    if (mouse_state_ != 1 && mouse_state_ != 2) return;
    if (mouse_state_ == 2) Canvas()->DrawFocusRect(Normalized(band_));
    mouse_state_ = 2;
    const int grid = std::max(grid_size_, 1);
    band_.Right = x / grid * grid;
    band_.Bottom = y / grid * grid;
    Canvas()->DrawFocusRect(Normalized(band_));
  });
}

void QarnDesigner::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  AbsorbErrors([&] {
    if (mouse_state_ == 2) {
      Canvas()->DrawFocusRect(Normalized(band_));
      // A band dragged up or to the left of its start still covers what
      // was dragged over, not a shape of no size.
      const TRect r = Normalized(TRect(band_.Left, band_.Top, x, y));
      auto* shape = new TShape(Owner());
      shape->SetParent(this);
      shape->SetBounds(r.Left, r.Top, r.Width(), r.Height());
      shape->SetEnabled(false);
    }
  });
  if (mouse_state_ == 1 || mouse_state_ == 2) mouse_state_ = 0;
}

void QarnDesigner::DrawDragRect() {
  Canvas()->DrawFocusRect(drag_rect_);
  drag_drawn_ = !drag_drawn_;
}

void QarnDesigner::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
  AbsorbErrors([&] {
    if (!IsKindOfClass("TControl", source)) return;
    auto* control = static_cast<TControl*>(source);
    if (state == dsDragLeave) {
      if (drag_drawn_) DrawDragRect();
      EnableChildControls(this, true);
      return;
    }
    if (state == dsDragMove) {
      if (drag_drawn_) DrawDragRect();
      // The dragged control itself stays enabled: disabling it would end
      // its drag (a control moved on the surface, or the sizer).
      for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i) != control) Controls(i)->SetEnabled(false);
    }
    drag_rect_ = TRect(x, y, x + control->Width(), y + control->Height());
    accept = true;
    DrawDragRect();
  });
}

TControl* QarnDesigner::MakeLike(TControl* source, TWinControl* parent) {
  for (const TMadeControl& m : kMadeControls) {
    if (source->ClassName() != m.className) continue;
    TControl* made = m.make(m.ownedByParent ? static_cast<TComponent*>(parent) : Owner(), source);
    made->SetParent(parent);
    return made;
  }
  return nullptr;
}

void QarnDesigner::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop) OnDragDrop(this, source, x, y);
  AbsorbErrors([&] {
    if (sizer_) sizer_->Hide();
    if (!IsKindOfClass("TControl", source)) return;
    auto* control = static_cast<TControl*>(source);
    TControl* placed = nullptr;
    TPoint at(x, y);
    if (control->Parent() == this) {
      placed = control;
    } else {
      // The new control goes into the windowed control under the drop
      // point (a panel), or onto the surface itself.
      TControl* under = ControlAt(at);
      while (under != this && !dynamic_cast<TWinControl*>(under)) under = under->Parent();
      auto* parent = static_cast<TWinControl*>(under);
      at = parent->ScreenToClient(ClientToScreen(at));
      placed = MakeLike(control, parent);
    }
    if (placed) {
      placed->SetLeft(at.x);
      placed->SetTop(at.y);
      placed->SetEnabled(false);
    }
  });
  EnableChildControls(this, false);
  if (sizer_) sizer_->SetEnabled(true);
  mouse_state_ = 0;
}

}  // namespace qarngrafica
