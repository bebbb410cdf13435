// The X11 backend: windows, event translation, cursors and the loop's wait.
#include "platform/vcl/x11_backend.h"

#include <errno.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "platform/vcl/language.h"
#include "platform/vcl/x11_internal.h"

namespace vcl::x11 {

// ---- error trapping ----

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kHostByteOrder = MSBFirst;
#else
constexpr int kHostByteOrder = LSBFirst;
#endif

int g_trap_depth = 0;
int g_trapped_error = 0;

// Xlib's default handler ends the process on any error; a window that went
// away between a request and its event is no reason for that.
int OnXError(Display* display, XErrorEvent* e) {
  if (g_trap_depth > 0) {
    if (!g_trapped_error) g_trapped_error = e->error_code;
    return 0;
  }
  char text[256];
  XGetErrorText(display, e->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d.%d)\n", text, e->request_code, e->minor_code);
  return 0;
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), saved_(g_trapped_error) {
  XSync(display_, False);  // errors of earlier requests are not ours
  ++g_trap_depth;
  g_trapped_error = 0;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  --g_trap_depth;
  g_trapped_error = saved_;
}

int ErrorTrap::Sync() {
  XSync(display_, False);
  return g_trapped_error;
}

namespace {

// ---- key and pointer translation ----

// Virtual keys that controls.h leaves out.
constexpr Word VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
               VK_DIVIDE = 0x6F, VK_CAPITAL = 0x14, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_APPS = 0x5D,
               VK_LWIN = 0x5B, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
               VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
               VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

struct KeyMapping {
  KeySym sym;
  Word vk;
};

constexpr KeyMapping kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Pause, VK_PAUSE},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_End, VK_END},
    {XK_KP_Home, VK_HOME},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Menu, VK_APPS},
    {XK_Super_L, VK_LWIN},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_semicolon, VK_OEM_1},
    {XK_colon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_plus, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_less, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_underscore, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_greater, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_question, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_asciitilde, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_braceleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bar, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_braceright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
    {XK_quotedbl, VK_OEM_7},
    {XK_egrave, VK_OEM_1},
    {XK_ograve, VK_OEM_3},
    {XK_agrave, VK_OEM_7},
    {XK_ugrave, VK_OEM_2},
    {XK_igrave, VK_OEM_6},
};

// The virtual key of a key event: letters and digits by their unshifted
// symbol, so that Shift+A and a both give 'A', as on the platform.
Word VirtualKey(XKeyEvent& e) {
  KeySym plain = XLookupKeysym(&e, 0);
  if (plain >= XK_a && plain <= XK_z) return static_cast<Word>('A' + (plain - XK_a));
  if (plain >= XK_0 && plain <= XK_9) return static_cast<Word>('0' + (plain - XK_0));
  if (plain >= XK_F1 && plain <= XK_F12) return static_cast<Word>(VK_F1 + (plain - XK_F1));
  // Keypad digits follow Num Lock, as the platform's do.
  KeySym sym = plain;
  if (plain >= XK_KP_Space && plain <= XK_KP_9) {
    char ignored[8];
    XLookupString(&e, ignored, sizeof ignored, &sym, nullptr);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<Word>(VK_NUMPAD0 + (sym - XK_KP_0));
  }
  for (const KeyMapping& k : kKeys)
    if (k.sym == sym) return k.vk;
  return 0;
}

// The single-byte character of a key press, 0 when it gives none.
char KeyChar(XKeyEvent& e) {
  // Alt with a key is a menu command on the platform, not a character.
  if (e.state & Mod1Mask) return 0;
  char buffer[16];
  KeySym sym = 0;
  int n = XLookupString(&e, buffer, sizeof buffer, &sym, nullptr);
  if (sym == XK_EuroSign) return '\x80';
  // XLookupString gives Latin-1, which is Windows-1252 from 0xA0 up.
  if (n == 1 &&
      !(static_cast<unsigned char>(buffer[0]) >= 0x80 && static_cast<unsigned char>(buffer[0]) < 0xA0))
    return buffer[0];
  return 0;
}

TShiftState ShiftOf(unsigned state) {
  TShiftState s;
  if (state & ShiftMask) s << ssShift;
  if (state & ControlMask) s << ssCtrl;
  if (state & Mod1Mask) s << ssAlt;
  if (state & Button1Mask) s << ssLeft;
  if (state & Button2Mask) s << ssMiddle;
  if (state & Button3Mask) s << ssRight;
  return s;
}

bool ButtonOf(unsigned button, TMouseButton& b) {
  switch (button) {
    case Button1: b = mbLeft; return true;
    case Button2: b = mbMiddle; return true;
    case Button3: b = mbRight; return true;
    default: return false;
  }
}

struct CursorMapping {
  TCursor cursor;
  unsigned shape;
};

