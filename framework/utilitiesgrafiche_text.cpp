// Utilitiesgrafiche: TextDraw and the text helpers around it.
#include <cxxabi.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "QarnBase/pcollection.h"
#include "framework/utilitiesgrafiche.h"

using namespace vcl;

namespace {

// Lays out text inside rectangles and draws or measures it, with bar codes, comb cells, three
// columns and alternating lines as variants. TextDraw does the main work: it normalises the text,
// picks a variant from the flags and the style word, and returns the height used. Ordinary lines
// are wrapped by finding the longest prefix that fits and moving that cut back to a syllable or a
// blank. TextBox calls TextDraw twice, first to measure and then to draw in a box made tall
// enough. The remaining functions set fonts or write plain text straight to the canvas.
constexpr char kSectionSign = '\xA7';

// The bar-code type names of style bits 2-7.
constexpr const char* kBarCodeTypes[11] = {
    "",
    "clsBarCodeDataMatrixECC200",
    "clsBarCodeEAN39",
    "clsBarCodeC128A",
    "clsBarCodeC128B",
    "clsBarCodeC128C",
    "clsBarCodePDF417",
    "clsBarCode25i",
    "clsBarCodeITF6",
    "clsBarCodeITF14",
    "clsBarCodeITF16",
};

AnsiString Text(std::string_view s) { return AnsiString(s); }

// The text as it is laid out: CR LF and the section sign end lines, '|' is a
// tab. One pass, as this runs for every cell of every grid.
std::string WorkText(const clsString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.Length()));
  const char* p = text.Length() ? text.c_str() : "";
  for (int i = 0; i < text.Length(); ++i) {
    char c = p[i];
    // Drops a CR just before an LF, so the pair ends one line, not two; a lone CR is kept.
    if (c == '\r' && i + 1 < text.Length() && p[i + 1] == '\n') continue;
    out += c == kSectionSign ? '\n' : (c == '|' ? '\t' : c);
  }
  return out;
}

// Calls f for every line of text; a final "\n" gives a final empty line.
template <class F>
void ForEachLine(std::string_view text, F f) {
  size_t from = 0;
  // Empty text still gives one call with an empty line. A false result from f stops the walk;
  // after the last line it makes no difference.
  for (;;) {
    size_t at = text.find('\n', from);
    if (at == std::string_view::npos) {
      f(text.substr(from));
      return;
    }
    if (!f(text.substr(from, at - from))) return;
    from = at + 1;
  }
}

