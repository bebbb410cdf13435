// Utilitiesgrafiche: running drawing scripts.
#include <cstring>
#include <algorithm>
#include <memory>

#include "framework/draw_script.h"
#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"

using namespace vcl;

namespace {

// Runs a list of text lines as drawing commands on a canvas, from a start line up to a page break
// or the end. Each line is parsed into one command, its lengths are turned into pixels and held to
// a limit taken from the canvas size, and then it is drawn. Font and pen commands draw nothing;
// they change the canvas and two local values that later text and box commands use, so the order
// of lines matters. A line that fails to parse or exceeds a limit throws EDrawScript with its line
// number, and what earlier lines drew stays.
bool EndsWithNoCase(const clsString& text, const char* suffix) {
  const int n = static_cast<int>(std::strlen(suffix));
  if (text.Length() < n) return false;
  return text.Right(n).Compare(suffix) == 0;
}

// A script is outside input: every length it asks for must stay within reach
// of the canvas, so no number in it can make a font, pen or picture grow
// beyond the page.
class Reach {
 public:
  Reach(TCanvas* canvas, int lineIndex) : canvas_(canvas), line_(lineIndex) {
    const TSize size = canvas->DeviceSize();
    // The floor of 1000 gives a small canvas room too: 600 x 800 yields a limit of 2000, while
    // 2480 x 3508 yields 7016.
    limit_ = 2 * std::max({size.cx, size.cy, 1000});
  }
  int Px(int dmm) const { return Check(DmmToPixels(canvas_, dmm, 0)); }
  // Negative lengths pass down to -limit_, so a shape may begin off the canvas.
  int Check(int px) const {
    if (px < -limit_ || px > limit_) Fail("length beyond the page");
    return px;
  }
  int Limit() const { return limit_; }
  [[noreturn]] void Fail(const clsString& what) const {
    throw EDrawScript(AnsiString("Drawing script, line ") + IntToStr(line_ + 1) + ": " +
                      ClsStringToAnsi(what));
  }

 private:
  TCanvas* canvas_;
  int line_;
  int limit_ = 0;
};

// Looks at the first letter alone, in upper case; an empty word or another letter gives a solid
// pen.
TPenStyle PenStyleOf(const clsString& word) {
  switch (word.Length() ? word.c_str()[0] : 0) {
    case 'C': return psClear;
    case 'D': return psDot;
    case 'F': return psInsideFrame;
    case 'H': return psDash;
    case 'W': return psDashDotDot;
    case 'X': return psDashDot;
    default: return psSolid;
  }
}

bool Has(const clsString& word, char letter) { return word.Find(letter) >= 0; }

// JPEG files load into the caller's picture, which holds that image afterwards; without one they
// are passed over with no error. Files that are neither JPEG nor metafile get a temporary
// TPicture.
void DrawPicture(TCanvas* canvas, const TRect& box, const clsString& file, TGraphic* picture) {
  if (EndsWithNoCase(file, ".jpg") || EndsWithNoCase(file, ".jpeg")) {
    if (!picture) return;
    picture->LoadFromFile(ClsStringToAnsi(file));
    canvas->StretchDraw(box, picture);
  } else if (EndsWithNoCase(file, ".wmf") || EndsWithNoCase(file, ".emf")) {
    DrawMetaFile(canvas, file, box);
  } else {
    auto holder = std::make_unique<TPicture>();
    holder->LoadFromFile(ClsStringToAnsi(file));
    canvas->StretchDraw(box, holder->Graphic());
  }
}

}  // namespace

