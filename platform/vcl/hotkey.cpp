// Accelerator marks in captions: stripping, finding and drawing them.
#include "platform/vcl/hotkey.h"

namespace vcl {

// Parses and draws captions whose accelerator letter is marked with '&'. The two-argument
// StripHotkey does the parsing: it drops the marks and reports where the letter lands in the
// stripped text. Matching, measuring and underlined drawing build on that one result, so they
// agree on which letter is meant. No state is kept between calls.
AnsiString StripHotkey(const AnsiString& caption, int& accel) {
  AnsiString out;
  accel = -1;
  for (int i = 1; i <= caption.Length(); ++i) {
    if (caption[i] == '&' && i < caption.Length()) {
      ++i;
      // The length before the letter is appended is its 0-based place: "A&&B&C" gives "A&BC" and
      // accel 3. A later mark is dropped without moving accel.
      if (caption[i] != '&' && accel < 0) accel = out.Length();
    }
    out += caption[i];
  }
  return out;
}

AnsiString StripHotkey(const AnsiString& caption) {
  int accel;
  return StripHotkey(caption, accel);
}

char GetHotkey(const AnsiString& caption) {
  int accel;
  AnsiString text = StripHotkey(caption, accel);
  // accel counts from 0 but AnsiString indexes from 1, hence the + 1.
  return accel < 0 ? 0 : AnsiUpperChar(text[accel + 1]);
}

bool IsAccel(char c, const AnsiString& caption) {
  char hot = GetHotkey(caption);
  // Without the test for 0, a c of 0 could match a caption that has no accelerator.
  return hot != 0 && hot == AnsiUpperChar(c);
}

int DrawHotkeyText(TCanvas* canvas, int x, int y, const AnsiString& caption, bool showAccel) {
  canvas->Brush()->SetStyle(bsClear);
  if (!showAccel) {
    canvas->TextOut(x, y, caption);
    return canvas->TextWidth(caption);
  }
  int accel;
  AnsiString text = StripHotkey(caption, accel);
  if (accel < 0) {
    canvas->TextOut(x, y, text);
    return canvas->TextWidth(text);
  }
  // Three runs, the letter underlined: the font's own underline sits where
  // the platform draws it.
  AnsiString before = text.SubString(1, accel), letter = text.SubString(accel + 1, 1),
             after = text.SubString(accel + 2, text.Length());
  canvas->TextOut(x, y, before);
  int lx = x + canvas->TextWidth(before);
  TFontStyles style = canvas->Font()->Style();
  canvas->Font()->SetStyle(style + TFontStyles{fsUnderline});
  canvas->TextOut(lx, y, letter);
  // The caller's font style is back before the last run, which must not be underlined; the brush
  // stays bsClear on return.
  canvas->Font()->SetStyle(style);
  canvas->TextOut(lx + canvas->TextWidth(letter), y, after);
  return canvas->TextWidth(text);
}

TSize HotkeyTextExtent(TCanvas& canvas, const AnsiString& caption) {
  return canvas.TextExtent(StripHotkey(caption));
}

}  // namespace vcl
