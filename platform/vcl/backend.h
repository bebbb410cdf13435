// The seam between the layer and the window system. A backend makes one
// window host per shown form and turns the system's events into calls of
// the form's input entry points (TWindowClient::InputMouseDown, ...). Every
// form paints into the host's back buffer, an image surface of the form's
// client size, and the host shows it; controls ask the backend only for the
// screen's size.
//
// The backend is chosen once, at first use: the first registered factory
// that can start, else X11 when DISPLAY names a server that answers
// (x11_backend.h), else headless (an image surface and nothing else), so
// machines without a display always get it. QARN_BACKEND=headless in the
// environment skips the factories and X11.
//
// GUI thread only, except Wake, which any thread may call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/controls.h"

namespace vcl {

// What a window is to the window system. A normal window is framed and
// managed by the window manager; a popup floats over the forms without a
// frame (menus, drop-down lists) and takes the pointer and keyboard while
// it is shown, so that a press anywhere else reaches the program; a
// tooltip floats the same way but never takes input.
enum class TWindowKind { kNormal, kPopup, kTooltip };

// A window's content and input as the backends and the event loop see it.
// TCustomForm implements it; backends and the loop reach a form only
// through it, so they stand below the forms and never call into them.
class TWindowClient {
 public:
  // Input in client coordinates.
  virtual void InputMouseDown(TMouseButton button, TShiftState shift, int x, int y) = 0;
  virtual void InputMouseMove(TShiftState shift, int x, int y) = 0;
  virtual void InputMouseUp(TMouseButton button, TShiftState shift, int x, int y) = 0;
  virtual void InputMouseWheel(TShiftState shift, int delta, int x, int y) = 0;
  virtual void InputKeyDown(Word key, TShiftState shift) = 0;
  virtual void InputKeyUp(Word key, TShiftState shift) = 0;
  virtual void InputChar(char c) = 0;
  // The pointer left the window.
  virtual void InputMouseLeave() {}
  // The window's place on the screen and its client size.
  virtual TRect WindowBounds() const = 0;
  // The window manager moved or resized the window.
  virtual void WindowMoved(const TRect& bounds) = 0;
  // The window manager gave the window the focus.
  virtual void WindowFocused() = 0;
  // The window manager gave the focus to another window.
  virtual void WindowUnfocused() {}
  // The window manager asks to close the window.
  virtual void WindowCloseRequested() = 0;
  // Paints the invalid area now; returns whether anything was painted.
  virtual bool PaintNow() = 0;
  // Read once, when the backend makes the window.
  virtual TWindowKind WindowKind() const { return TWindowKind::kNormal; }

 protected:
  ~TWindowClient() = default;
};

class TWindowHost {
 public:
  virtual ~TWindowHost() = default;
  // The back buffer (client size; CAIRO_FORMAT_RGB24). Never null.
  virtual cairo_surface_t* Surface() = 0;
  // Changes the client size; the back buffer is replaced and keeps what fits.
  virtual void Resize(int width, int height) = 0;
  virtual void Move(int left, int top) = 0;
  virtual void SetCaption(const AnsiString& caption) = 0;
  virtual void SetVisible(bool visible) = 0;
  // The back buffer changed inside dirty (client pixels): show it.
  virtual void Present(const TRect& dirty) = 0;
  virtual void SetCursor(TCursor cursor) = 0;
  // The window belongs to owner's (null: to none): a window manager keeps
  // it above its owner, as a modal form over the form it answers.
  virtual void SetOwner(TWindowHost* /*owner*/) {}
  // Asks for the keyboard focus for the window, shown now, as for a box
  // that waits for its answer: a window manager gives it unless the user
  // is at work in another program.
  virtual void TakeFocus() {}
  // Waits until the window just hidden has left the screen: a window
  // manager that framed it has taken its frame down too (until then the
  // frame, the window's last pixels inside, stays on screen), and this
  // program's windows beneath have drawn what it uncovered. limitMs only
  // guards against a manager that never answers. Nothing to wait for by
  // default.
  virtual void WaitUntilGone(int /*limitMs*/) {}
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  virtual const char* Name() const = 0;
  virtual std::unique_ptr<TWindowHost> CreateWindowHost(TWindowClient& client) = 0;
  // Delivers the window system's pending events without waiting; whether
  // it delivered any (a loop that waits after input it has just handled
  // would sit on it until the next event).
  virtual bool Pump() = 0;
  // Waits up to timeoutMs (-1: without limit) for an event or a Wake, and
  // delivers what arrived.
  virtual void Wait(int timeoutMs) = 0;
  // Ends a Wait early. Thread-safe.
  virtual void Wake() = 0;
  virtual TSize ScreenSize() const = 0;
  // Whether the connection to the window system is gone for good; the loop
  // then ends the program as closing its window would.
  virtual bool Lost() { return false; }
};

// The backend in use, created at first call.
TBackend& Backend();
// A factory tried before the headless backend; it returns null when it
// cannot start (no display). Must be registered before the first Backend().
void RegisterBackendFactory(std::function<std::unique_ptr<TBackend>()> factory);
// The headless backend, for tests and machines without a display.
std::unique_ptr<TBackend> NewHeadlessBackend();
// Why a program got no display, for its message (UTF-8): DISPLAY unset,
// naming one that does not answer, or the windows kept off it. Worded in
// Italian for the programs whose own texts are Italian.
std::string NoDisplayReason(bool italian = false);

// A back buffer of the given size holding what of old fits (the rest black);
// old is released. Every host resizes its back buffer through it: the new
// buffer is an image surface, or fresh (of that size, black) where the host
// keeps its pixels elsewhere.
cairo_surface_t* ResizeBackBuffer(cairo_surface_t* old, int width, int height,
                                  cairo_surface_t* fresh = nullptr);

}  // namespace vcl
