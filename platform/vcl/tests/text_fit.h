// Texts cut by their controls, for the tests that walk every window a
// program shows: a label, button or panel whose caption, measured in the
// control's own font, is wider or taller than the room the control gives
// it, or a control that lies partly outside its parent (whose edge cuts
// it). Each finding names the control, its text and the sizes.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/hotkey.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl.h"

namespace vcl::test {

class TextFit {
 public:
  // Walks root's visible controls.
  static std::vector<std::string> CutTexts(TWinControl& root) {
    TextFit fit;
    fit.Walk(root);
    return fit.found_;
  }

 private:
  void Walk(TWinControl& parent) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
      TControl* c = parent.Controls(i);
      if (!c->Visible()) continue;
      Check(parent, *c);
      if (auto* w = dynamic_cast<TWinControl*>(c)) Walk(*w);
    }
  }

  void Check(TWinControl& parent, TControl& c) {
    const bool captioned = dynamic_cast<TCustomLabel*>(&c) || dynamic_cast<TButton*>(&c) ||
                           (dynamic_cast<TCustomPanel*>(&c) && !c.Caption().IsEmpty());
    if (!captioned) return;
    if (c.Left() < 0 || c.Top() < 0 || c.Left() + c.Width() > parent.ClientWidth() ||
        c.Top() + c.Height() > parent.ClientHeight())
      Say(c, "lies outside its parent (" + Size(parent.ClientWidth(), parent.ClientHeight()) + ") at " +
                 std::to_string(c.Left()) + "," + std::to_string(c.Top()) + " " +
                 Size(c.Width(), c.Height()));
    canvas_.Canvas()->SetFont(c.Font());
    if (auto* label = dynamic_cast<TCustomLabel*>(&c)) {
      CheckLabel(*label);
    } else if (auto* button = dynamic_cast<TButton*>(&c)) {
      // The caption lies inside the 2-pixel edge, clear of the focus frame
      // drawn 4 pixels in.
      TSize text = HotkeyTextExtent(*canvas_.Canvas(), c.Caption());
      if (auto* bit = dynamic_cast<TBitBtn*>(button); bit && bit->GlyphSize().cx > 0)
        text.cx += bit->GlyphSize().cx + std::max(bit->Spacing(), 2);
      if (text.cx > c.Width() - 8 || text.cy > c.Height() - 4)
        Say(c, Size(text.cx, text.cy) + " in " + Room(c));
    } else {
      TSize text = canvas_.Canvas()->TextExtent(c.Caption());
      if (text.cx > c.Width() - 4 || text.cy > c.Height()) Say(c, Size(text.cx, text.cy) + " in " + Room(c));
    }
  }

  void CheckLabel(TCustomLabel& label) {
    TCanvas& canvas = *canvas_.Canvas();
    const AnsiString shown = label.ShowAccelChar() ? StripHotkey(label.Caption()) : label.Caption();
    const int lineHeight = canvas.TextHeight("Ag");
    int lines = 0, widest = 0;
    std::string text(shown.c_str(), shown.Length());
    size_t start = 0;
    for (;;) {
      size_t end = text.find_first_of("\r\n", start);
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (label.WordWrap()) {
        // Greedy breaks between words, as the label breaks them.
        std::string row;
        size_t at = 0;
        ++lines;
        while (at <= line.size()) {
          size_t space = line.find(' ', at);
          const std::string word =
              line.substr(at, space == std::string::npos ? std::string::npos : space - at);
          const std::string tried = row.empty() ? word : row + " " + word;
          if (!row.empty() && Width(tried) > label.Width()) {
            ++lines;
            row = word;
          } else {
            row = tried;
          }
          widest = std::max(widest, Width(word));
          if (space == std::string::npos) break;
          at = space + 1;
        }
      } else {
        ++lines;
        widest = std::max(widest, Width(line));
      }
      if (end == std::string::npos) break;
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (widest > label.Width() || lines * lineHeight > label.Height())
      Say(label, std::to_string(lines) + " lines, the widest " + std::to_string(widest) + " wide, in " +
                     Room(label));
  }

  int Width(const std::string& s) {
    return canvas_.Canvas()->TextWidth(AnsiString(s.data(), static_cast<int>(s.size())));
  }
  static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
  static std::string Room(TControl& c) { return Size(c.Width(), c.Height()); }
  void Say(TControl& c, const std::string& what) {
    const AnsiString& caption = c.Caption();
    found_.push_back(std::string(c.ClassName().c_str()) + " \"" +
                     qarntext::Cp1252ToUtf8(std::string_view(caption.c_str(), caption.Length())) +
                     "\": " + what);
  }

  TextFit() { canvas_.SetSize(1, 1); }

  TBitmap canvas_;
  std::vector<std::string> found_;
};

}  // namespace vcl::test
