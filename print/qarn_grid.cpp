// TQarnGrid: building the table, laying it out over pages and drawing a page.
#include "print/qarn_grid.h"

#include <cxxabi.h>

#include <algorithm>
#include <exception>

#include "framework/utilitiescomuni.h"

namespace qarngrafica {

namespace {
// One page of any grid is drawn at a time: a page asked for from inside the
// drawing of another (through an event handler, say) draws nothing.
bool g_drawingPage = false;

// Holds g_drawingPage for the length of a scope. The destructor clears it on an early return and
// on an exception alike, so a failed page cannot block the ones after it.
struct BusyFlag {
  BusyFlag() { g_drawingPage = true; }
  ~BusyFlag() { g_drawingPage = false; }
};
}  // namespace

// A new grid starts out marked as changed, so a layout is already pending before anything is put
// in it.
TQarnGrid::TQarnGrid(vcl::TComponent* owner) : TQarnPrinter(owner), Header(this), Footer(this), Memo(this) {
  SetDirty(1);
}

TQarnGrid::~TQarnGrid() = default;

// A nonzero mark also asks for a new layout. A mark of 0 resets Dirty alone, which is why Compute
// clears the request in a call of its own.
void TQarnGrid::SetDirty(int mark) {
  Dirty = mark;
  if (mark != 0) SetNeedsCompute(true);
}

// Setting the value it already has leaves the layout valid; only a real change asks for a new one.
void TQarnGrid::SetTitleRows(int v) {
  if (v != TitleRows) SetDirty(1);
  TitleRows = v;
}

void TQarnGrid::SetTitleColumns(int v) {
  if (v != TitleColumns) SetDirty(1);
  TitleColumns = v;
}

// ---- Bands ----

void TQarnGrid::SetBand(KTableCell& cell, const clsString& text, int style, const AnsiString& pictureFile,
                        enPicturePos position, int pictureWidthDmm, int pictureInsetDmm) {
  cell.SetText(text);
  // A negative style keeps the style the band already has, so the text can be changed by itself.
  if (style >= 0) cell.SetStyle(style);
  cell.Picture = GetBackground(AnsiToClsString(pictureFile));
  cell.PicturePos = position;
  cell.PictureWidthDmm = pictureWidthDmm;
  cell.PictureInsetDmm = pictureInsetDmm;
}

void TQarnGrid::SetPreHeader(const clsString& text, int index, int style, AnsiString pictureFile,
                             enPicturePos position, int pictureWidthDmm, int pictureInsetDmm) {
  // There are six slots, 0 to 5, and other indexes are ignored. Slots below the one asked for are
  // filled with new cells first: index 2 on an empty list makes three cells.
  if (index < 0 || index > 5) return;
  while (static_cast<int>(PreHeader.size()) <= index) PreHeader.push_back(std::make_unique<KTableCell>(this));
  SetBand(*PreHeader[index], text, style, pictureFile, position, pictureWidthDmm, pictureInsetDmm);
}

void TQarnGrid::SetHeader(const clsString& text, int style, AnsiString pictureFile, enPicturePos position,
                          int pictureWidthDmm, int pictureInsetDmm) {
  SetBand(Header, text, style, pictureFile, position, pictureWidthDmm, pictureInsetDmm);
}

void TQarnGrid::SetFooter(const clsString& text, int style, AnsiString pictureFile, enPicturePos position,
                          int pictureWidthDmm, int pictureInsetDmm) {
  SetBand(Footer, text, style, pictureFile, position, pictureWidthDmm, pictureInsetDmm);
}

void TQarnGrid::SetMemo(const clsString& text, int style) {
  Memo.SetText(text);
  if (style >= 0) Memo.SetStyle(style);
}

// ---- Building ----

KTableColumn* TQarnGrid::Column(int index) {
  if (index < 0) return nullptr;
  // Asking for a column creates it and those missing before it, so Index stays equal to the
  // position in Columns. With 2 columns present, Column(4) adds 2, 3 and 4. Adding columns makes
  // the layout stale.
  if (index >= GetColumns()) {
    while (index >= GetColumns()) {
      auto column = std::make_unique<KTableColumn>(this);
      column->Index = GetColumns();
      Columns.push_back(std::move(column));
    }
    SetDirty(1);
  }
  // The vector holds pointers, so a column handed out here stays where it is when more are added.
  // It is valid until DestroyRows.
  return Columns[index].get();
}

KTableRow* TQarnGrid::Row(int index) {
  if (index < 0) return nullptr;
  // Grows like Column: missing rows up to index are created too, each with its position as Index,
  // and the table must then be laid out again.
  if (index >= GetRows()) {
    while (index >= GetRows()) {
      auto row = std::make_unique<KTableRow>(this);
      row->Index = GetRows();
      Rows.push_back(std::move(row));
    }
    SetDirty(1);
  }
  return Rows[index].get();
}

void TQarnGrid::SetColumnWidthDmm(int column, int dmm) {
  if (KTableColumn* c = Column(column)) c->SetWidthDmm(dmm);
}

int TQarnGrid::GetColumnWidthDmm(int column) {
  // Even reading a width goes through Column, so asking about a column that does not exist yet
  // creates it.
  KTableColumn* c = Column(column);
  return c ? c->GetWidthDmm() : 0;
}

int TQarnGrid::GetColumnWidth(int column) {
  KTableColumn* c = Column(column);
  return c ? c->GetWidth() : 0;
}

int TQarnGrid::GetGridWidthDmm() {
  int sum = 0;
  for (auto& c : Columns) sum += c->GetWidthDmm();
  return sum;
}

int TQarnGrid::GetContentWidthDmm() { return GetGridWidthDmm(); }

void TQarnGrid::SetColumnStyle(int column, int style) {
  if (KTableColumn* c = Column(column)) c->SetStyle(style);
}

void TQarnGrid::SetColumnsStyle(int count, int style) {
  for (int i = 0; i < count; ++i) SetColumnStyle(i, style);
}

void TQarnGrid::SetColumnsWidthDmm(int count, const int* widths) {
  // With an array, each column gets its own width and widths must hold at least count entries.
  // Without one, the content width is shared out equally below.
  if (widths) {
    for (int i = 0; i < count; ++i) SetColumnWidthDmm(i, widths[i]);
    return;
  }
  if (count <= 0) count = GetColumns();
  if (count <= 0) count = 1;
  // ContentWidth is what the latest measuring stored, so the shares follow that page size. The
  // division drops the remainder: 1900 over 7 columns gives 271 each and leaves 3 unused.
  int each = PixelToDmmX(ContentWidth, 0) / count;
  for (int i = 0; i < count; ++i) SetColumnWidthDmm(i, each);
}

void TQarnGrid::SetColumnsWidthDmm(int count, int dmm) {
  for (int i = 0; i < count; ++i) SetColumnWidthDmm(i, dmm);
}

KTableCell* TQarnGrid::SetCellText(int row, int column, const clsString& text) {
  KTableRow* r = Row(row);
  KTableCell* cell = r ? r->Cell(column) : nullptr;
  if (cell) cell->SetText(text);
  return cell;
}

KTableCell* TQarnGrid::SetCell(int row, int column, const clsString& text, int style) {
  KTableCell* cell = SetCellText(row, column, text);
  if (cell) cell->SetStyle(style);
  return cell;
}

void TQarnGrid::SetRowText(int row, const clsString& text, char separator) {
  KTableRow* r = Row(row);
  if (!r) return;
  int pos = 0;
  // GetToken moves pos on, and a negative pos ends the loop. The first pass runs in any case, so
  // an empty text still sets cell 0. Cells beyond the last piece keep their text.
  for (int i = 0; pos >= 0; ++i) {
    clsString piece = text.GetToken(separator, pos, /*honourQuotes=*/false, /*skipEmpty=*/false);
    r->Cell(i)->SetText(piece);
  }
}

// GetRows() is one past the last row, so Row creates the new one. The selected row does not move.
void TQarnGrid::AddRow(const clsString& text, char separator) { SetRowText(GetRows(), text, separator); }

KTableCell* TQarnGrid::AddCell(const clsString& text, int style, int widthDmm) {
  // The column is remembered before the cursor moves on, because the width below belongs to the
  // cell just written. That width applies to the whole column; a negative one leaves it alone.
  int column = SelColIndex;
  KTableCell* cell = SetCell(SelRowIndex, column, text, style);
  ++SelColIndex;
  if (widthDmm >= 0) SetColumnWidthDmm(column, widthDmm);
  return cell;
}

KTableCell* TQarnGrid::AddCells(int count, int style, const clsString& text, int widthDmm) {
  // A count of -1 fills the rest of the row: with 5 columns and the cursor at 2, three cells are
  // added. When nothing is added the result is null.
  if (count == -1) count = GetColumns() - SelColIndex;
  KTableCell* last = nullptr;
  for (int i = 0; i < count; ++i) last = AddCell(text, style, widthDmm);
  return last;
}

KTableCell* TQarnGrid::SelectFirstCell() {
  SelRowIndex = SelColIndex = 0;
  return Row(0)->Cell(0);
}

KTableCell* TQarnGrid::SelectCell(int column) {
  SelColIndex = column;
  KTableRow* row = Row(SelRowIndex);
  return row ? row->Cell(column) : nullptr;
}

KTableCell* TQarnGrid::SelectNextCell() { return SelectCell(SelColIndex + 1); }

KTableRow* TQarnGrid::SelectNextRow(bool firstColumn, bool newPage) {
  ++SelRowIndex;
  if (firstColumn) SelColIndex = 0;
  KTableRow* row = Row(SelRowIndex);
  // Written on each call, so stepping onto an existing row with newPage false removes its page
  // break.
  if (row) row->NewPage = newPage;
  return row;
}

void TQarnGrid::RemoveLastRow() {
  if (!Rows.empty()) {
    KTableRow* row = Rows.back().get();
    // Pointers into the row's cells must not outlive it.
    for (auto& cell : row->Cells) {
      if (cell.get() == CurrentChecked) CurrentChecked = nullptr;
      if (cell.get() == ClickedCell) ClickedCell = nullptr;
    }
    Rows.pop_back();
    SetDirty(1);
  }
  // The selection goes to the new last row. In an empty grid that is -1, from which SelectNextRow
  // arrives at row 0.
  SelRowIndex = GetRows() - 1;
}

KTableCell* TQarnGrid::AddFreeCell(const clsString& text, int page, int freeCellPage, TRect rectDmm,
                                   int style, int userValue, int documentNumber,
                                   const clsString& pictureFile) {
  if (page < 0) return nullptr;
  auto cell = std::make_unique<KTableCell>(this);
  cell->UserValue = userValue;
  cell->DocumentNumber = documentNumber;
  cell->LeftDmm = rectDmm.Left;
  cell->TopDmm = rectDmm.Top;
  cell->WidthDmm = rectDmm.Right - rectDmm.Left;
  cell->HeightDmm = rectDmm.Bottom - rectDmm.Top;
  cell->Page = page;
  cell->FreeCellPage = freeCellPage;
  cell->SetText(text);
  cell->SetStyle(style);
  cell->Picture = GetBackground(pictureFile);
  // Pages skipped over get empty lists, so FreeCells can be indexed directly by page.
  if (static_cast<int>(FreeCells.size()) <= page) FreeCells.resize(page + 1);
  KTableCell* added = cell.get();
  FreeCells[page].push_back(std::move(cell));
  // The page index counts horizontal slices too: the table needs the
  // vertical page that holds it.
  int slices = std::max(HorizontalPages(), 1);
  // The counts are only raised here, never lowered. With 2 slices, page 5 lies on vertical page 2,
  // so at least 3 vertical pages are needed.
  SetPageCounts(slices, std::max(VerticalPages(), page / slices + 1));
  return added;
}

void TQarnGrid::DestroyRows() {
  // Both point into cells owned by the rows, so they are dropped before the rows are. The bands
  // keep their contents, and SelRowIndex and SelColIndex keep their values until SelectFirstCell
  // sets them to 0.
  CurrentChecked = ClickedCell = nullptr;
  Rows.clear();
  Columns.clear();
  FreeCells.clear();
  RotatedPages().Clear();
  SetDirty(1);
  SetPage(0);
}

// The first positive FreeCellPage among the current page's free cells, or 0 when there is none.
int TQarnGrid::GetFreeCellPage() {
  if (Page() >= static_cast<int>(FreeCells.size())) return 0;
  for (auto& cell : FreeCells[Page()])
    if (cell->FreeCellPage > 0) return cell->FreeCellPage;
  return 0;
}

// ---- Layout ----

void TQarnGrid::CalcolaHeights(TCanvas* canvas) {
  // Bands without text are not measured below, so their heights must start from 0 and not from the
  // previous measuring.
  PreHeaderHeight = HeaderHeight = FooterHeight = MemoHeight = 0;
  GridTop = ZoomDmmToPixelY(GridTopDmm, 0);
  for (auto& cell : PreHeader) {
    cell->ComputeHeight(canvas);
    // Pre-header cells are all drawn from the same top, so the tallest one counts, not their sum.
    PreHeaderHeight = std::max(PreHeaderHeight, cell->GetHeight());
  }
  if (Header.Text.Length() > 0) HeaderHeight = Header.ComputeHeight(canvas);
  if (Footer.Text.Length() > 0) FooterHeight = Footer.ComputeHeight(canvas);
  if (Memo.Text.Length() > 0) MemoHeight = Memo.ComputeHeight(canvas);
  // What remains for the rows of one page. A content height of 1000 with header 80, pre-header 50,
  // grid top 20, footer 40 and memo 60 leaves 750.
  FreeHeight = ContentHeightPx() - HeaderHeight - PreHeaderHeight - GridTop - FooterHeight - MemoHeight;
  ContentWidth = ContentWidthPx();
}

void TQarnGrid::SetMaxColumnsWidth(TCanvas* canvas) {
  std::vector<int> widest;
  // The same vector passes through all rows from row 1 on, gathering a width per column. Row 0 is
  // left out, so its text does not affect the widths.
  for (int j = 1; j < GetRows(); ++j) Rows[j]->MaxTextWidths(canvas, widest);
  for (int j = 0; j < static_cast<int>(widest.size()); ++j) Column(j)->SetWidthDmm(PixelToDmmX(widest[j], 0));
}

void TQarnGrid::Compute(TCanvas* canvas) {
  TQarnPrinter::Compute(canvas);
  ContentWidth = ContentWidthPx();
  Header.SetWidth(ContentWidth);
  Footer.SetWidth(ContentWidth);
  Memo.SetWidth(ContentWidth);
  CalcolaHeights(canvas);

  // Rows: a row that does not fit the room left starts the next vertical
  // page, below the title rows.
  int verticalPages = 1;
  int y = MarginTopPx() + HeaderHeight + PreHeaderHeight + GridTop;
  int titleHeight = 0;
  int room = FreeHeight;
  int onPage = 0;
  for (int j = 0; j < GetRows(); ++j) {
    KTableRow* row = Rows[j].get();
    int h = row->ComputeHeight(canvas);
    if (FixedRows != 0) {
      // With FixedRows set, the measured height gives way to an equal share of the free height:
      // 750 over 20 rows is 37 pixels each.
      h = FreeHeight / FixedRows;
      row->SetHeight(h, /*fixed=*/false);
    }
    // A forced break counts only once two rows stand on the page, not including repeated title
    // rows. A row taller than a page is placed all the same; room then goes negative and the next
    // row breaks.
    if (room < h || (row->NewPage && onPage >= 2)) {
      // From the second page on, the rows gain the header's space: 750 free with bands of 80 and
      // 50 becomes 880. Zeroing the heights keeps the new y from reserving that space, and the
      // page test makes this happen once.
      if (FirstPageOnlyHeader() && verticalPages == 1) {
        FreeHeight += HeaderHeight + PreHeaderHeight;
        HeaderHeight = PreHeaderHeight = 0;
      }
      y = MarginTopPx() + HeaderHeight + PreHeaderHeight + GridTop + titleHeight;
      room = FreeHeight - titleHeight;
      onPage = 0;
      ++verticalPages;
    }
    // Added after the break test, so the height is reserved on later pages, where DrawCustomPage
    // draws the title rows again.
    if (j < TitleRows) titleHeight += h;
    row->VerticalPage = verticalPages - 1;
    row->TopPx = y;
    y += h;
    room -= h;
    ++onPage;
  }

  // Columns: one that does not fit starts the next horizontal slice,
  // right of the title columns.
  int slices = 1;
  int x = MarginLeftPx();
  int titleWidth = 0;
  room = ContentWidth;
  for (int k = 0; k < GetColumns(); ++k) {
    KTableColumn* column = Columns[k].get();
    int w = column->GetWidth();
    if (FixedColumns != 0) {
      w = ContentWidth / FixedColumns;
      column->SetWidth(w);
    }
    // With a content width of 700, one title column and widths 300, 300 and 200, the third column
    // finds 100 left. It opens slice 2 at 300 from the margin, with 400 of room before it is
    // placed.
    if (room < w) {
      x = MarginLeftPx() + titleWidth;
      room = ContentWidth - titleWidth;
      ++slices;
    }
    column->HorizontalPage = slices - 1;
    column->LeftPx = x;
    x += w;
    room -= w;
    if (k < TitleColumns) titleWidth += w;
  }

  // Free cells are kept by page index, which counts slices: page p lies on
  // vertical page p / slices.
  for (auto& list : FreeCells)
    for (auto& cell : list) {
      cell->OffsetX = MarginLeftPx();
      cell->OffsetY = MarginTopPx();
      verticalPages = std::max(verticalPages, cell->Page / slices + 1);
      if (cell->DocumentNumber != 0) PageDocuments().SetItemValue(cell->Page, cell->DocumentNumber, 0);
    }
  SetPageCounts(slices, verticalPages);
  // Cleared at the very end, so that a mark raised by a size setter during the layout does not ask
  // for another one.
  SetDirty(0);
  SetNeedsCompute(false);
}

// ---- Drawing ----

clsString TQarnGrid::PageLabel(int page) const {
  int slices = std::max(HorizontalPages(), 1);
  clsString label;
  // Slices of one vertical page share a number and differ by letter. With first page number 1 and
  // 2 slices, page 3 is "2b"; with a single slice, page 0 is "1a".
  label = GetFirstPageNumber() + page / slices;
  label.Append(static_cast<char>('a' + page % slices));
  return label;
}

void TQarnGrid::DrawBand(TCanvas* canvas, KTableCell& cell, int x, int y, int page) {
  clsString own = cell.Text;
  clsString number;
  number = GetFirstPageNumber() + page;
  // The tokens are filled in on the cell itself, and the caller's text is put back afterwards,
  // also on an exception, so the next page finds them again. #PAGE# counts slices as pages: page 3
  // with first number 1 gives 4, where #N# may give "2b".
  cell.Text = own.Replace("#N#", PageLabel(page)).Replace("#PAGE#", number);
  try {
    if (cell.Text.Length() > 0) cell.DrawAt(canvas, x, y, page);
  } catch (...) {
    cell.Text = own;
    throw;
  }
  cell.Text = own;
}

int TQarnGrid::DrawCustomPage(TCanvas* canvas, int page) {
  if (g_drawingPage || Computing() || page < 0 || page >= TotalPages()) return 0;
  // Taken only after the test above, since its destructor clears the flag unconditionally: a
  // nested call holding one would release the outer page's.
  BusyFlag busy;
  try {
    int slices = HorizontalPages();
    // Pages run through the slices of one vertical page before the next: with 2 slices, page 3 is
    // vertical page 1, slice 1.
    int v = page / slices;
    int h = page % slices;
    {
      // Measuring the bands again stores the heights the layout already
      // has: that is no change of the table, and must not make every page
      // lay the whole table out again.
      const int dirty = Dirty;
      const bool needsCompute = NeedsCompute();
      // This also brings back the band heights that Compute set to 0 after the first page; the
      // shifts below need them.
      CalcolaHeights(canvas);
      Dirty = dirty;
      SetNeedsCompute(needsCompute);
    }
    int y = MarginTopPx();
    bool bandsShown = !(FirstPageOnlyHeader() && page != 0);
    if (!bandsShown) {
      // The height of the bands left out goes to the rows, so y still reaches the same memo and
      // footer position as on a page with bands.
      FreeHeight += HeaderHeight + PreHeaderHeight;
    } else {
      for (auto& cell : PreHeader) cell->DrawAt(canvas, MarginLeftPx(), y, page);
      y += PreHeaderHeight;
      DrawBand(canvas, Header, MarginLeftPx(), y, page);
      // An empty header has height 0.
      y += HeaderHeight;
    }
    y += GridTop;

    // Title columns are repeated on each slice, ahead of the slice's own columns.
    std::vector<KTableColumn*> columns;
    for (auto& c : Columns)
      if (c->Index < TitleColumns || c->HorizontalPage == h) columns.push_back(c.get());

    for (auto& rowPtr : Rows) {
      KTableRow* row = rowPtr.get();
      if (!(row->Index < TitleRows || row->VerticalPage >= v)) continue;
      // Vertical pages never decrease down the rows, so the first row past this page ends the
      // loop.
      if (row->VerticalPage > v) break;
      int rowY = row->TopPx;
      // A title row repeated from an earlier page carries the position it had below the bands, so
      // it moves up by their height where they are not drawn.
      if (row->VerticalPage != v && FirstPageOnlyHeader()) rowY -= HeaderHeight + PreHeaderHeight;
      int skip = 0;
      for (KTableColumn* column : columns) {
        if (skip != 0) {
          --skip;
          continue;
        }
        KTableCell* cell = row->Cell(column->Index);
        cell->DrawAt(canvas, column->LeftPx, rowY, page);
        // ColumnSpan is the number of further columns the cell covers: with 2, the next two
        // columns in this page's list are passed over.
        skip = cell->ColumnSpan;
      }
    }

    if (page < static_cast<int>(FreeCells.size()))
      for (auto& cell : FreeCells[page]) {
        // AddFreeCell does not set the offsets, so a cell added since the last layout gets them
        // here.
        cell->OffsetX = MarginLeftPx();
        cell->OffsetY = MarginTopPx();
        cell->DrawFree(canvas, page);
      }

    // Moves past the whole row area, however few rows were drawn, so memo and footer keep their
    // place on each page.
    y += FreeHeight;
    if (MemoHeight != 0) {
      Memo.DrawAt(canvas, MarginLeftPx(), y, page);
      y += MemoHeight;
    }
    DrawBand(canvas, Footer, MarginLeftPx(), y, page);
    DecoratePage(canvas);
    return 1;
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation unwinds the stack with this exception and it must be passed on;
    // swallowing it would end the process.
    throw;
  } catch (const std::exception&) {
    // A standard exception is reported as a page not drawn. What had already reached the canvas
    // stays there.
    return 0;
  }
}

}  // namespace qarngrafica
