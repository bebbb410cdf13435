// Forms, the application object and the screen.
//
// TCustomForm is a top-level window: it owns a window host of the backend
// while shown, paints its controls into the host's back buffer when the
// event loop finds it invalid, and routes the input that the backend
// delivers to the control under the pointer (mouse, with capture while a
// button is down) or to its active control (keyboard).
//
// TApplication runs the one event loop: posted calls, timers (TTimer) and
// repaints. ProcessMessages may be called from inside any handler, at any
// depth. Exceptions that escape a handler run by the loop go to
// HandleException. GUI thread only, except TApplication::Post.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/backend.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"

namespace vcl {

class TMainMenu;  // menus.h

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// Watches the pointer for tooltips; hints.cpp installs one when a control
// first asks for hints (EnsureHintSupport).
class THintWatcher {
 public:
  // The pointer moved over control (null: it left the forms) at the screen
  // point.
  virtual void PointerOver(TControl* control, TPoint screen) = 0;
  // A button or a key went down.
  virtual void InputStarted() = 0;

 protected:
  ~THintWatcher() = default;
};
void SetHintWatcher(THintWatcher* watcher);

// The form implements the two seams below it: TFormSite for its controls,
// TWindowClient for the backend and the event loop.
class TCustomForm : public TWinControl, public TFormSite, public TWindowClient {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // Shows the form (creating its window), raises OnShow, makes it the
  // active form and raises OnActivate.
  void Show();
  void Hide();
  void SetVisible(bool v) override;
  // Takes the form's input away or gives it back. The form looks the same
  // either way (its controls draw by their own Enabled), so nothing of it
  // is painted again: a modal form disables the others while it is up.
  void SetEnabled(bool v) override;
  bool IsShown() const override { return shown_; }
  // Asks OnCloseQuery, then OnClose with caHide: caNone keeps the form,
  // caHide hides it, caFree hides it and deletes it from the event loop,
  // caMinimize hides it. Closing the main form ends the application.
  // Closing a modal form sets its ModalResult to mrCancel instead.
  void Close();
  // Shows the form and runs the event loop until ModalResult is set (by a
  // button or SetModalResult, then confirmed by OnCloseQuery and OnClose)
  // or the application terminates (mrCancel); meanwhile every other form
  // is disabled and ignores input. Hides the form, enables the others
  // again, gives the activation back and returns the result. Modal forms
  // nest. Throws EInvalidOperation for a form that is shown already.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult r) { modal_result_ = r; }
  // Whether the form runs ShowModal now.
  bool Modal() const { return modal_; }
  // The form this one stays above while both are shown (its owner window),
  // as a tool window over the main form; null: none. A modal form stays
  // above the form that was active when it was shown, then above this one
  // again.
  TCustomForm* PopupParent() const { return popup_parent_; }
  void SetPopupParent(TCustomForm* parent);
  void Release();
  void SetCaption(const AnsiString& c) override;
  void SetBounds(int left, int top, int width, int height) override;

  TCanvas* Canvas() const { return canvas_.get(); }
  TWinControl* ActiveControl() const override { return active_; }
  // Moves the focus: DoExit on the old control, DoEnter on the new one.
  void SetActiveControl(TWinControl* control) override;
  // Focuses the first tab stop that can take the focus, if any. A form that
  // becomes active without a focused control does this itself.
  void SelectFirst();
  bool Active() const;
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool v) { key_preview_ = v; }
  // The menu bar along the top of the form (menus.h). Not owned.
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  // Runs the key when it is a shortcut of the form: of a pop-up menu of
  // the active control or one of its parents, of the Menu, or of a
  // component the form owns that handles shortcuts (an action list).
  // Asked before the active control sees the key.
  virtual bool IsShortCut(Word key, TShiftState shift);

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // The back buffer of the window, created when first needed.
  cairo_surface_t* BackBuffer() override;
  // The backend's window of the form, or null before it is first needed.
  TWindowHost* WindowHost() const { return host_.get(); }
  // Marks a rectangle of the client area (form pixels) for repainting.
  void InvalidateFormRect(const TRect& r) override;
  // Paints the invalid area now; returns whether anything was painted.
  bool PaintNow() override;
  // Called by control canvases that drew outside a paint pass.
  void BackBufferChanged() override;

  // Input from the backend, in client coordinates of the form. Double
  // clicks are recognised here (same button and control, within 500 ms and
  // 4 pixels), so every backend behaves alike.
  void InputMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void InputMouseMove(TShiftState shift, int x, int y) override;
  void InputMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void InputMouseWheel(TShiftState shift, int delta, int x, int y) override;
  void InputKeyDown(Word key, TShiftState shift) override;
  void InputKeyUp(Word key, TShiftState shift) override;
  void InputChar(char c) override;
  void InputMouseLeave() override;

  // The form that takes the input of every other form while it is set (the
  // newest open popup, popup.h): mouse and keyboard input that reaches a
  // normal form goes to it instead, at the same screen point. Setting one
  // cancels the mouse capture of every other form. Null when none.
  static TCustomForm* InputGrab();
  static void SetInputGrab(TCustomForm* form);
  // Whether a control of the form holds the mouse (a button went down on it).
  bool MouseCaptured() const { return capture_ != nullptr; }
  // Lets go of the mouse: the captured control gets no MouseUp and no Click.
  void CancelMouseCapture();

  // The window manager's calls: moves and resizes, focus, close requests.
  TRect WindowBounds() const override { return BoundsRect(); }
  void WindowMoved(const TRect& bounds) override;
  void WindowFocused() override;
  void WindowUnfocused() override;
  void WindowCloseRequested() override { Close(); }