constexpr CursorMapping kCursors[] = {
    {crArrow, XC_left_ptr},
    {crCross, XC_crosshair},
    {crIBeam, XC_xterm},
    {crSizeNESW, XC_bottom_left_corner},
    {crSizeNS, XC_sb_v_double_arrow},
    {crSizeNWSE, XC_bottom_right_corner},
    {crSizeWE, XC_sb_h_double_arrow},
    {crUpArrow, XC_sb_up_arrow},
    {crHourGlass, XC_watch},
    {crDrag, XC_hand2},
    {crNoDrop, XC_X_cursor},
    {crHSplit, XC_sb_h_double_arrow},
    {crVSplit, XC_sb_v_double_arrow},
    {crMultiDrag, XC_hand2},
    {crSQLWait, XC_watch},
    {crNo, XC_X_cursor},
    {crAppStart, XC_watch},
    {crHelp, XC_question_arrow},
    {crHandPoint, XC_hand2},
    {crSizeAll, XC_fleur},
};

class TX11Backend;
TX11Backend* g_backend = nullptr;
// The server went away (killed, or the connection broke). Set by Xlib's
// exit handler of any of the process's connections to it.
bool g_lost = false;

// Xlib's own handlers end the process from inside the call that met the
// broken connection, with the display's lock held, so the destructors that
// exit runs (the application's, with its windows) hang on that lock. These
// only take note and return: Xlib then drops every later request on the
// connection, and the loop ends the program as closing it would.
int OnIOError(Display*) { return 0; }
void OnConnectionLost(Display*, void*) { g_lost = true; }

class TX11Host : public TWindowHost {
 public:
  TX11Host(TX11Backend& backend, TWindowClient& client);
  ~TX11Host() override;

  cairo_surface_t* Surface() override { return back_; }
  void Resize(int width, int height) override;
  void Move(int left, int top) override;
  void SetCaption(const AnsiString& caption) override;
  void SetVisible(bool visible) override;
  void Present(const TRect& dirty) override;
  void SetCursor(TCursor cursor) override;
  void SetOwner(TWindowHost* owner) override;
  void TakeFocus() override;
  void WaitUntilGone(int limitMs) override;

  // Handles one event of the window. May delete this host (through its
  // client); the caller touches nothing of it afterwards.
  void Handle(XEvent& e);
  bool ApplyFrameShape();
  void NowMapped();

  Window window_ = 0;
  TWindowClient& client_;
  const TWindowKind kind_;
  bool mapped_ = false;
  int frame_ = 0;

 private:
  void Blit(const TRect& r);
  // Lets the server go of the back buffer's shared pixels, if it has them.
  void DropShared();
  void ServerConfigured(XConfigureEvent& e);
  bool Alive() const;

  TX11Backend& backend_;
  cairo_surface_t* back_ = nullptr;
  // The back buffer's pixels as the server sees them, when they lie in
  // memory shared with it (image_ not null): a part is shown from there as
  // it is, with nothing copied or allocated on the way.
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  cairo_surface_t* window_surface_ = nullptr;
  int width_ = 1;
  int height_ = 1;
  bool from_server_ = false;
};

class TX11Backend : public TBackend {
 public:
  TX11Backend(Display* display, int wakeFd);
  ~TX11Backend() override;

