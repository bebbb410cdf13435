// Controls: TControl (bounds, parent, visibility, alignment, mouse), its
// windowed kind TWinControl (children, focus, keyboard), and the two bases
// that paint themselves: TCustomControl (windowed) and TGraphicControl
// (painted by its parent). A control's Canvas draws into the back buffer of
// the form that holds it, at the control's place and clipped to it; during
// a paint pass it draws wherever the pass says (PaintTo).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

namespace vcl {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
// The frame of an edit, a grid or a panel: none or a sunken single line.
enum TBorderStyle { bsNone, bsSingle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem>;

using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Virtual key codes (letters and digits are their upper-case ASCII codes).
constexpr Word VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
               VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
               VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
               VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73,
               VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79,
               VK_F11 = 0x7A, VK_F12 = 0x7B;

// The keys a control keeps for itself rather than leaving them to its form,
// which moves the focus with Tab and the arrows and gives Enter and Esc to
// the default and cancel buttons (see TWinControl::DialogCode).
constexpr int DLGC_WANTARROWS = 0x01, DLGC_WANTTAB = 0x02, DLGC_WANTALLKEYS = 0x04, DLGC_WANTCHARS = 0x80;

// The answer a modal form gives back (TCustomForm::ShowModal); the first
// values are the Win32 dialog results.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

// A control used in a way its state does not allow (a shown form made
// modal, a control focused that cannot take the focus).
class EInvalidOperation : public Exception {
  using Exception::Exception;
};

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;  // menus.h

enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What a drag carries when its source gives one in DoStartDrag (the
// layer deletes it when the drag ends); without one the source control
// itself is what the targets see.
class TDragObject : public TObject {};

// Starts showing hints for controls whose ShowHint is on (hints.cpp). Called
// by the setters that turn hints on, so a program that never asks for hints
// does not carry them.
void EnsureHintSupport();

// What a control needs of the form it sits on. TCustomForm implements it;
// controls reach their form only through it, so the controls stand below
// the forms and never call into them.
class TFormSite {
 public:
  virtual TCustomForm* Form() = 0;
  virtual bool IsShown() const = 0;
  // The back buffer of the form's window, created when first needed.
  virtual cairo_surface_t* BackBuffer() = 0;
  // A control's canvas drew outside a paint pass.
  virtual void BackBufferChanged() = 0;
  // Marks a rectangle of the client area (form pixels) for repainting.
  virtual void InvalidateFormRect(const TRect& r) = 0;
  // Paints the invalid area now; returns whether anything was painted.
  virtual bool PaintNow() = 0;
  virtual TWinControl* ActiveControl() const = 0;
  virtual void SetActiveControl(TWinControl* control) = 0;
  // The control leaves the form, or is hidden or disabled: it loses focus
  // and capture.
  virtual void ControlRemoved(TControl* control) = 0;
  virtual void ControlHidden(TControl* control) = 0;

 protected:
  ~TFormSite() = default;
};

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheelDelta, TPoint mousePos, bool& handled)>;
using TKeyEvent = std::function<void(TObject* sender, Word& key, TShiftState shift)>;
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;
using TContextPopupEvent = std::function<void(TObject* sender, TPoint mousePos, bool& handled)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

// The canvas of a control: draws on the back buffer of the control's form
// (nothing when the control is on no form), or on the target of the paint
// pass under way.
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* control) : control_(control) {}
  TCanvasTarget Target() override;
  void Changed() override;
  TSize DeviceSize() override;

 private:
  friend class TWinControl;
  TControl* control_;
  // Set while a paint pass draws this control.
  const TCanvasTarget* pass_ = nullptr;
};

