// The clipboard on X11: the CLIPBOARD selection owned and served by the program, or converted from its owner.
#include "platform/vcl/x11_clipboard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/vcl/x11_backend.h"
// Xlib last: its macros (None, Bool, ...) clash with the layer's names.
#include "platform/vcl/x11_internal.h"
#include <X11/Xatom.h>

namespace vcl::x11 {

namespace {

// A paste larger than this is refused rather than held in memory.
constexpr size_t kMaxPaste = size_t{64} << 20;
// How long another client may take to answer each step of a paste.
constexpr int kAnswerMs = 3000;

// Windows-1252 to Latin-1 (the STRING target): the two agree from 0xA0 up;
// the printable characters Windows-1252 puts at 0x80..0x9F do not exist in
// Latin-1.
std::string ToLatin1(const AnsiString& text) {
  std::string out(text.c_str(), text.Length());
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) c = '?';
  return out;
}

AnsiString FromLatin1(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) c = '?';
  return AnsiString(std::move(out));
}

// What a property held: its type, and its items as bytes (format 8) or as
// numbers (format 32).
struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
  std::vector<long> numbers;
};

// Reads and deletes a property; false when it is larger than the paste
// limit or cannot be read. A missing property gives type None.
bool TakeProperty(Display* d, Window w, Atom property, Property& out) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Deleted by the read itself when it fits: a delete of our own sent later
  // could remove the next piece of a text in pieces, which the owner puts
  // there as soon as it sees the deletion.
  int status = XGetWindowProperty(d, w, property, 0, static_cast<long>(kMaxPaste / 4), True, AnyPropertyType,
                                  &type, &format, &count, &after, &data);
  if (status != Success) return false;
  bool ok = after == 0;
  if (!ok) XDeleteProperty(d, w, property);
  if (ok && type != None) {
    out.type = type;
    out.format = format;
    if (format == 8) {
      out.bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 32) {
      // Xlib hands format-32 items as longs, whatever their wire size.
      const long* items = reinterpret_cast<const long*>(data);
      out.numbers.assign(items, items + count);
    }
  }
  if (data) XFree(data);
  return ok;
}

class TX11Clipboard : public TClipboardStore {
 public:
  explicit TX11Clipboard(Display* d);
  ~TX11Clipboard() override;

  bool HasText() override;
  AnsiString Text() override;
  void SetText(const AnsiString& text) override;
  void Clear() override;

 private:
  // One transfer in pieces (INCR) to a client that asked for a large text.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    size_t sent = 0;
  };

  void Handle(XEvent& e);
  void Serve(const XSelectionRequestEvent& r);
  // Writes data of type into the requestor's property, in pieces when it
  // is large.
  void Send(Window requestor, Atom property, Atom type, const std::string& data);
  void Continue(XEvent& e);
  // Whether the server names our window as the owner now.
  bool Owned();
  void Own(bool withText);
  // A timestamp of the server, taken from a property change of our window.
  Time ServerTime();
  // Asks the owner for the selection as target; false when it refuses,
  // does not answer, or sends more than the paste limit.
  bool Convert(Atom target, Property& out);

  Display* d_;
  Window window_;
  Atom clipboard_, targets_, timestamp_, utf8_, text_target_, incr_, property_, clock_;
  bool has_text_ = false;
  Time owned_since_ = CurrentTime;
  AnsiString text_;
  std::string utf8_text_;
  size_t chunk_;
  std::vector<Transfer> transfers_;
};

TX11Clipboard::TX11Clipboard(Display* d) : d_(d) {
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &a);
  clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
  targets_ = XInternAtom(d_, "TARGETS", False);
  timestamp_ = XInternAtom(d_, "TIMESTAMP", False);
  utf8_ = XInternAtom(d_, "UTF8_STRING", False);
  text_target_ = XInternAtom(d_, "TEXT", False);
  incr_ = XInternAtom(d_, "INCR", False);
  property_ = XInternAtom(d_, "QARN_CLIPBOARD", False);
  clock_ = XInternAtom(d_, "QARN_CLOCK", False);
  // Texts that do not fit in one request (its size is counted in 4-byte
  // units, less room for the request's header) go in pieces of at most
  // 256 KiB, which keeps each round short for the other client.
  long maxRequest = XExtendedMaxRequestSize(d_);
  if (maxRequest == 0) maxRequest = XMaxRequestSize(d_);
  chunk_ = std::min<size_t>(static_cast<size_t>(maxRequest) * 4 - 64, 256 * 1024);
  SetEventHandler(window_, [this](XEvent& e) { Handle(e); });
}