int DrawScript(TCanvas* canvas, const TRect&, int, const qarnbase::clsCStrings& lines, int first,
               TGraphic* picture) {
  if (!canvas) return -1;
  // This and radius start afresh on each call, so a script resumed after a page break has neither
  // its text flags nor its corner radius, although the canvas keeps its font and pen.
  int textFlags = 0x401;
  int radius = 0;
  tagScriptCommand c;
  clsString error;
  for (int i = std::max(first, 0); i < lines.Count(); ++i) {
    const clsString* line = lines.GetItem(i);
    if (!line) continue;
    const Reach reach(canvas, i);
    if (!ParseScriptLine(*line, c, error)) reach.Fail(error);
    switch (c.kind) {
      case tagScriptCommand::kIgnored: break;
      case tagScriptCommand::kFont: {
        textFlags = 1;
        static constexpr int kAlign[3] = {TD_LEFT, TD_RIGHT, TD_CENTER};
        if (c.n[2] >= 0 && c.n[2] <= 2) textFlags |= kAlign[c.n[2]];
        // W and C work by their absence: a word without them adds the restricting flag.
        if (!Has(c.word, 'W')) textFlags |= TD_NO_SYLLABLES;
        if (!Has(c.word, 'C')) textFlags |= TD_FIRST_LINE;
        if (Has(c.word, 'O')) textFlags |= TD_FIRST_PIECE;
        const int size = c.defaultSize ? 10 : c.n[0];
        // A glyph taller than the page is never needed and costs memory.
        if (size < 1 || MulDiv(size, canvas->Font()->PixelsPerInch(), 72) > reach.Limit() / 2)
          reach.Fail("font size out of range");
        TFont* font = canvas->Font();
        if (c.rest.Length() > 0) font->SetName(ClsStringToAnsi(c.rest));
        font->SetSize(size);
        TFontStyles style;
        if (Has(c.word, 'B')) style << fsBold;
        if (Has(c.word, 'U')) style << fsUnderline;
        if (Has(c.word, 'I')) style << fsItalic;
        if (Has(c.word, 'S')) style << fsStrikeOut;
        font->SetStyle(style);
        font->SetColor(c.n[1]);
        break;
      }
      case tagScriptCommand::kPen: {
        // Both lengths are converted before the pen changes, as either may throw.
        const int newRadius = reach.Px(c.n[2]);
        // The division drops the remainder: 74 pixels give a width of 7.
        const int width = reach.Px(c.n[1]) / 10;
        TPen* pen = canvas->Pen();
        pen->SetStyle(PenStyleOf(c.word));
        radius = newRadius;
        pen->SetWidth(width);
        pen->SetColor(c.n[0]);
        break;
      }
      case tagScriptCommand::kText: {
        clsString text = c.rest.Replace("\xA7", "\n").Replace("|", "\t");
        const int x = reach.Px(c.n[0]), y = reach.Px(c.n[1]);
        // The sums need their own check, since two lengths within the limit can add up beyond it:
        // 1500 + 1500 against 2000.
        const TRect box(x, y, reach.Check(x + reach.Px(c.n[2])), reach.Check(y + reach.Px(c.n[3])));
        if (text.Length() > 0) TextBox(canvas, text, box, textFlags, clNone, 30, clGray, 0);
        break;
      }
      // The result is the next call's first line: with 10 lines, a page break at index 4 returns
      // 5, and one at index 9 returns -1, as nothing follows.
      case tagScriptCommand::kPage: return i + 1 < lines.Count() ? i + 1 : -1;
      case tagScriptCommand::kPicture: {
        if (c.rest.Length() == 0) break;
        const TRect box(reach.Px(c.n[0]), reach.Px(c.n[1]), reach.Px(c.n[0] + c.n[2]),
                        reach.Px(c.n[1] + c.n[3]));
        DrawPicture(canvas, box, c.rest, picture);
        break;
      }
      case tagScriptCommand::kLine:
        DrawLine(canvas, reach.Px(c.n[0]), reach.Px(c.n[1]), reach.Px(c.n[2]), reach.Px(c.n[3]));
        break;
      case tagScriptCommand::kBox: {
        // These are two opposite corners, unlike text and pictures, which give a corner with width
        // and height.
        const int x1 = reach.Px(c.n[0]), y1 = reach.Px(c.n[1]), x2 = reach.Px(c.n[2]), y2 = reach.Px(c.n[3]);
        if (radius != 0)
          canvas->RoundRect(x1, y1, x2, y2, radius, radius);
        else
          canvas->Rectangle(x1, y1, x2, y2);
        break;
      }
    }
  }
  return -1;
}
