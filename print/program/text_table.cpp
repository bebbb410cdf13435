// The "pagine" program's table: separated lines laid out over pages.
#include "print/program/text_table.h"

#include "print/program/text_pages.h"

#include <algorithm>
#include <vector>

#include "framework/utilitiescomuni.h"

namespace qarngrafica {

using namespace vcl;

namespace {
// A single line on all four edges.
constexpr int kCellFrame = 340;
}  // namespace

TTextTable::TTextTable(TComponent* owner) : TQarnGrid(owner) {
  SetName("Tabella");
  SetPageWidthDmm(2100);
  SetPageHeightDmm(2970);
  SetPageLeftMargin(150);
  SetPageRightMargin(150);
  SetPageTopMargin(150);
  SetPageBottomMargin(150);
  SetLayoutDpi(TTextPages::kLayoutDpi);
  NeedDefaultStyles();
}

void TTextTable::NeedDefaultStyles() {
  NeedStyle("Intestazione", "Verdana", 12, 0, TFontStyles{fsBold}, clNavy, 1, clNavy, clWhite, bsSolid, 0);
  NeedStyle("Titoli", "Verdana", 9, kCellFrame, TFontStyles{fsBold}, clBlack, 1, clBlack, 0xE8E8E8, bsSolid,
            0);
  NeedStyle("Celle", "Verdana", 9, kCellFrame, TFontStyles(), clBlack, 1, clBlack, clWhite, bsSolid, 0);
  NeedStyle("Piede", "Verdana", 8, 0, TFontStyles(), clGray, 1, clGray, clWhite, bsSolid, 0);
}

void TTextTable::SetText(const AnsiString& text, const AnsiString& title) {
  DestroyRows();
  clsString all = AnsiToClsString(text).ReplaceChar('\r', '\n');
  const char separator = all.Find('\t', 0) >= 0 ? '\t' : ';';
  int pos = 0;
  while (pos >= 0) {
    clsString line = all.GetToken('\n', pos, /*honourQuotes=*/false, /*skipEmpty=*/true);
    if (line.Length() == 0) continue;
    AddRow(line, separator);
  }
  // Rows make their cells; the columns are the widest row's.
  int columns = 0;
  for (auto& row : Rows) columns = std::max(columns, row->CellCount());
  if (columns > 0) Column(columns - 1);
  const int cells = GetStyle("Celle");
  const int titles = GetStyle("Titoli");
  for (int c = 0; c < GetColumns(); ++c) SetColumnStyle(c, cells);
  if (GetRows() > 0) Row(0)->SetStyle(titles);
  SetTitleRows(1);
  SetHeader(AnsiToClsString(title) + " - pagina #N#", GetStyle("Intestazione"), "", ppStretch, 0, 0);
  SetFooter("#PAGE#", GetStyle("Piede"), "", ppStretch, 0, 0);
  fit_columns_ = true;
}

void TTextTable::Compute(TCanvas* canvas) {
  // Column widths are measured once, on the first canvas laid out: they
  // are lengths of the page and do not change with the resolution.
  if (fit_columns_) {
    SetMaxColumnsWidth(canvas);
    // The title row counts too (SetMaxColumnsWidth leaves it out).
    if (GetRows() > 0) {
      std::vector<int> widths;
      Row(0)->MaxTextWidths(canvas, widths);
      for (int c = 0; c < static_cast<int>(widths.size()); ++c)
        if (GetColumnWidthDmm(c) < PixelToDmmX(widths[c])) SetColumnWidthDmm(c, PixelToDmmX(widths[c]));
    }
    // Text measured on a screen canvas runs a little wider at a printer's
    // resolution: 2 mm of room keeps a fitted column from wrapping there.
    for (int c = 0; c < GetColumns(); ++c) SetColumnWidthDmm(c, GetColumnWidthDmm(c) + 20);
    fit_columns_ = false;
  }
  TQarnGrid::Compute(canvas);
}

}  // namespace qarngrafica