// The system's mouse settings.
class TMouse {
 public:
  // Lines a grid scrolls for one wheel notch (120 units).
  int WheelScrollLines() const { return 3; }
};
extern TMouse* const Mouse;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // Moves the control into parent's children (nullptr takes it out).
  virtual void SetParent(TWinControl* parent);
  // The form the control sits on, or null.
  TCustomForm* GetParentForm() const;
  // The same form as the controls see it, or null.
  TFormSite* FormSite() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  // Sizes below 0 become 0. Realigns the parent's children and, for a
  // windowed control, its own; calls Resize when the size changed.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return TRect(left_, top_, left_ + width_, top_ + height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual TRect ClientRect() const { return TRect(0, 0, width_, height_); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int w) { SetWidth(w + width_ - ClientWidth()); }
  void SetClientHeight(int h) { SetHeight(h + height_ - ClientHeight()); }
  // The control's client origin in the client coordinates of its form.
  TPoint FormOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent visible, and on a shown form.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  // The edges of the parent that a control without Align keeps its
  // distance to when the parent is resized: both left and right (or top
  // and bottom) stretch it; neither keeps it centred. The distances are
  // those of the last SetBounds, SetParent or SetAnchors.
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors a);
  // Moves the control above (last among) or below (first among) its
  // siblings: in painting, hit testing and, among equally
  // placed aligned controls, the order of the layout.
  void BringToFront();
  void SendToBack();
  TColor Color() const { return color_; }
  virtual void SetColor(TColor c);
  TFont* Font() const { return font_.get(); }
  void SetFont(const TFont* f) {
    if (f) font_->Assign(*f);
  }
  const AnsiString& Caption() const { return caption_; }
  virtual void SetCaption(const AnsiString& c);
  const AnsiString& Text() const { return caption_; }
  void SetText(const AnsiString& t) { SetCaption(t); }
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

  // The hint text: the part before a "|" shows as a tooltip while the
  // pointer rests on the control, the part after it is the long hint.
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h) {
    hint_ = h;
    if (!h.IsEmpty()) EnsureHintSupport();
  }
  // With ParentShowHint (the default) ShowHint follows the parent's.
  bool ShowHint() const;
  void SetShowHint(bool v) {
    show_hint_ = v;
    parent_show_hint_ = false;
    if (v) EnsureHintSupport();
  }
  bool ParentShowHint() const { return parent_show_hint_; }
  void SetParentShowHint(bool v) { parent_show_hint_ = v; }

  // The menu a right click on the control (or a child without one) pops
  // up when the menu's AutoPopup is on. Not owned.
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* menu);

  // Dragging (drag.cpp). With dmAutomatic a left press starts a drag once
  // the pointer moves a few pixels. BeginDrag starts one from a handler
  // while the left button is down: at once, or after the pointer moved
  // threshold pixels (-1: the system's distance of 5). During a drag the
  // control under the pointer gets DragOver, the one that accepts the drop
  // gets DragDrop, and the source gets DoEndDrag with it (null: dropped
  // nowhere or cancelled by Escape); the source sees no MouseUp or Click.
  TDragMode DragMode() const { return drag_mode_; }
  void SetDragMode(TDragMode m) { drag_mode_ = m; }
  TCursor DragCursor() const { return drag_cursor_; }
  void SetDragCursor(TCursor c) { drag_cursor_ = c; }
  void BeginDrag(bool immediate, int threshold = -1);
  // Ends this control's drag: dropping at the pointer, or cancelling.
  void EndDrag(bool drop);
  bool Dragging() const;

  // Marks the control for repainting by the event loop.
  virtual void Invalidate();
  // Marks part of the control (client coordinates) for repainting.
  void InvalidateRect(const TRect& r);
  // Paints what is invalid now, without waiting for the loop.
  void Update();
  void Repaint() {
    Invalidate();
    Update();
  }
  void Refresh() { Repaint(); }

  // Sends a numbered message to the control through Dispatch.
  LRESULT Perform(Cardinal msg, WPARAM wParam, LPARAM lParam);

  // A key that moves around a dialog (Enter, Esc), which the focused
  // control left to its form, offered to every control of the form in
  // turn: true when this control acted on it (a default or cancel button).
  virtual bool DialogKey(Word key, TShiftState shift);
  // A character that the focused control does not take, or a letter typed
  // with Alt, offered to every control of the form in turn: true when it is
  // this control's accelerator (the character after '&' in its caption)
  // and the control acted on it.
  virtual bool DialogChar(char c);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TContextPopupEvent OnContextPopup;

  // Input entry points used by the form's router (and tests); coordinates
  // are the control's client coordinates.
  void HandleMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    MouseDown(button, shift, x, y);
  }
  void HandleMouseMove(TShiftState shift, int x, int y) { MouseMove(shift, x, y); }
  void HandleMouseUp(TMouseButton button, TShiftState shift, int x, int y) { MouseUp(button, shift, x, y); }
  // A click of the mouse; controls whose Click means something else (a
  // choice in a list) take no clicks from the mouse.
  void HandleClick() {
    if (mouse_clicks_) Click();
  }
  void HandleDblClick() { DblClick(); }
  bool HandleMouseWheel(TShiftState shift, int delta, TPoint pos) { return DoMouseWheel(shift, delta, pos); }
  void HandleMouseEnter() { MouseEnter(); }
  void HandleMouseLeave() { MouseLeave(); }
  // Raises OnContextPopup; true when a handler took the right click.
  bool HandleContextPopup(TPoint mousePos) {
    bool handled = false;
    DoContextPopup(mousePos, handled);
    return handled;
  }
  void HandleStartDrag(TDragObject*& dragObject) { DoStartDrag(dragObject); }
  void HandleDragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    DragOver(source, x, y, state, accept);
  }
  void HandleDragDrop(TObject* source, int x, int y) { DragDrop(source, x, y); }
  void HandleEndDrag(TObject* target, int x, int y) { DoEndDrag(target, x, y); }

 protected:
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // Raises OnMouseWheel; returns whether a handler reported it handled.
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
  // The pointer came onto or left the control.
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void DoContextPopup(TPoint mousePos, bool& handled);
  // Drag hooks: each raises its event. DoStartDrag may give a drag object;
  // DragOver accepts only when OnDragOver is set and lets it accept; the
  // control under the pointer hears dsDragLeave also just before a drop;
  // DoEndDrag tells the source where it was dropped (null: nowhere).
  virtual void DoStartDrag(TDragObject*& dragObject);
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, int x, int y);
  virtual void DoEndDrag(TObject* target, int x, int y);
  void Notification(TComponent* component, TOperation operation) override;
  virtual void Resize();
  // Whether a click of the mouse raises Click (true by default).
  void SetMouseClicks(bool value) { mouse_clicks_ = value; }
  // Takes r as the control's bounds without repainting, realigning or
  // resizing anything: for a control that is about to be shown there anyway.
  void UpdateBoundsRect(const TRect& r);
  // Whether the control paints on its own (windowed) or through its parent.
  virtual bool IsWindowed() const { return false; }
  // Whether a second quick press is a double click (DblClick), as for most
  // controls, or just one more press (buttons, scroll bars).
  virtual bool TakesDoubleClicks() const { return true; }

 private:
  friend class TWinControl;
  friend class TControlCanvas;
  friend class TCustomForm;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool mouse_clicks_ = true;
  bool enabled_ = true;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  TColor color_ = clBtnFace;
  std::unique_ptr<TFont> font_;
  AnsiString caption_;
  TCursor cursor_ = crDefault;
  AnsiString hint_;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TPopupMenu* popup_menu_ = nullptr;
  TDragMode drag_mode_ = dmManual;
  TCursor drag_cursor_ = crDrag;
  // Bounds and parent client size that the anchors keep distances from.
  TRect anchor_bounds_;
  TSize anchor_parent_;
  bool anchoring_ = false;
  void RememberAnchors();
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  // Destroys the child controls that are still inside, as the class
  // library does, whoever owns them.
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }
  // The deepest visible and enabled child at (x, y) of the client area, or
  // null.
  TControl* ControlAtPos(TPoint p, bool allowDisabled = false) const;
  // Lays the aligned children out (top, bottom, left, right, then client)
  // within AdjustClientRect, and moves anchored ones with the client area.
  virtual void AlignControls();
  // The part of the client area that aligned children share (inside a
  // panel's bevels and border).
  virtual void AdjustClientRect(TRect& /*rect*/) const {}
  // Whether the control places every child itself (a tool bar), so that a
  // child's change of bounds or visibility lays the children out again.
  virtual bool ArrangesChildren() const { return false; }

  TBrush* Brush() const { return brush_.get(); }
  void SetColor(TColor c) override;
  bool DoubleBuffered() const { return double_buffered_; }
  void SetDoubleBuffered(bool v) { double_buffered_ = v; }
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool v) { tab_stop_ = v; }
  // The control's place in its parent's tab order, 0 first; -1 while it has
  // no parent.
  int TabOrder() const;
  // Moves the control in its parent's tab order; places out of range go to
  // the nearer end. Without a parent the place waits for the next one.
  void SetTabOrder(int order);
  // The windowed children in tab order, each followed by its own children
  // in tab order.
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  // The control after cur (before it, when not goForward) in
  // GetTabOrderList, round to the start, that can take the focus: only tab
  // stops with checkTabStop, only direct children with checkParent. The
  // search starts at the list's end when cur is not in it. Null when none.
  TWinControl* FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop, bool checkParent) const;
  // Focuses FindNextControl(cur, goForward, checkTabStop, !checkTabStop):
  // Tab walks tab stops through the whole form, the arrows walk siblings.
  void SelectNext(TWinControl* cur, bool goForward, bool checkTabStop);
  // Which dialog keys and characters the control keeps while it has the
  // focus (DLGC_ flags); its form handles the others. A control keeps the
  // arrows and the characters, and leaves Tab, Enter and Esc to the form.
  virtual int DialogCode() const { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

  // Visible and enabled up to a shown form.
  virtual bool CanFocus() const;
  bool Focused() const;
  // Makes the control the active control of its form. Throws Exception
  // when it cannot take the focus.
  virtual void SetFocus();

  // Paints the control and its children onto canvas with the control's
  // top-left corner at (x, y).
  void PaintTo(TCanvas* canvas, int x, int y);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  // The handlers first (KeyDown, OnKeyDown, ...); what they leave of the key
  // then gets the control's own default action.
  void HandleKeyDown(Word& key, TShiftState shift) {
    KeyDown(key, shift);
    if (key) DefaultKeyDown(key, shift);
  }
  void HandleKeyPress(char& key) {
    KeyPress(key);
    if (key) DefaultKeyPress(key);
  }
  void HandleKeyUp(Word& key, TShiftState shift) { KeyUp(key, shift); }
  void HandleEnter() { DoEnter(); }
  void HandleExit() { DoExit(); }

  // Paints this control and its children into target (surface pixels),
  // limited to dirty (surface pixels).
  void PaintTree(const TCanvasTarget& target, const TRect& dirty);

 protected:
  virtual void KeyDown(Word& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(Word& key, TShiftState shift);
  // What the control itself does with a key or character that its handlers
  // left (an edit moves its caret or inserts the character); nothing here.
  virtual void DefaultKeyDown(Word& /*key*/, TShiftState /*shift*/) {}
  virtual void DefaultKeyPress(char& /*key*/) {}
  virtual void DoEnter();
  virtual void DoExit();
  bool IsWindowed() const override { return true; }
  // Fills the background before Paint; windowed controls erase with Color.
  virtual void EraseBackground(TCanvas& canvas);
  // Draws the control itself (custom controls override Paint instead).
  virtual void PaintSelf() {}

 private:
  friend class TControl;
  friend class TCustomControl;
  friend class TGraphicControl;
  void PaintChild(TControl* child, const TCanvasTarget& target, const TRect& dirty);
  std::vector<TControl*> controls_;
  // The windowed children in tab order.
  std::vector<TWinControl*> tab_list_;
  // The tab order asked for before the control had a parent, or -1.
  int wanted_tab_order_ = -1;
  std::unique_ptr<TBrush> brush_;
  bool double_buffered_ = false;
  bool tab_stop_ = false;
  bool aligning_ = false;
};

// A windowed control that paints itself on its Canvas in Paint.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }

 protected:
  virtual void Paint() {}
  void PaintSelf() override { Paint(); }

 private:
  friend class TWinControl;
  std::unique_ptr<TControlCanvas> canvas_;
};

// A control without a window of its own: painted by its parent, over the
// parent's background, below windowed siblings.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }

 protected:
  virtual void Paint() {}

 private:
  friend class TWinControl;
  std::unique_ptr<TControlCanvas> canvas_;
};

}  // namespace vcl