  const char* Name() const override { return "x11"; }
  std::unique_ptr<TWindowHost> CreateWindowHost(TWindowClient& client) override {
    return std::make_unique<TX11Host>(*this, client);
  }
  bool Pump() override;
  void Wait(int timeoutMs) override;
  void Wake() override;
  TSize ScreenSize() const override {
    return TSize{DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
  }

  Cursor CursorFor(TCursor cursor);
  // Popups hold the pointer and keyboard grab while any of them is mapped;
  // the newest one is the grab window.
  void GrabFor(TX11Host* host);
  void UngrabFor(TX11Host* host);
  TX11Host* HostOf(Window w) {
    auto it = hosts_.find(w);
    return it == hosts_.end() ? nullptr : it->second;
  }
  // Waits up to timeoutMs for input on the connection or a wake.
  void Poll(int timeoutMs);
  // Once the connection is lost: reads nothing more from it and says so,
  // once; the loop asks after each pump and wait.
  bool Lost() override;
  // A black back buffer of the size whose pixels lie in memory shared with
  // the server, seen by it through image and info; null where the server
  // cannot share memory with the program (over a network) or the screen's
  // pixels are not the buffer's (a 24-bit TrueColor screen with 32 bits a
  // pixel, in this machine's byte order).
  cairo_surface_t* SharedBuffer(int width, int height, XShmSegmentInfo& info, XImage*& image);
  // The context of putting shared pixels; null while they cannot be.
  GC put_gc_ = nullptr;

  Display* display_;
  int screen_;
  Window root_;
  Visual* visual_;
  int depth_;
  bool has_shape_ = false;
  Atom wm_protocols_, wm_delete_, net_wm_name_, utf8_string_, net_frame_extents_, net_active_window_,
      net_wm_pid_;
  // This machine's name, as the windows carry it.
  std::string host_name_;
  // The unmapped window that leads the program's windows as one group, so
  // that a window manager treats them as one program's (a new box may take
  // the focus from its program's other window).
  Window leader_ = 0;
  // The time of the newest key press or click, the user's last action.
  Time user_time_ = CurrentTime;
  std::unordered_map<Window, TX11Host*> hosts_;
  std::unordered_map<Window, std::function<void(XEvent&)>> handlers_;

 private:
  int wake_fd_;
  bool told_lost_ = false;
  // Whether the server has attached shared memory yet: it is asked, with a
  // round trip, for the first buffer only.
  bool shared_tried_ = false;
  // The pointer shapes made, by their cursor-font shape, so that the wait
  // cursors (hourglass, SQL, starting) share one; and the empty one.
  std::map<unsigned, Cursor> shapes_;
  Cursor none_ = 0;
  // Whether the wait cursor has been made ahead of its first use.
  bool wait_cursor_made_ = false;
  std::vector<TX11Host*> grabbers_;
};

// ---- the window of one form ----

TX11Host::TX11Host(TX11Backend& backend, TWindowClient& client)
    : client_(client), kind_(client.WindowKind()), backend_(backend) {
  Display* d = backend_.display_;
  XSetWindowAttributes a{};
  // No background: the server leaves exposed areas alone and the back
  // buffer fills them, without a flash of another colour.
  a.background_pixmap = None;
  a.bit_gravity = NorthWestGravity;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                 PointerMotionMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
  // Popups and tooltips are placed by the program, without a frame.
  a.override_redirect = kind_ != TWindowKind::kNormal;
  a.save_under = kind_ != TWindowKind::kNormal;
  TRect bounds = client.WindowBounds();
  window_ = XCreateWindow(d, backend_.root_, bounds.Left, bounds.Top, 1, 1, 0, backend_.depth_, InputOutput,
                          backend_.visual_,
                          CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect | CWSaveUnder, &a);
  if (kind_ == TWindowKind::kTooltip && backend_.has_shape_) {
    // An empty input shape: the pointer and its clicks pass through a hint.
    XShapeCombineRectangles(d, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
  XSetWMProtocols(d, window_, &backend_.wm_delete_, 1);
  XWMHints hints{};
  hints.flags = InputHint | StateHint | WindowGroupHint;
  hints.input = True;
  hints.initial_state = NormalState;
  hints.window_group = backend_.leader_;
  XSetWMHints(d, window_, &hints);
  XClassHint cls{const_cast<char*>("qarn"), const_cast<char*>("Qarn")};
  XSetClassHint(d, window_, &cls);
  // Which process on which machine the window is: a desktop's tools tell
  // two programs of the same class apart by it (and may end the one that
  // hangs). The process id means something only with the machine's name.
  if (!backend_.host_name_.empty()) {
    XTextProperty machine{};
    char* name = backend_.host_name_.data();
    if (XStringListToTextProperty(&name, 1, &machine)) {
      XSetWMClientMachine(d, window_, &machine);
      XFree(machine.value);
    }
  }
  const long pid = static_cast<long>(getpid());
  XChangeProperty(d, window_, backend_.net_wm_pid_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  back_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  window_surface_ = cairo_xlib_surface_create(d, window_, backend_.visual_, 1, 1);
  backend_.hosts_[window_] = this;
}

TX11Host::~TX11Host() {
  backend_.hosts_.erase(window_);
  DropShared();
  cairo_surface_destroy(back_);
  // With the server gone the window's surface is left as it is: releasing
  // it waits on the dead connection.
  if (g_lost) return;
  backend_.UngrabFor(this);
  cairo_surface_destroy(window_surface_);
  XDestroyWindow(backend_.display_, window_);
  XFlush(backend_.display_);
}

bool TX11Host::Alive() const { return backend_.HostOf(window_) == this; }

void TX11Host::Resize(int width, int height) {
  if (g_lost) return;
  width = std::max(1, width);
  height = std::max(1, height);
  if (width != width_ || height != height_) {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    cairo_surface_t* shared = backend_.SharedBuffer(width, height, info, image);
    back_ = ResizeBackBuffer(back_, width, height, shared);
    DropShared();
    shm_ = info;
    image_ = image;
    // The image names its segment by address: the host's copy from now on.
    if (image_) image_->obdata = reinterpret_cast<char*>(&shm_);
    width_ = width;
    height_ = height;
    cairo_xlib_surface_set_size(window_surface_, width, height);
    if (frame_) ApplyFrameShape();
  }
  if (!from_server_) {
    XResizeWindow(backend_.display_, window_, width_, height_);
    XFlush(backend_.display_);
  }
}

void TX11Host::Move(int left, int top) {
  if (g_lost) return;
  if (from_server_) return;
  // Static gravity: the position is the client area's, as in the form's
  // coordinates, and the window manager puts its frame around it.
  XSizeHints hints{};
  hints.flags = USPosition | PWinGravity;
  hints.x = left;
  hints.y = top;
  hints.win_gravity = StaticGravity;
  XSetWMNormalHints(backend_.display_, window_, &hints);
  XMoveWindow(backend_.display_, window_, left, top);
  XFlush(backend_.display_);
}

void TX11Host::SetCaption(const AnsiString& caption) {
  if (g_lost) return;
  Display* d = backend_.display_;
  std::string utf8 = qarntext::Cp1252ToUtf8(std::string_view(caption.c_str(), caption.Length()));
  XChangeProperty(d, window_, backend_.net_wm_name_, backend_.utf8_string_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // WM_NAME for old window managers, in Latin-1 (which Windows-1252 is
  // from 0xA0 up).
  std::string latin1(caption.c_str(), caption.Length());
  for (char& c : latin1)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) c = '?';
  XChangeProperty(d, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
  XFlush(d);
}

void TX11Host::SetVisible(bool visible) {
  if (g_lost) return;
  if (visible) {
    XMapRaised(backend_.display_, window_);
  } else {
    backend_.UngrabFor(this);
    XWithdrawWindow(backend_.display_, window_, backend_.screen_);
    mapped_ = false;
  }
  XFlush(backend_.display_);
}

// A grab needs a viewable window, so a popup takes it once it is mapped.
void TX11Host::NowMapped() {
  if (mapped_) return;
  mapped_ = true;
  if (kind_ == TWindowKind::kPopup) backend_.GrabFor(this);
}

void TX11Host::Blit(const TRect& r) {
  TRect c = IntersectRect(r, TRect(0, 0, width_, height_));
  if (c.IsEmpty()) return;
  cairo_surface_flush(back_);
  if (image_ && backend_.put_gc_) {
    // The server reads the part from the buffer itself when it gets to the
    // request. A part painted again meanwhile is shown again after it, so
    // the window ends as the buffer is.
    XShmPutImage(backend_.display_, window_, backend_.put_gc_, image_, c.Left, c.Top, c.Left, c.Top,
                 static_cast<unsigned>(c.Width()), static_cast<unsigned>(c.Height()), False);
    return;
  }
  // cairo converts the pixels to the screen's format, in a copy of its own.
  cairo_t* cr = cairo_create(window_surface_);
  cairo_rectangle(cr, c.Left, c.Top, c.Width(), c.Height());
  cairo_clip(cr);
  cairo_set_source_surface(cr, back_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(window_surface_);
}

void TX11Host::DropShared() {
  if (!image_) return;
  // The server lets go after the requests sent before; the program's own
  // mapping goes with the cairo surface (see SharedBuffer).
  if (!g_lost) XShmDetach(backend_.display_, &shm_);
  image_->data = nullptr;  // not Xlib's to free
  XDestroyImage(image_);
  image_ = nullptr;
  shm_ = XShmSegmentInfo{};
}

void TX11Host::Present(const TRect& dirty) {
  if (g_lost) return;
  // An unmapped window keeps nothing; its first Expose shows the buffer.
  if (!mapped_) return;
  Blit(dirty);
  XFlush(backend_.display_);
}

void TX11Host::SetCursor(TCursor cursor) {
  if (g_lost) return;
  if (cursor == crDefault)
    XUndefineCursor(backend_.display_, window_);
  else
    XDefineCursor(backend_.display_, window_, backend_.CursorFor(cursor));
  XFlush(backend_.display_);
}

void TX11Host::SetOwner(TWindowHost* owner) {
  if (g_lost) return;
  auto* o = dynamic_cast<TX11Host*>(owner);
  if (o)
    XSetTransientForHint(backend_.display_, window_, o->window_);
  else
    XDeleteProperty(backend_.display_, window_, XA_WM_TRANSIENT_FOR);
  XFlush(backend_.display_);
}

void TX11Host::WaitUntilGone(int limitMs) {
  if (g_lost) return;
  Display* d = backend_.display_;
  const Window root = backend_.root_;
  // What stands on the screen for the window: the frame a window manager
  // put it in (the child of the root that holds it), else the window.
  Window top = window_;
  bool framed = false;
  {
    ErrorTrap trap(d);
    for (;;) {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(d, top, &r, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    // Told when the manager takes its frame down.
    framed = top != window_ && !backend_.HostOf(top);
    if (framed) XSelectInput(d, top, StructureNotifyMask);
    trap.Sync();
  }
  // Gone once what stood for it is off the screen: the server has the
  // window (or its frame) unmapped, or no more.
  auto gone = [&] {
    ErrorTrap trap(d);
    XWindowAttributes a{};
    return !XGetWindowAttributes(d, top, &a) || trap.Sync() != 0 || a.map_state != IsViewable;
  };
  auto news = [](Display*, XEvent* e, XPointer arg) -> Bool {
    const auto* self = reinterpret_cast<const std::pair<Window, Window>*>(arg);
    const Window top = self->first, window = self->second;
    return ((e->type == UnmapNotify || e->type == DestroyNotify) && e->xany.window == top) ||
           (e->type == ReparentNotify && e->xreparent.window == window);
  };
  std::pair<Window, Window> watched(top, window_);
  // The bound only guards against a manager that never answers: the wait
  // ends on the server's word.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  XEvent e;
  while (!g_lost && !gone()) {
    while (!g_lost && !XCheckIfEvent(d, &e, news, reinterpret_cast<XPointer>(&watched))) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) break;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
    if (std::chrono::steady_clock::now() >= end) break;
  }
  if (g_lost) return;
  if (framed) {
    ErrorTrap trap(d);
    XSelectInput(d, top, NoEventMask);
  }
  // The server sent the Expose events of what the window uncovered when it
  // took it off the screen, before the reply to this round trip: this
  // program's windows beneath show their own pixels again before the
  // caller goes on (a capture of the screen next would find the window's
  // last pixels there otherwise, the windows having no background).
  XSync(d, False);
  auto exposed = [](Display*, XEvent* e, XPointer arg) -> Bool {
    return e->type == Expose && reinterpret_cast<TX11Backend*>(arg)->HostOf(e->xany.window) != nullptr;
  };
  while (!g_lost && XCheckIfEvent(d, &e, exposed, reinterpret_cast<XPointer>(&backend_)))
    if (TX11Host* host = backend_.HostOf(e.xany.window)) host->Handle(e);
  if (!g_lost) XSync(d, False);
}

void TX11Host::TakeFocus() {
  if (g_lost || kind_ != TWindowKind::kNormal) return;
  // The request of an application (source 1) at the user's last action:
  // the manager weighs it against what the user did since.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window_;
  e.xclient.message_type = backend_.net_active_window_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;
  e.xclient.data.l[1] = static_cast<long>(backend_.user_time_);
  XSendEvent(backend_.display_, backend_.root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(backend_.display_);
}

bool TX11Host::ApplyFrameShape() {
  if (!backend_.has_shape_ || g_lost) return false;
  Display* d = backend_.display_;
  int f = frame_;
  if (f <= 0 || 2 * f >= width_ || 2 * f >= height_) {
    // No frame, or one that covers everything: the plain rectangle.
    XShapeCombineMask(d, window_, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(d, window_, ShapeInput, 0, 0, None, ShapeSet);
  } else {
    XRectangle ring[4] = {
        {0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(f)},
        {0, static_cast<short>(height_ - f), static_cast<unsigned short>(width_),
         static_cast<unsigned short>(f)},
        {0, static_cast<short>(f), static_cast<unsigned short>(f),
         static_cast<unsigned short>(height_ - 2 * f)},
        {static_cast<short>(width_ - f), static_cast<short>(f), static_cast<unsigned short>(f),
         static_cast<unsigned short>(height_ - 2 * f)},
    };
    XShapeCombineRectangles(d, window_, ShapeBounding, 0, 0, ring, 4, ShapeSet, Unsorted);
    XShapeCombineRectangles(d, window_, ShapeInput, 0, 0, ring, 4, ShapeSet, Unsorted);
  }
  XFlush(d);
  return true;
}

void TX11Host::ServerConfigured(XConfigureEvent& e) {
  // Only the newest size and place count; a resize drag sends many.
  XEvent later;
  while (XCheckTypedWindowEvent(backend_.display_, window_, ConfigureNotify, &later)) e = later.xconfigure;
  // The event's x, y are relative to the window manager's frame once the
  // window is reparented; the root position is what the form keeps.
  int x = e.x, y = e.y;
  Window child;
  XTranslateCoordinates(backend_.display_, window_, backend_.root_, 0, 0, &x, &y, &child);
  TRect bounds(x, y, x + e.width, y + e.height);
  if (bounds == client_.WindowBounds()) return;
  from_server_ = true;
  client_.WindowMoved(bounds);
  if (Alive()) from_server_ = false;
}

void TX11Host::Handle(XEvent& e) {
  Display* d = backend_.display_;
  switch (e.type) {
    case Expose:
      NowMapped();
      Blit(TRect(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height));
      if (e.xexpose.count == 0) XFlush(d);
      break;
    case MapNotify: NowMapped(); break;
    case UnmapNotify:
      mapped_ = false;
      backend_.UngrabFor(this);
      break;
    case ConfigureNotify: ServerConfigured(e.xconfigure); break;
    case ButtonPress: {
      const XButtonEvent& b = e.xbutton;
      backend_.user_time_ = b.time;
      TMouseButton button;
      if (ButtonOf(b.button, button))
        client_.InputMouseDown(button, ShiftOf(b.state) - TShiftState{ssLeft, ssMiddle, ssRight}, b.x, b.y);
      else if (b.button == Button4 || b.button == Button5)
        client_.InputMouseWheel(ShiftOf(b.state), b.button == Button4 ? 120 : -120, b.x, b.y);
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = e.xbutton;
      TMouseButton button;
      if (!ButtonOf(b.button, button)) break;
      // The released button is up by now, as the platform reports it.
      TShiftState shift = ShiftOf(b.state);
      shift >> (button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle);
      client_.InputMouseUp(button, shift, b.x, b.y);
      break;
    }
    case MotionNotify: {
      // Only the newest of a run of moves matters; moves behind a button
      // event stay, so the order of input is kept.
      XEvent next;
      while (XEventsQueued(d, QueuedAlready) > 0) {
        XPeekEvent(d, &next);
        if (next.type != MotionNotify || next.xmotion.window != window_) break;
        XNextEvent(d, &e);
      }
      client_.InputMouseMove(ShiftOf(e.xmotion.state), e.xmotion.x, e.xmotion.y);
      break;
    }
    case KeyPress: {
      backend_.user_time_ = e.xkey.time;
      TShiftState shift = ShiftOf(e.xkey.state) - TShiftState{ssLeft, ssMiddle, ssRight};
      Word vk = VirtualKey(e.xkey);
      char c = KeyChar(e.xkey);
      if (vk) client_.InputKeyDown(vk, shift);
      if (c && Alive()) client_.InputChar(c);
      break;
    }
    case KeyRelease: {
      Word vk = VirtualKey(e.xkey);
      if (vk) client_.InputKeyUp(vk, ShiftOf(e.xkey.state) - TShiftState{ssLeft, ssMiddle, ssRight});
      break;
    }
    case LeaveNotify:
      // Leaving for a child window or because of a grab is no leaving.
      if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior) client_.InputMouseLeave();
      break;
    case FocusIn:
      // Focus that merely follows the pointer (no window manager, focus on
      // the pointer's root) does not activate; Show on a shown form only
      // makes it the active form.
      if (e.xfocus.mode != NotifyGrab && e.xfocus.detail != NotifyPointer &&
          e.xfocus.detail != NotifyPointerRoot && e.xfocus.detail != NotifyDetailNone)
        client_.WindowFocused();
      break;
    case FocusOut:
      // The focus went to a window that is not this one nor inside it (the
      // window manager gave it to another window, of this program or not):
      // the window is no longer the active one, so coming back activates it
      // again. A grab (a menu, a drag) takes nothing away.
      if (e.xfocus.mode == NotifyNormal &&
          (e.xfocus.detail == NotifyNonlinear || e.xfocus.detail == NotifyNonlinearVirtual))
        client_.WindowUnfocused();
      break;
    case ClientMessage:
      if (e.xclient.message_type == backend_.wm_protocols_ &&
          static_cast<Atom>(e.xclient.data.l[0]) == backend_.wm_delete_)
        client_.WindowCloseRequested();
      break;
    default: break;
  }
}

// ---- the backend ----

TX11Backend::TX11Backend(Display* display, int wakeFd) : display_(display), wake_fd_(wakeFd) {
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  visual_ = DefaultVisual(display_, screen_);
  depth_ = DefaultDepth(display_, screen_);
  if (XShmQueryExtension(display_) && depth_ == 24 && visual_->c_class == TrueColor &&
      visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF &&
      ImageByteOrder(display_) == kHostByteOrder)
    put_gc_ = XCreateGC(display_, root_, 0, nullptr);
  int eventBase, errorBase;
  has_shape_ = XShapeQueryExtension(display_, &eventBase, &errorBase);
  wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
  net_frame_extents_ = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) host_name_ = host;
  leader_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
  // Held keys repeat as presses only, as on the platform, not as
  // release-press pairs.
  XkbSetDetectableAutoRepeat(display_, True, nullptr);
  g_backend = this;
}

TX11Backend::~TX11Backend() {
  g_backend = nullptr;
  for (auto& [shape, cursor] : shapes_) XFreeCursor(display_, cursor);
  if (none_) XFreeCursor(display_, none_);
  if (put_gc_) XFreeGC(display_, put_gc_);
  XCloseDisplay(display_);
  close(wake_fd_);
}

Cursor TX11Backend::CursorFor(TCursor cursor) {
  if (cursor == crNone) {
    if (!none_) {
      // An empty 1x1 bitmap hides the pointer.
      static const char kEmpty[1] = {0};
      Pixmap p = XCreateBitmapFromData(display_, root_, kEmpty, 1, 1);
      XColor black{};
      none_ = XCreatePixmapCursor(display_, p, p, &black, &black, 0, 0);
      XFreePixmap(display_, p);
    }
    return none_;
  }
  unsigned shape = XC_left_ptr;
  for (const CursorMapping& m : kCursors)
    if (m.cursor == cursor) shape = m.shape;
  Cursor& made = shapes_[shape];
  // The cursor theme's picture is read from its file here (the first one
  // also loads the library that reads themes).
  if (!made) made = XCreateFontCursor(display_, shape);
  return made;
}

cairo_surface_t* TX11Backend::SharedBuffer(int width, int height, XShmSegmentInfo& info, XImage*& image) {
  if (!put_gc_ || g_lost) return nullptr;
  image = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &info, width, height);
  if (!image) return nullptr;
  const int stride = image->bytes_per_line;
  auto give_up = [&](bool attached) {
    if (attached) XShmDetach(display_, &info);
    if (info.shmaddr && info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    info = XShmSegmentInfo{};
    return nullptr;
  };
  auto share_none = [&] {
    XFreeGC(display_, put_gc_);
    put_gc_ = nullptr;
    return give_up(false);
  };
  if (image->bits_per_pixel != 32 || stride != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width))
    return share_none();
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(stride) * height, IPC_CREAT | 0600);
  if (info.shmid < 0) return give_up(false);
  info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  // Marked for removal at once: the segment goes when the program and the
  // server have both let it go, and with the program if it ends.
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (info.shmaddr == reinterpret_cast<char*>(-1)) return give_up(false);
  image->data = info.shmaddr;
  info.readOnly = True;
  if (!shared_tried_) {
    // A server elsewhere cannot attach the program's memory; the first
    // buffer asks, and the later ones trust the answer.
    shared_tried_ = true;
    ErrorTrap trap(display_);
    XShmAttach(display_, &info);
    if (trap.Sync()) return share_none();
  } else {
    XShmAttach(display_, &info);
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(info.shmaddr), CAIRO_FORMAT_RGB24, width, height, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return give_up(true);
  }
  // The program's mapping lasts as long as the surface, which someone may
  // still hold when the window has a new buffer.
  static cairo_user_data_key_t key;
  cairo_surface_set_user_data(surface, &key, info.shmaddr, [](void* address) { shmdt(address); });
  return surface;
}

void TX11Backend::GrabFor(TX11Host* host) {
  if (g_lost) return;
  grabbers_.erase(std::remove(grabbers_.begin(), grabbers_.end(), host), grabbers_.end());
  grabbers_.push_back(host);
  // Owner events: the program's own windows keep getting their events;
  // only what happens elsewhere comes to the popup.
  XGrabPointer(display_, host->window_, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(display_, host->window_, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(display_);
}

void TX11Backend::UngrabFor(TX11Host* host) {
  if (g_lost) return;
  auto it = std::find(grabbers_.begin(), grabbers_.end(), host);
  if (it == grabbers_.end()) return;
  grabbers_.erase(it);
  if (!grabbers_.empty()) {
    TX11Host* next = grabbers_.back();
    grabbers_.pop_back();
    GrabFor(next);
    return;
  }
  XUngrabPointer(display_, CurrentTime);
  XUngrabKeyboard(display_, CurrentTime);
  XFlush(display_);
}

bool TX11Backend::Lost() {
  if (!g_lost) return false;
  if (!told_lost_) {
    told_lost_ = true;
    // In the program's language, as its other failures on the terminal.
    TellTerminal(program_invocation_short_name,
                 std::string("the connection to the display ") + DisplayString(display_) + " is lost");
  }
  return true;
}

bool TX11Backend::Pump() {
  if (Lost()) return false;
  // The events queued now; what arrives meanwhile waits for the next round,
  // so a stream of input cannot keep the loop from its timers.
  int count = XPending(display_);
  int delivered = 0;
  for (int i = 0; i < count && !Lost() && XEventsQueued(display_, QueuedAlready) > 0; ++i, ++delivered) {
    XEvent e;
    XNextEvent(display_, &e);
    if (TX11Host* host = HostOf(e.xany.window)) {
      host->Handle(e);
    } else {
      auto it = handlers_.find(e.xany.window);
      if (it != handlers_.end()) {
        // A copy: the handler may remove itself.
        std::function<void(XEvent&)> handler = it->second;
        handler(e);
      }
    }
  }
  if (!Lost()) XFlush(display_);
  return delivered > 0;
}

void TX11Backend::Poll(int timeoutMs) {
  bool lost = Lost();
  if (!lost) {
    XFlush(display_);
    // Events already read into Xlib's queue would not wake poll.
    if (!Lost() && XEventsQueued(display_, QueuedAfterReading) > 0) return;
    lost = Lost();
  }
  // A lost connection is always readable: only the wake is waited for then.
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}};
  if (poll(fds, lost ? 1 : 2, timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
    uint64_t count;
    while (read(wake_fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
    }
  }
}

void TX11Backend::Wait(int timeoutMs) {
  if (!wait_cursor_made_ && timeoutMs != 0 && !Lost() && XEventsQueued(display_, QueuedAfterReading) == 0) {
    // The program's first idle moment makes the wait cursor, whose theme
    // picture takes milliseconds to read: the first long action shows it
    // at once and does not pay for it.
    wait_cursor_made_ = true;
    CursorFor(crHourGlass);
  }
  Poll(timeoutMs);
  Pump();
}

void TX11Backend::Wake() {
  uint64_t one = 1;
  // A full counter already means "wake up"; nothing more to do then.
  ssize_t ignored = write(wake_fd_, &one, sizeof one);
  (void)ignored;
}

Bool IsMapChange(Display*, XEvent* e, XPointer window) {
  return (e->type == MapNotify || e->type == UnmapNotify) &&
         e->xany.window == *reinterpret_cast<Window*>(window);
}

TX11Host* X11Host(const TWindowHost* host) {
  if (!g_backend) return nullptr;
  return dynamic_cast<TX11Host*>(const_cast<TWindowHost*>(host));
}

}  // namespace

std::unique_ptr<TBackend> OpenBackend() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* display = XOpenDisplay(name);
  if (!display) return nullptr;
  int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIOError);
  XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
  return std::make_unique<TX11Backend>(display, wake);
}

_XDisplay* Connection() { return g_backend && !g_lost ? g_backend->display_ : nullptr; }

void WatchConnection(_XDisplay* display) { XSetIOErrorExitHandler(display, OnConnectionLost, nullptr); }

bool ConnectionLost() { return g_lost; }

void SetEventHandler(Window window, std::function<void(XEvent&)> handler) {
  if (!g_backend) return;
  if (handler)
    g_backend->handlers_[window] = std::move(handler);
  else
    g_backend->handlers_.erase(window);
}

bool WaitForEvent(Display* display, const std::function<bool(const XEvent&)>& match, XEvent& out,
                  int limitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  auto predicate = [](Display*, XEvent* e, XPointer arg) -> Bool {
    return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*e);
  };
  for (;;) {
    if (XCheckIfEvent(display, &out, predicate,
                      reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&match))))
      return true;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    XFlush(display);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
    XEventsQueued(display, QueuedAfterReading);
  }
}

unsigned long WindowOf(const TWindowHost* host) {
  TX11Host* h = X11Host(host);
  return h ? h->window_ : 0;
}

TRect InnerRect(const TWindowHost* host, const TRect& bounds) {
  TX11Host* h = X11Host(host);
  if (!h) return bounds;
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(g_backend->display_, h->window_, g_backend->root_, 0, 0, &x, &y, &child);
  return TRect(x, y, x + bounds.Width(), y + bounds.Height());
}

TRect OuterRect(const TWindowHost* host, const TRect& bounds) {
  TX11Host* h = X11Host(host);
  if (!h) return bounds;
  Display* d = g_backend->display_;
  TRect r = InnerRect(host, bounds);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, h->window_, g_backend->net_frame_extents_, 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 4) {
      // Left, right, top, bottom; format-32 data is an array of longs.
      const long* e = reinterpret_cast<const long*>(data);
      r = TRect(r.Left - static_cast<int>(e[0]), r.Top - static_cast<int>(e[2]),
                r.Right + static_cast<int>(e[1]), r.Bottom + static_cast<int>(e[3]));
    }
    XFree(data);
  }
  return r;
}

bool SetFrameShape(TWindowHost* host, int frameWidth) {
  TX11Host* h = X11Host(host);
  if (!h) return false;
  h->frame_ = std::max(0, frameWidth);
  return h->ApplyFrameShape();
}

bool WaitMapped(TWindowHost* host, int limitMs) {
  TX11Host* h = X11Host(host);
  if (!h) return false;
  Display* d = g_backend->display_;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    // Map and unmap notices of this window, taken in their order, so that a
    // hide still queued is not overtaken by a later show.
    XEvent e;
    while (XCheckIfEvent(d, &e, IsMapChange, reinterpret_cast<XPointer>(&h->window_))) {
      if (e.type == MapNotify)
        h->NowMapped();
      else
        h->mapped_ = false;
    }
    if (h->mapped_) return true;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
    XEventsQueued(d, QueuedAfterReading);
  }
}

}  // namespace vcl::x11