// The longest prefix of at least one character that fits avail pixels.
int FitLength(TCanvas* canvas, std::string_view line, int avail) {
  const int n = static_cast<int>(line.size());
  if (n <= 1 || canvas->TextWidth(Text(line)) <= avail) return n;
  // Binary search, which relies on a longer prefix never being narrower. Starting at 1 returns one
  // character even when that is too wide, so the wrapping loop moves on.
  int lo = 1, hi = n - 1;
  while (lo < hi) {
    // Rounds up, because with lo 3 and hi 4 rounding down would give 3 again and the search would
    // never end.
    const int mid = (lo + hi + 1) / 2;
    if (canvas->TextWidth(Text(line.substr(0, static_cast<size_t>(mid)))) <= avail)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Shortens a fitted length to the last syllable break inside it; the first
// break of the list never counts.
int AtSyllable(std::string_view line, int length) {
  clsString word;
  word.SetBytes(line.data(), static_cast<int>(line.size()));
  qarnbase::clsPCollection<int> starts;
  word.SplitSyllables(starts);
  // With breaks at 0, 4 and 9 and a length of 7 the result is 4; when no later break fits, the
  // full length is kept.
  int best = 0;
  for (int i = 1; i < starts.Count(); ++i) {
    const int p = starts.GetValue(i);
    if (p <= length) best = std::max(best, p);
  }
  return best > 0 ? best : length;
}

// Where a line fitted to length characters ends when words are never
// split: before the last run of blanks that the fitted part reaches (a
// blank just past it counts). The blanks of that run start no line: the
// next line begins after them, counted in skip. A line without such a
// blank (one word wider than the box) is cut at length.
int AtBlank(std::string_view line, int length, int& skip) {
  skip = 0;
  // Needs length below line.size(), as line[length] is read. For "ab cd ef" and length 4 the walk
  // stops at 3, end moves back to 2 and skip becomes 1, so "ab" is drawn and "cd ef" remains.
  int word = length;
  while (word > 0 && line[static_cast<size_t>(word)] != ' ' && line[static_cast<size_t>(word) - 1] != ' ')
    --word;
  int end = word;
  while (end > 0 && line[static_cast<size_t>(end) - 1] == ' ') --end;
  // Also reached when the only blanks are leading ones; cutting at 0 would make no progress.
  if (end == 0) return length;
  size_t next = static_cast<size_t>(end);
  while (next < line.size() && line[next] == ' ') ++next;
  skip = static_cast<int>(next) - end;
  return end;
}

bool IsZeroNumber(std::string_view text) {
  // Only the digits count: "0,00", "-" and "" all read as 0.
  return std::all_of(text.begin(), text.end(), [](char c) { return c < '1' || c > '9'; });
}

}  // namespace

// Built on first use, so code that runs during static initialisation finds it ready. It owns the
// bar codes registered in it.
qarnbase::clsCollection<clsBarCode>& BarCodes() {
  static qarnbase::clsCollection<clsBarCode> registry(/*ownsItems=*/true);
  return registry;
}

// The result is topOffset plus the height used. Errors thrown while drawing are swallowed, so a
// caller gets a height even if the drawing is incomplete.
int TextDraw(TCanvas* canvas, const clsString& text, const TRect& rect, int flags, int leftIndent,
             int topOffset, int marginX, int marginY, bool measureOnly, int shadowSize, int shadowColor,
             int backColor, int styleWord, int rightIndent, int bottomIndent) {
  if (!canvas) return topOffset;
  clsBrushRecall keepBrush(canvas->Brush());
  canvas->Brush()->SetStyle(bsSolid);
  const int lh = canvas->TextHeight("M");
  int height = 0;
  std::string work = WorkText(text);
  if (rect.Right - rect.Left <= 0) return topOffset;
  try {
    if (!measureOnly && backColor != clNone && backColor != clWhite) {
      canvas->Brush()->SetColor(backColor);
      canvas->FillRect(rect);
    }
    if (flags & TD_CODE39) {
      height = lh;
      clsBarCodeEAN39 code;
      code.Text.SetBytes(work.data(), static_cast<int>(work.size()));
      const int size = canvas->Font()->Size();
      code.Draw(canvas, rect, /*pixelUnits=*/true, topOffset, leftIndent, size, MulDiv(size, 7, 9));
    } else if (styleWord & 2) {
      height = lh;
      // A style word of 14 has bit 1 set and type 3, which selects clsBarCodeC128A.
      int type = (styleWord >> 2) & 63;
      // Keeps the index inside the table of 11 names.
      if (type > 10) type = 0;
      if (clsBarCode* code = BarCodes().Find(kBarCodeTypes[type])) {
        code->Text.SetBytes(work.data(), static_cast<int>(work.size()));
        code->Draw(canvas, rect, /*pixelUnits=*/true, topOffset, leftIndent, 0, 8);
      }
    } else {
      canvas->Brush()->SetStyle(bsClear);
      const bool comb = flags & TD_COMB;
      int L = rect.Left + (comb ? 0 : marginX), T = rect.Top + (comb ? 0 : marginY);
      int R = rect.Right - (comb ? 0 : marginX), B = rect.Bottom - (comb ? 0 : marginY);
      // Margins larger than the rectangle would turn it upside down; one line of height is given
      // instead.
      if (T > B) B = T + lh;
      L += leftIndent;
      T += topOffset;
      R -= rightIndent;
      B -= bottomIndent;
      if (comb) {
        // One character per equal cell; the text as given, line ends shown
        // as blanks.
        const int n = text.Length();
        if (n > 0) {
          const int W = R - L + 1, cw = W / n;
          // Five bits hold the inset plus 15, so 20 means 5 and values below 15 push the rectangle
          // outside its cell; 0 means no rectangle.
          int inset = (styleWord >> 24) & 31;
          if (inset != 0) inset = DmmToPixels(canvas, inset - 15, 0);
          for (int i = 0; i < n; ++i) {
            // Each start is computed from the full width, so rounding does not add up: 100 pixels
            // for 3 characters start at 0, 33 and 67, although a cell is 33 wide.
            const int x0 = MulDiv(i, W, n) + L;
            const char c = text.c_str()[i];
            const AnsiString ch(c == '\n' ? ' ' : c);
            canvas->TextOut((cw - canvas->TextWidth(ch)) / 2 + x0, T, ch);
            if (inset != 0) canvas->Rectangle(x0 + inset, T + inset, x0 + cw - inset, B - inset);
          }
        }
      } else if ((flags & TD_THREE_COLUMNS) && !(flags & TD_NOT_THREE_COLUMNS)) {
        // Clears bits 2 to 15, so each inner call gets just its own column's alignment from that
        // range.
        const int base = flags & ~0xFFFC;
        TRect r = rect;
        // Taken off here, which is why the inner calls pass 0 for both indents.
        r.Right -= rightIndent;
        r.Bottom -= bottomIndent;
        static constexpr int kAlign[3] = {TD_LEFT, TD_CENTER, TD_RIGHT};
        int k = 0;
        ForEachLine(work, [&](std::string_view line) {
          clsString piece;
          piece.SetBytes(line.data(), static_cast<int>(line.size()));
          const int used = TextDraw(canvas, piece, r, base | kAlign[k], leftIndent, topOffset, marginX,
                                    marginY, measureOnly, shadowSize, shadowColor, clNone, 0, 0, 0);
          height = std::max(height, used);
          // Lines fill a row from left to right, so the top moves down after the third: six lines
          // make two rows.
          if (k == 2) r.Top += used;
          if (r.Bottom <= r.Top) r.Bottom += used;
          k = (k + 1) % 3;
          return true;
        });
      } else if (work.empty()) {
        // Empty text still takes up one line.
        height = lh;
      } else {
        if ((flags & TD_HIDE_ZERO) && IsZeroNumber(work)) work.clear();
        // Leaves half an M free at the right, but never lets the right edge pass the left one.
        if (flags & TD_KEEP_M_FREE) R = std::max(L, R - canvas->TextWidth("M") / 2);
        const int avail = R - L;
        // Bits 8 to 19 hold the font's orientation in tenths of a degree, so 900 is a quarter
        // turn; 0 leaves the font as it is.
        if (const int rot = (styleWord >> 8) & 4095) canvas->Font()->SetOrientation(rot);
        const bool alternate = flags & (TD_ALTERNATE_HALF | TD_ALTERNATE | TD_ALTERNATE_PAIRS);
        const bool pairs = flags & TD_ALTERNATE_PAIRS;
        int y = T, lineNo = 1;
        ForEachLine(work, [&](std::string_view rest) {
          // The test comes last so that an empty line, or a zero just hidden, still adds its
          // height.
          do {
            const int n = static_cast<int>(rest.size());
            int length = n, skip = 0;
            if (!(flags & TD_FIRST_LINE)) {
              length = FitLength(canvas, rest, avail);
              // Without syllables a line still wraps at words; only a
              // single piece (a grid cell's) shows as much as fits.
              if (length > 1 && length < n && !(flags & TD_NO_SYLLABLES))
                length = AtSyllable(rest, length);
              else if (length > 1 && length < n && !(flags & TD_FIRST_PIECE))
                length = AtBlank(rest, length, skip);
            }
            const std::string_view piece = rest.substr(0, static_cast<size_t>(length));
            const AnsiString out = Text(piece);
            int x = L, step = lh;
            // Measuring is skipped for left-aligned text, which needs no width.
            const bool aligned = alternate || (flags & (TD_RIGHT | TD_CENTER));
            const int width = aligned ? canvas->TextWidth(out) : 0;
            if (alternate) {
              step = (flags & TD_ALTERNATE_HALF) ? lh / 2 : (pairs && lineNo % 2 == 1) ? 0 : lh;
              if (lineNo % 2 == 1) {
                height += (lineNo == 1 || !pairs) ? lh : 0;
              } else {
                height += step;
                x = R - width;
              }
            } else {
              height += lh;
              if (flags & TD_RIGHT)
                x = R - width;
              else if (flags & TD_CENTER)
                x = (R - L - width) / 2 + L;
            }
            if (!measureOnly) canvas->TextOut(x, y, out);
            rest.remove_prefix(piece.size() + static_cast<size_t>(skip));
            y += step;
            // Returning false also ends ForEachLine, so one piece of the first line is all that is
            // drawn.
            if (flags & (TD_FIRST_LINE | TD_FIRST_PIECE)) return false;
          } while (!rest.empty());
          // Counts lines of the text, not wrapped pieces, so the pieces of one line stay on the
          // same side.
          ++lineNo;
          return true;
        });
      }
    }
    height += marginY;
    // The frame reaches down to the text when that is taller than the rectangle. Bit 0x800000
    // drops it for empty text; a hidden zero keeps its frame, because the text as given is tested.
    if (!measureOnly && !((styleWord & 0x800000) && text.Length() == 0))
      DrawSmartFrame(canvas, flags, rect.Left, rect.Top, rect.Right, std::max(rect.Bottom, rect.Top + height),
                     marginX, marginY, shadowSize, shadowColor, clNone, styleWord);
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation unwinds as this exception and must be passed on; swallowing it would end
    // the process.
    throw;
  } catch (...) {
    // What was drawn stays; the height so far is still the answer.
  }
  return height + topOffset;
}

int TextDraw(const clsTextOut& out) {
  return TextDraw(out.canvas, out.text, out.rect, out.flags, out.leftIndent, out.topOffset, out.marginX,
                  out.marginY, out.measureOnly, out.shadowSize, out.shadowColor, out.backColor, out.styleWord,
                  0, 0);
}

// The box grows downward and never shrinks: if 48 pixels are needed in a height of 30, the bottom
// moves to the top plus 48, and the frame and background follow.
int TextBox(TCanvas* canvas, const clsString& text, const TRect& rect, int flags, int backColor,
            int shadowSize, int shadowColor, int styleWord) {
  clsTextOut out;
  out.canvas = canvas;
  out.text = text;
  out.rect = rect;
  out.flags = flags;
  out.backColor = backColor;
  out.shadowSize = shadowSize;
  out.shadowColor = shadowColor;
  out.styleWord = styleWord;
  out.measureOnly = true;
  const int needed = TextDraw(out);
  if (needed > out.rect.Height()) out.rect.Bottom = out.rect.Top + needed;
  out.measureOnly = false;
  return TextDraw(out);
}

void RectText(TCanvas* canvas, const TRect& rect, const clsString& text) {
  if (!canvas) return;
  try {
    canvas->Rectangle(rect);
    // The text area is inset by the pen width so that the text does not cover the border.
    const int pw = canvas->Pen()->Width();
    const TRect inner(rect.Left + pw, rect.Top + pw, rect.Right - pw, rect.Bottom - pw);
    canvas->TextRect(inner, inner.Left, inner.Top, AnsiString(std::string_view(text.c_str(), text.Length())));
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
}

// Changes the canvas's own font and returns it, so the caller must not delete it. Null means that
// nothing was changed.
TFont* NewFont(TCanvas* canvas, const clsString& faceName, int size, int weight, TColor color, bool italic,
               bool underline, bool strikeOut, int escapement) {
  if (!canvas || faceName.Length() == 0) return nullptr;
  TFont* font = canvas->Font();
  // Windows face names hold at most 31 characters plus the terminator.
  font->SetName(AnsiString(std::string_view(faceName.c_str(), std::min(faceName.Length(), 31))));
  // Weight 1 asks for bold; a weight from 600 up draws bold on this system.
  const int w = weight == 1 ? 700 : weight;
  TFontStyles style;
  if (w >= 600) style << fsBold;
  if (italic) style << fsItalic;
  if (underline) style << fsUnderline;
  if (strikeOut) style << fsStrikeOut;
  font->SetStyle(style);
  font->SetOrientation(escapement);
  // A negative height asks for the character height without internal leading: 12 points at 96 dpi
  // give -16.
  font->SetHeight(-MulDiv(size, canvas->DpiY(), 72));
  font->SetColor(color);
  return font;
}

void Draw(TCanvas* canvas, const qarnbase::clsCStrings& lines, int linesPerInch) {
  if (!canvas) return;
  const int lineHeight = linesPerInch == 0 ? canvas->TextHeight("X") : 0;
  for (int n = 0; n < lines.Count(); ++n) {
    const clsString* line = lines.GetItem(n);
    if (!line || line->Length() == 0) continue;
    // Computed from the line number, so empty lines keep their place and rounding does not build
    // up: 6 lines per inch at 100 dpi fall at 0, 17, 33 and 50.
    const int y = linesPerInch == 0 ? n * lineHeight : MulDiv(n, canvas->DpiY(), linesPerInch);
    canvas->TextOut(0, y, AnsiString(std::string_view(line->c_str(), line->Length())));
  }
}

// The bits are independent: 0x50000 gives bold and underline.
TFontStyles FontStylesFromFlags(int flags) {
  TFontStyles style;
  if (flags & 0x10000) style << fsBold;
  if (flags & 0x20000) style << fsItalic;
  if (flags & 0x40000) style << fsUnderline;
  if (flags & 0x2) style << fsStrikeOut;
  return style;
}
