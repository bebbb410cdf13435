// The clipboard as text, held in the process. A stand-in for the shared
// clipboard of the window system, with the same calls, until that lands.
//
// GUI thread only.
#pragma once

#include "platform/vcl/system.h"

namespace vcl {

class TClipboard {
 public:
  AnsiString AsText() const { return text_; }
  void SetAsText(const AnsiString& text) { text_ = text; }

 private:
  AnsiString text_;
};

// The one clipboard of the program.
inline TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace vcl