  // Bookkeeping calls from controls.
  TCustomForm* Form() override { return this; }
  void ControlRemoved(TControl* control) override;
  void ControlHidden(TControl* control) override;

 protected:
  void PaintSelf() override;
  virtual void DoClose(TCloseAction& action);
  void Activate();
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Left for another window while it stayed the active form (WindowUnfocused).
  bool away_ = false;
  friend class TScreen;
  // The backend's window, made when not yet there, for a form it owns.
  TWindowHost* OwnerHost();
  // Shows the screen's cursor, or else the one of over or its parents.
  void UpdateCursor(TControl* over);
  // Tab and the arrows move the focus; Enter and Esc go to the buttons;
  // Alt with a letter to the accelerators. Only keys the focused control
  // target leaves to the form count. True when the key was used.
  bool DialogKeyDown(TWinControl* target, Word key, TShiftState shift);
  // Runs OnCloseQuery and OnClose of a modal form whose result is set;
  // clears the result when the form stays.
  void CloseModal();
  // The control under the pointer changed: it leaves, the other enters.
  void SetHover(TControl* over, TPoint screen);
  // A right click on control: its OnContextPopup, else the first pop-up
  // menu up its parents.
  void ContextPopup(TControl* control, TPoint screen);

  std::unique_ptr<TWindowHost> host_;
  std::unique_ptr<TControlCanvas> canvas_;
  TWinControl* active_ = nullptr;
  bool shown_ = false;
  bool modal_ = false;
  TModalResult modal_result_ = mrNone;
  // A dialog key (Tab, Enter, Esc) the form used, until the next input of
  // the keyboard: its character, which is dropped, or another key.
  Word dialog_key_ = 0;
  bool key_preview_ = false;
  bool has_dirty_ = false;
  TRect dirty_;
  TControl* capture_ = nullptr;
  TControl* hover_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TCustomForm* popup_parent_ = nullptr;
  TControl* last_down_ = nullptr;
  TMouseButton last_button_ = mbLeft;
  long long last_down_ms_ = -100000;
  TPoint last_down_pos_;
  bool clicked_ = false;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* owner);
};

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // Prepares the program's use of the layer: on a display the questions
  // of the dialog service become modal forms (UseFormDialogs).
  void Initialize() { UseFormDialogs(); }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& t) { title_ = t; }
  // Creates a form owned by the application; the first one becomes the
  // main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    if (!main_form_) main_form_ = reference;
  }
  TCustomForm* MainForm() const { return main_form_; }
  bool ShowMainForm() const { return show_main_form_; }
  void SetShowMainForm(bool v) { show_main_form_ = v; }

  // Tooltips: whether they show at all, and after how long the pointer
  // rests on a control (ms), how long one stays, and how soon the next one
  // follows when the pointer moves on from a shown one.
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v) { show_hint_ = v; }
  int HintPause() const { return hint_pause_; }
  void SetHintPause(int ms) { hint_pause_ = ms; }
  int HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(int ms) { hint_hide_pause_ = ms; }
  int HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(int ms) { hint_short_pause_ = ms; }

  // Shows the main form and runs the loop until Terminate (or the main form
  // closes).
  void Run();
  // Runs what is pending now (posted calls, due timers, repaints) and
  // returns. Re-entrant.
  void ProcessMessages();
  // Waits for something to do, then does it.
  void HandleMessage();
  // Runs what is pending now; when nothing was, waits up to limitMs for an
  // event, a posted call or a due timer and runs what came. For loops that
  // wait for a time of their own (a row due) yet must answer a click at
  // once: a sleep would hold the click until it ended.
  void HandleMessage(int limitMs);
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The display went away: the loop stops waiting and modal forms and
  // boxes end at once, then the main form closes as when the user closes
  // it, so what the program does on closing (finishing a recording) still
  // runs. The loop calls it.
  void DisplayLost();

  // Shows an exception: OnException when set, else a message box with the
  // exception's text (a final '.' added) and the application's title.
  void ShowException(const std::exception& e);
  // Handles the exception in flight (call inside a catch block).
  void HandleException(TObject* sender);
  // The dialog service's message box with the Win32 flags and results.
  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);

  // Queues a call for the loop. The only thread-safe member.
  void Post(std::function<void()> call);

  TExceptionEvent OnException;

 private:
  friend class TCustomForm;
  AnsiString title_;
  TCustomForm* main_form_ = nullptr;
  bool show_main_form_ = true;
  bool terminated_ = false;
  bool show_hint_ = true;
  int hint_pause_ = 500;
  int hint_hide_pause_ = 2500;
  int hint_short_pause_ = 50;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* owner);
  // A cursor shown over every form, at once and over windows made later
  // (the hourglass of a long operation); crDefault gives each form back the
  // cursor of the control under the pointer.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  int PixelsPerInch() const { return 96; }
  int Width() const;
  int Height() const;
  TCustomForm* ActiveForm() const { return active_form_; }
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int i) const { return forms_.at(i); }

 private:
  friend class TCustomForm;
  TCursor cursor_ = crDefault;
  TCustomForm* active_form_ = nullptr;
  std::vector<TCustomForm*> forms_;
};

extern TApplication* Application;
extern TScreen* Screen;

// Hands the exception in flight (call inside a catch block) to the
// application's display, as the loop does, where an exception must not
// leave: a destructor that runs a handler. With no application left (at
// exit) its text goes to standard error. Never throws.
void ReportException(TObject* sender) noexcept;

}  // namespace vcl