TX11Clipboard::~TX11Clipboard() {
  for (const Transfer& t : transfers_) SetEventHandler(t.requestor, nullptr);
  SetEventHandler(window_, nullptr);
  if (ConnectionLost()) return;
  XDestroyWindow(d_, window_);
  XFlush(d_);
}

Time TX11Clipboard::ServerTime() {
  XChangeProperty(d_, window_, clock_, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  Window w = window_;
  Atom p = clock_;
  if (WaitForEvent(
          d_,
          [w, p](const XEvent& x) {
            return x.type == PropertyNotify && x.xproperty.window == w && x.xproperty.atom == p;
          },
          e, kAnswerMs))
    return e.xproperty.time;
  return CurrentTime;
}

bool TX11Clipboard::Owned() { return XGetSelectionOwner(d_, clipboard_) == window_; }

void TX11Clipboard::Own(bool withText) {
  Time t = ServerTime();
  XSetSelectionOwner(d_, clipboard_, window_, t);
  if (!Owned()) throw EClipboardException("Cannot open clipboard");
  owned_since_ = t;
  has_text_ = withText;
}

void TX11Clipboard::SetText(const AnsiString& text) {
  Own(/*withText=*/true);
  text_ = text;
  utf8_text_ = qarntext::Cp1252ToUtf8(std::string_view(text.c_str(), text.Length()));
}

void TX11Clipboard::Clear() {
  // Empties the clipboard for every client, as the platform's does: owned,
  // with nothing offered.
  Own(/*withText=*/false);
  text_ = AnsiString();
  utf8_text_.clear();
}

bool TX11Clipboard::Convert(Atom target, Property& out) {
  XDeleteProperty(d_, window_, property_);
  XConvertSelection(d_, clipboard_, target, property_, window_, CurrentTime);
  XEvent e;
  Window w = window_;
  Atom selection = clipboard_;
  auto answer = [w, selection, target](const XEvent& x) {
    return x.type == SelectionNotify && x.xselection.requestor == w && x.xselection.selection == selection &&
           x.xselection.target == target;
  };
  if (!WaitForEvent(d_, answer, e, kAnswerMs) || e.xselection.property == None) return false;
  // Notices of the value just set are queued: they must not pass for the
  // pieces of a text in pieces. No piece can come before the value is
  // deleted below.
  XPropertyEvent set{};
  set.window = window_;
  set.atom = e.xselection.property;
  XEvent notice;
  while (XCheckIfEvent(
      d_, &notice,
      [](Display*, XEvent* x, XPointer arg) -> Bool {
        auto* want = reinterpret_cast<const XPropertyEvent*>(arg);
        return x->type == PropertyNotify && x->xproperty.window == want->window &&
               x->xproperty.atom == want->atom;
      },
      reinterpret_cast<XPointer>(&set))) {
  }
  if (!TakeProperty(d_, window_, e.xselection.property, out) || out.type == None) return false;
  if (out.type != incr_) return true;

  // In pieces: each new value of the property is the next piece, an empty
  // one ends the text. Deleting the INCR property above asked for the first.
  Atom p = e.xselection.property;
  auto piece = [w, p](const XEvent& x) {
    return x.type == PropertyNotify && x.xproperty.window == w && x.xproperty.atom == p &&
           x.xproperty.state == PropertyNewValue;
  };
  std::string all;
  for (;;) {
    Property part;
    if (!WaitForEvent(d_, piece, e, kAnswerMs) || !TakeProperty(d_, window_, p, part)) return false;
    if (part.type == None) return false;
    if (part.bytes.empty()) break;
    if (all.size() + part.bytes.size() > kMaxPaste) return false;
    all += part.bytes;
    out.type = part.type;
    out.format = part.format;
  }
  out.bytes = std::move(all);
  return true;
}

bool TX11Clipboard::HasText() {
  if (Owned()) return has_text_;
  if (XGetSelectionOwner(d_, clipboard_) == None) return false;
  Property targets;
  if (Convert(targets_, targets) && targets.format == 32) {
    for (long a : targets.numbers)
      if (static_cast<Atom>(a) == utf8_ || static_cast<Atom>(a) == XA_STRING ||
          static_cast<Atom>(a) == text_target_)
        return true;
    return false;
  }
  // An owner that lists no targets may still give text.
  Property text;
  return Convert(utf8_, text) && text.format == 8;
}

AnsiString TX11Clipboard::Text() {
  if (Owned()) return text_;
  if (XGetSelectionOwner(d_, clipboard_) == None) return AnsiString();
  Property p;
  if (Convert(utf8_, p) && p.format == 8) return AnsiString(qarntext::Utf8ToCp1252(p.bytes));
  if (Convert(XA_STRING, p) && p.format == 8) return FromLatin1(p.bytes);
  return AnsiString();
}

void TX11Clipboard::Handle(XEvent& e) {
  switch (e.type) {
    case SelectionRequest: Serve(e.xselectionrequest); break;
    case SelectionClear:
      // A notice that is older than our latest ownership is stale: the
      // server's answer decides.
      if (e.xselectionclear.selection == clipboard_ && !Owned()) {
        has_text_ = false;
        text_ = AnsiString();
        utf8_text_.clear();
      }
      break;
    default: break;
  }
}

void TX11Clipboard::Serve(const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d_;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  // Old clients name no property: the target's name serves.
  Atom property = r.property == None ? r.target : r.property;
  // A request older than the ownership was meant for the previous owner.
  bool current = r.time == CurrentTime || r.time >= owned_since_;
  ErrorTrap trap(d_);  // the requestor may be gone already
  if (r.selection == clipboard_ && current) {
    if (r.target == targets_) {
      std::vector<long> offered{static_cast<long>(targets_), static_cast<long>(timestamp_)};
      if (has_text_)
        for (Atom a : {utf8_, text_target_, static_cast<Atom>(XA_STRING)})
          offered.push_back(static_cast<long>(a));
      XChangeProperty(d_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()),
                      static_cast<int>(offered.size()));
      reply.property = property;
    } else if (r.target == timestamp_) {
      long t = static_cast<long>(owned_since_);
      XChangeProperty(d_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      reply.property = property;
    } else if (has_text_ && (r.target == utf8_ || r.target == text_target_)) {
      Send(r.requestor, property, utf8_, utf8_text_);
      reply.property = property;
    } else if (has_text_ && r.target == XA_STRING) {
      Send(r.requestor, property, XA_STRING, ToLatin1(text_));
      reply.property = property;
    }
  }
  XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  trap.Sync();
}

void TX11Clipboard::Send(Window requestor, Atom property, Atom type, const std::string& data) {
  if (data.size() <= chunk_) {
    XChangeProperty(d_, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    return;
  }
  // In pieces: each time the requestor deletes the property, the next piece
  // goes in; an empty piece ends the text.
  XSelectInput(d_, requestor, PropertyChangeMask);
  long size = static_cast<long>(data.size());
  XChangeProperty(d_, requestor, property, incr_, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  transfers_.push_back(Transfer{requestor, property, type, data});
  SetEventHandler(requestor, [this](XEvent& e) { Continue(e); });
}

void TX11Clipboard::Continue(XEvent& e) {
  if (e.type != PropertyNotify || e.xproperty.state != PropertyDelete) return;
  auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == e.xproperty.window && t.property == e.xproperty.atom;
  });
  if (it == transfers_.end()) return;
  ErrorTrap trap(d_);
  size_t n = std::min(chunk_, it->data.size() - it->sent);
  XChangeProperty(d_, it->requestor, it->property, it->type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(it->data.data() + it->sent), static_cast<int>(n));
  it->sent += n;
  // The empty piece has gone, or the requestor went away: the transfer ends.
  if (n == 0 || trap.Sync() != 0) {
    Window requestor = it->requestor;
    transfers_.erase(it);
    if (std::none_of(transfers_.begin(), transfers_.end(),
                     [&](const Transfer& t) { return t.requestor == requestor; })) {
      XSelectInput(d_, requestor, NoEventMask);
      SetEventHandler(requestor, nullptr);
    }
  }
}

}  // namespace

std::unique_ptr<TClipboardStore> NewClipboardStore() {
  Display* d = Connection();
  if (!d) return nullptr;
  return std::make_unique<TX11Clipboard>(d);
}

}  // namespace vcl::x11
