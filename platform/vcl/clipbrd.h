// The clipboard, as text. One clipboard per process, reached through
// Clipboard(). On X11 it is the CLIPBOARD selection: the program owns it
// while it holds what it copied and serves that text to any other client
// that pastes (UTF-8 or Latin-1), and it asks the owner when it pastes
// what another client copied. Without a display the clipboard lives in the
// process.
//
// The text is the library's Windows-1252; it becomes UTF-8 only on its way
// to and from other X clients. Line breaks travel as they are.
//
// GUI thread only: on X11, other clients are served while the event loop
// runs.
#pragma once

#include "platform/vcl/system.h"

namespace vcl {

// The one clipboard format of the system: plain text.
constexpr Word CF_TEXT = 1;

class EClipboardException : public Exception {
  using Exception::Exception;
};

// Where the clipboard's text is kept: in the process, or the X selection.
class TClipboardStore {
 public:
  virtual ~TClipboardStore() = default;
  // Whether some text is offered, by this program or another one.
  virtual bool HasText() = 0;
  // The text offered; empty when there is none.
  virtual AnsiString Text() = 0;
  // Offers text to every program. Throws EClipboardException when the
  // clipboard cannot be taken.
  virtual void SetText(const AnsiString& text) = 0;
  // Offers nothing any more (what another program offers stays).
  virtual void Clear() = 0;
};

class TClipboard {
 public:
  explicit TClipboard(TClipboardStore* store) : store_(store) {}

  // The clipboard's text; empty when it holds none.
  AnsiString AsText() { return store_->Text(); }
  // Replaces what the clipboard holds with text, up to its first NUL (the
  // clipboard's text is a C string). Throws EClipboardException when the
  // clipboard cannot be taken.
  void SetAsText(const AnsiString& text);
  // Whether the clipboard holds data of the format (only CF_TEXT exists).
  bool HasFormat(Word format) { return format == CF_TEXT && store_->HasText(); }
  void Clear() { store_->Clear(); }
  // Copies the text up to its first NUL, cut to bufSize - 1 bytes, into
  // buffer with a final NUL; returns the bytes copied.
  int GetTextBuf(char* buffer, int bufSize);
  // Sets the text from a NUL-terminated buffer (null: empty).
  void SetTextBuf(const char* buffer) { SetAsText(AnsiString(buffer)); }

 private:
  TClipboardStore* store_;
};

// The process's clipboard, created at the first call: on the X selection
// when the layer runs on X11, in the process otherwise.
TClipboard* Clipboard();

}  // namespace vcl
