// The clipboard: the text calls, the store inside the process, and the choice of the store.
#include "platform/vcl/clipbrd.h"

#include <cstring>
#include <memory>

#include "platform/vcl/backend.h"
#include "platform/vcl/x11_clipboard.h"

namespace vcl {

namespace {

// The clipboard of a process without a display.
class TProcessClipboard : public TClipboardStore {
 public:
  bool HasText() override { return has_text_; }
  AnsiString Text() override { return text_; }
  void SetText(const AnsiString& text) override {
    text_ = text;
    has_text_ = true;
  }
  void Clear() override {
    text_ = AnsiString();
    has_text_ = false;
  }

 private:
  AnsiString text_;
  bool has_text_ = false;
};

}  // namespace

void TClipboard::SetAsText(const AnsiString& text) {
  store_->SetText(AnsiString(text.c_str(), static_cast<int>(std::strlen(text.c_str()))));
}

int TClipboard::GetTextBuf(char* buffer, int bufSize) {
  if (!buffer || bufSize <= 0) return 0;
  AnsiString text = AsText();
  int n = static_cast<int>(std::strlen(text.c_str()));
  if (n > bufSize - 1) n = bufSize - 1;
  std::memcpy(buffer, text.c_str(), n);
  buffer[n] = '\0';
  return n;
}

TClipboard* Clipboard() {
  // Never destroyed: other clients may still be served at exit.
  static TClipboard* clipboard = [] {
    Backend();
    TClipboardStore* store = x11::NewClipboardStore().release();
    if (!store) store = new TProcessClipboard;
    return new TClipboard(store);
  }();
  return clipboard;
}

}  // namespace vcl
