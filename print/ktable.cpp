// The table model: elements, columns, rows and cells, their measuring and drawing.
#include "print/ktable.h"

#include <cxxabi.h>

#include <algorithm>
#include <exception>

#include "QarnBase/exception.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/system.h"
#include "print/qarn_grid.h"
#include "print/qarn_style.h"

namespace qarngrafica {

namespace {

// Runs f; an error of a drawing object is absorbed and reported as false.
template <class F>
bool Absorb(F&& f) {
  try {
    f();
    return true;
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation under the GNU C++ runtime unwinds the stack with this type, and the
    // unwinding must run on to its end, so it is passed on.
    throw;
  } catch (const std::exception&) {
    // Exceptions that do not derive from std::exception still reach the caller. Whatever f changed
    // before the throw stays changed, so callers store results only after a true return or accept
    // partial ones.
    return false;
  }
}

// Zero counts as a given length: OrDefault(0, 180) is 0, while OrDefault(kNotSet, 180) is 180.
int OrDefault(int value, int fallback) { return value == kNotSet ? fallback : value; }

}  // namespace

// ---- KTableElement ----

void KTableElement::MarkDirty() {
  if (Grid) Grid->SetDirty(1);
}

void KTableElement::SetWidthDmm(int dmm) {
  // The clamp also turns kNotSet into 0, so this setter cannot bring back the default width.
  WidthDmm = std::max(dmm, 0);
  MarkDirty();
}

void KTableElement::SetWidth(int pixels) {
  // Conversion needs the grid, so an element without one keeps its width, as does one whose
  // conversion throws.
  if (Grid) Absorb([&] { SetWidthDmm(Grid->PixelToDmmX(pixels, 0)); });
}

int KTableElement::GetWidthDmm() { return OrDefault(WidthDmm, kDefaultWidthDmm); }
int KTableElement::GetHeightDmm() { return OrDefault(HeightDmm, kDefaultHeightDmm); }
// The qualified call skips the override in KTableCell and reads the element's own length.
// KTableCell::GetWidth relies on this when it falls back here for a cell without a column.
int KTableElement::GetWidth() { return Grid ? Grid->DmmToPixelX(KTableElement::GetWidthDmm(), 0) : 0; }
int KTableElement::GetHeight() { return Grid ? Grid->DmmToPixelY(KTableElement::GetHeightDmm(), 0) : 0; }

void KTableElement::SetHeightDmm(int dmm, bool fixed) {
  FixedHeight = fixed;
  HeightDmm = std::max(dmm, 0);
  MarkDirty();
}

void KTableElement::SetHeight(int pixels, bool fixed) {
  if (Grid) Absorb([&] { SetHeightDmm(Grid->PixelToDmmY(pixels, 0), fixed); });
}

TQarnStyle* KTableElement::GetStyle() const { return Grid ? Grid->GetStyleP(StyleIndex) : nullptr; }

clsString KTableElement::GetStyleName() const {
  TQarnStyle* style = GetStyle();
  return style ? style->Name : clsString();
}

void KTableElement::SetFrame(int value) {
  // Looks only at the element's own style. A cell that inherits its style from a row or column is
  // therefore unaffected, although KTableCell::GetFrame reads the inherited one.
  if (TQarnStyle* style = GetStyle()) style->Frame = value;
}
void KTableElement::SetExtraFrame(int value) {
  if (TQarnStyle* style = GetStyle()) style->ExtraFrame = value;
}
int KTableElement::GetFrame() {
  TQarnStyle* style = GetStyle();
  return style ? style->Frame : 0;
}
int KTableElement::GetExtraFrame() {
  TQarnStyle* style = GetStyle();
  return style ? style->ExtraFrame : 0;
}
vcl::TFont* KTableElement::GetFont() {
  TQarnStyle* style = GetStyle();
  return style ? style->Font.get() : nullptr;
}
vcl::TPen* KTableElement::GetPen() {
  TQarnStyle* style = GetStyle();
  return style ? style->Pen.get() : nullptr;
}
vcl::TBrush* KTableElement::GetBrush() {
  TQarnStyle* style = GetStyle();
  return style ? style->Brush.get() : nullptr;
}

void KTableElement::ApplyFont(vcl::TCanvas* canvas) {
  if (!canvas || !canvas->Font()) return;
  // GetFont is virtual, so a cell supplies the font of its effective style here; pen and brush
  // work the same way below.
  if (vcl::TFont* font = GetFont()) canvas->Font()->Assign(*font);
}
void KTableElement::ApplyPen(vcl::TCanvas* canvas) {
  if (!canvas) return;
  if (vcl::TPen* pen = GetPen()) canvas->Pen()->Assign(*pen);
}
void KTableElement::ApplyBrush(vcl::TCanvas* canvas) {
  if (!canvas) return;
  if (vcl::TBrush* brush = GetBrush()) canvas->Brush()->Assign(*brush);
}
void KTableElement::ApplyStyle(vcl::TCanvas* canvas) {
  // The three steps share one guard: if the font fails, pen and brush are not applied either.
  Absorb([&] {
    ApplyFont(canvas);
    ApplyPen(canvas);
    ApplyBrush(canvas);
  });
}

// ---- KTableRow ----

KTableCell* KTableRow::Cell(int index) {
  try {
    qarnbase::Assert(index >= 0);
  } catch (const std::exception&) {
    return nullptr;  // a negative index names no cell
  }
  // Asking for a cell can change the row: with one cell present, Cell(3) adds cells 1, 2 and 3 and
  // marks the grid dirty once. Pointers handed out earlier stay valid, because the vector moves
  // only the owning pointers.
  if (index >= CellCount()) {
    while (index >= CellCount()) {
      auto cell = std::make_unique<KTableCell>(Grid);
      cell->RowIndex = Index;
      // Read before the push_back, so the count equals the position the new cell is about to take.
      cell->ColumnIndex = CellCount();
      Cells.push_back(std::move(cell));
    }
    MarkDirty();
  }
  return Cells[index].get();
}

int KTableRow::ComputeHeight(vcl::TCanvas* canvas) {
  if (FixedHeight) return GetHeight();
  int largest = 0;
  bool complete = Absorb([&] {
    for (int i = CellCount() - 1; i >= 0; --i) largest = std::max(largest, Cells[i]->ComputeHeight(canvas));
  });
  // A row without cells stores 0 pixels here, not the default height. After an error nothing is
  // stored, and the largest height found so far is still returned.
  if (complete) SetHeight(largest, /*fixed=*/false);
  return largest;
}

int KTableRow::MaxTextWidths(vcl::TCanvas* canvas, std::vector<int>& widths) {
  for (int i = 0; i < CellCount(); ++i) {
    int width = Cells[i]->GetTextWidth(canvas);
    // New entries start at 0, so one list can be passed through many rows to collect column
    // maxima: {40} with cells 30 and 55 wide becomes {40, 55}.
    if (i >= static_cast<int>(widths.size())) widths.resize(i + 1, 0);
    if (widths[i] < width) widths[i] = width;
  }
  return CellCount();
}

bool KTableRow::MoveCell(int from, int to) {
  int n = CellCount();
  if (from >= 0 && from < n && to >= 0 && to < n && from != to) {
    auto moved = std::move(Cells[from]);
    Cells.erase(Cells.begin() + from);
    // The target counts positions after the removal. With A B C D, moving 0 to 2 gives B C A D and
    // moving 3 to 1 gives A D B C. The last position equals the end of the shortened vector, which
    // insert accepts.
    Cells.insert(Cells.begin() + to, std::move(moved));
  }
  // Runs even when nothing moved, so ColumnIndex matches the position after every call.
  for (int i = 0; i < n; ++i) Cells[i]->ColumnIndex = i;
  return true;
}

// ---- KTableCell ----

KTableRow* KTableCell::GetRow() const { return Grid && RowIndex >= 0 ? Grid->Row(RowIndex) : nullptr; }
KTableColumn* KTableCell::GetColumn() const {
  return Grid && ColumnIndex >= 0 ? Grid->Column(ColumnIndex) : nullptr;
}

int KTableCell::GetWidth() {
  KTableColumn* column = GetColumn();
  return column ? column->GetWidth() : KTableElement::GetWidth();
}
int KTableCell::GetWidthDmm() {
  KTableColumn* column = GetColumn();
  return column ? column->GetWidthDmm() : KTableElement::GetWidthDmm();
}
int KTableCell::GetHeight() {
  KTableRow* row = GetRow();
  return row ? row->GetHeight() : KTableElement::GetHeight();
}
int KTableCell::GetHeightDmm() {
  KTableRow* row = GetRow();
  return row ? row->GetHeightDmm() : KTableElement::GetHeightDmm();
}

TQarnStyle* KTableCell::GetEffectiveStyle() const {
  // A style index outside the grid's list counts as no style, so the search goes on to the row and
  // then the column.
  if (TQarnStyle* own = GetStyle()) return own;
  if (KTableRow* row = GetRow())
    if (TQarnStyle* style = row->GetStyle()) return style;
  if (KTableColumn* column = GetColumn()) return column->GetStyle();
  return nullptr;
}

int KTableCell::GetFrame() {
  TQarnStyle* style = GetEffectiveStyle();
  // Differs from the base class, which returns 0 without a style; ComputeHeight and DrawAt do not
  // use this value and fall back to 1.
  return style ? style->Frame : kNotSet;
}
vcl::TFont* KTableCell::GetFont() {
  TQarnStyle* style = GetEffectiveStyle();
  return style ? style->Font.get() : nullptr;
}
vcl::TPen* KTableCell::GetPen() {
  TQarnStyle* style = GetEffectiveStyle();
  return style ? style->Pen.get() : nullptr;
}
vcl::TBrush* KTableCell::GetBrush() {
  TQarnStyle* style = GetEffectiveStyle();
  return style ? style->Brush.get() : nullptr;
}

int KTableCell::GetSpanWidth() {
  if (ColumnIndex < 0 || !Grid) return GetWidth();
  int lastColumn = Grid->GetColumns() - 1;
  // ColumnSpan counts the columns after the first. In a grid of five, column 2 with span 1 sums
  // columns 2 and 3, and span -1 sums 2 to 4. A cell beyond the last column gets an empty loop and
  // width 0.
  int last = ColumnSpan < 0 ? lastColumn : std::min(ColumnIndex + ColumnSpan, lastColumn);
  int sum = 0;
  for (int i = ColumnIndex; i <= last; ++i) sum += Grid->GetColumnWidth(i);
  return sum;
}

int KTableCell::GetSpanWidthDmm() {
  if (ColumnIndex < 0 || !Grid) return GetWidthDmm();
  int lastColumn = Grid->GetColumns() - 1;
  int last = ColumnSpan < 0 ? lastColumn : std::min(ColumnIndex + ColumnSpan, lastColumn);
  int sum = 0;
  for (int i = ColumnIndex; i <= last; ++i) sum += Grid->GetColumnWidthDmm(i);
  return sum;
}

void KTableCell::SetText(const clsString& text) {
  Text = text;
  MarkDirty();
}

void KTableCell::PictureSize(vcl::TCanvas* canvas, int& pw, int& ph) const {
  // Picture must not be null; both callers test it first.
  pw = PictureWidthDmm != 0 ? DmmToPixels(canvas, PictureWidthDmm, 0) : Picture->Width();
  int own = Picture->Width();
  // Keeps the proportions: a 200 by 100 picture shown 50 wide becomes 25 high. The test avoids a
  // division by a zero width.
  ph = own > 0 ? vcl::MulDiv(pw, Picture->Height(), own) : 0;
}

namespace {
// The padding and text margin of a cell in pixels.
struct Insets {
  int padX = 0, padY = 0, marginX = 0, marginY = 0;
};
Insets CellInsets(TQarnGrid* grid, TQarnStyle* style) {
  Insets in;
  // Without a grid there is no conversion, so all insets stay 0.
  if (!grid) return in;
  in.padX = grid->DmmToPixelX(grid->CellPadding, 0);
  in.padY = grid->DmmToPixelY(grid->CellPadding, 0);
  if (style) {
    in.marginX = grid->DmmToPixelX(style->DoubleBorderSizeDmm, 0);
    in.marginY = grid->DmmToPixelY(style->DoubleBorderSizeDmm, 0);
  }
  return in;
}
const clsString& MeasuredText(const clsString& text) {
  static const clsString kOneLine("M");
  // Text of length zero is measured as one letter, so a blank cell still gets the height of a
  // line.
  return text.Length() == 0 ? kOneLine : text;
}
}  // namespace

int KTableCell::ComputeHeight(vcl::TCanvas* canvas) {
  if (!canvas) return 0;
  // Reads the cell's own height on purpose: the virtual getter would return the row's height,
  // which KTableRow::ComputeHeight is deriving from this result.
  if (FixedHeight) return Grid ? Grid->DmmToPixelY(KTableElement::GetHeightDmm(), 0) : 0;
  int result = 0;
  bool complete = Absorb([&] {
    TQarnStyle* style = GetEffectiveStyle();
    Insets in = CellInsets(Grid, style);
    int w = GetSpanWidth();
    int textHeight = 0;
    // Text is measured only when more than 16 pixels remain between the insets. With padding 4 and
    // no margin the cell must be at least 25 wide; otherwise the text adds no height.
    if (2 * in.marginX + 2 * in.padX + 16 < w) {
      vcl::TRect rect(0, 0, w, GetHeight());
      ApplyStyle(canvas);
      int used = TextDraw(canvas, MeasuredText(Text), rect, style ? style->Frame : 1, in.padX, in.padY,
                          in.marginX, in.marginY, /*measureOnly=*/true, 30, 0x808080, vcl::clNone,
                          style ? style->ExtraFrame : 0, 0, 0);
      textHeight = used + 2 * in.padY + 2 * in.marginY;
    }
    // Set before the picture is looked at, so an error there still returns the text height, though
    // it is not stored.
    result = textHeight;
    if (Picture) {
      int pw = 0, ph = 0;
      PictureSize(canvas, pw, ph);
      // A picture beside or behind the text needs the taller of the two, one above or below needs
      // the sum: text 20 and picture 50 give 50 or 70. A stretched picture follows the cell's size
      // and asks for no height.
      switch (PicturePos) {
        case ppBackground:
        case ppLeft:
        case ppRight: result = std::max(textHeight, ph); break;
        case ppTop:
        case ppBottom: result = textHeight + ph; break;
        default: break;
      }
    }
  });
  // Stores the cell's own height only; a cell in a row is still drawn with the row's height, which
  // GetHeight returns.
  if (complete) SetHeight(result, /*fixed=*/false);
  return result;
}

int KTableCell::GetTextWidth(vcl::TCanvas* canvas) {
  if (!canvas) return 0;
  int width = 0;
  if (!Absorb([&] {
        Insets in = CellInsets(Grid, GetEffectiveStyle());
        ApplyStyle(canvas);
        width = canvas->TextWidth(MeasuredText(Text).c_str()) + in.padX + in.padY + in.marginX + in.marginY;
      }))
    return 0;
  return width;
}

void KTableCell::DrawAt(vcl::TCanvas* canvas, int x, int y, int page) {
  Page = page;
  vcl::TRect r;
  r.Left = x + OffsetX;
  r.Top = y + OffsetY;
  r.Right = r.Left + GetSpanWidth();
  r.Bottom = r.Top + GetHeight();
  // Recorded before any drawing, so the hit test has the place even if a later step throws.
  DrawnRect = r;

  TQarnStyle* style = GetEffectiveStyle();
  Insets in = CellInsets(Grid, style);
  int frame = style ? style->Frame : 1;
  int extraFrame = style ? style->ExtraFrame : 0;
  // Must precede the reading of the brush colour below, which becomes the text background.
  ApplyStyle(canvas);

  // Space the picture takes from the text at the left, right and top; p is the picture's rectangle
  // and starts as the whole cell.
  int li = 0, ri = 0, ti = 0;
  vcl::TRect p = r;
  if (Picture) {
    int pw = 0, ph = 0;
    PictureSize(canvas, pw, ph);
    int t = DmmToPixels(canvas, PictureInsetDmm, 0);
    if (PicturePos != ppStretch) p.Bottom = p.Top + ph;
    switch (PicturePos) {
      case ppBackground:
        p.Right = p.Left + pw;
        p.Bottom = p.Top + Picture->Height();
        break;
      case ppLeft:
        li = pw;
        p.Right = p.Left + pw;
        break;
      case ppRight:
        ri = pw;
        p.Left = p.Right - pw;
        break;
      case ppTop: ti = p.Height(); break;
      default: break;
    }
    // Shrinks the picture only, since the text indents are already taken: a left picture 40 wide
    // with inset 3 is drawn 34 wide while the text still moves by 40.
    if (PictureInsetDmm != 0) {
      p.Left += t;
      p.Top += t;
      p.Right -= t;
      p.Bottom -= t;
    }
    // A background picture goes first so that the text is drawn after it; the other positions wait
    // until TextDraw has returned.
    if (PicturePos == ppBackground) canvas->StretchDraw(p, Picture);
  }

  vcl::TColor back = Grayed ? 0xCFCFCF : canvas->Brush()->Color();
  int h = TextDraw(canvas, Text, r, frame, in.padX + li, in.padY + ti, in.marginX, in.marginY,
                   /*measureOnly=*/false, style ? style->ShadowSizeDmm : 0,
                   style ? style->ShadowColor : 0x808080, back, extraFrame, ri, 0);

  if (Picture && PicturePos != ppBackground) {
    // The place below the text is known only from TextDraw's result: with the cell's top at 100,
    // no inset, h 20 and a picture 50 high, it runs from 120 to 170.
    if (PicturePos == ppBottom) {
      p.Top += h;
      p.Bottom += h;
    }
    canvas->StretchDraw(p, Picture);
  }
  if (Checked) {
    DrawFrame(canvas, r, vcl::clBlue, 5);
    // Drawn second on the same rectangle, so the white lies over the blue.
    DrawFrame(canvas, r, vcl::clWhite, 2);
  }
}

void KTableCell::DrawFree(vcl::TCanvas* canvas, int page) {
  if (!Grid) return;
  // A coordinate never given counts as 0; kNotSet itself must not reach the conversion.
  DrawAt(canvas, Grid->DmmToPixelX(OrDefault(LeftDmm, 0), 0), Grid->DmmToPixelY(OrDefault(TopDmm, 0), 0),
         page);
}

}  // namespace qarngrafica
