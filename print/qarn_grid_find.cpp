// TQarnGrid after drawing: hit testing, mouse events, editing, search marks, moving columns and export.
#include "print/qarn_grid.h"

#include <cxxabi.h>

#include <exception>

#include "QarnBase/xml.h"
#include "framework/utilitiescomuni.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/system.h"

namespace qarngrafica {

namespace {
// The test needs both the page and the rectangle to match, because DrawnRect only says where the
// cell sat on the page stored in Page. All four edges count as inside, so neighbours sharing an
// edge both match there and the search order in GetCellAt decides.
bool Hit(KTableCell& cell, int page, int x, int y) {
  const TRect& r = cell.DrawnRect;
  return cell.Page == page && x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}
}  // namespace

// Searches free cells first, then header, footer and memo, then the table cells, so a free cell
// lying over the table wins. The zoom is divided out first: at a factor of 2, x = 100 is tested as
// 50. Free cells are tried from the back of the page's list, so the later of two overlapping ones
// is returned.
KTableCell* TQarnGrid::GetCellAt(int x, int y) {
  // Control position to page pixels.
  int px = static_cast<int>(x / PageZoomWidth());
  int py = static_cast<int>(y / PageZoomHeight());
  int page = Page();
  if (page < static_cast<int>(FreeCells.size()))
    for (auto it = FreeCells[page].rbegin(); it != FreeCells[page].rend(); ++it)
      if (Hit(**it, page, px, py)) return it->get();
  for (KTableCell* band : {&Header, &Footer, &Memo})
    if (Hit(*band, page, px, py)) return band;
  for (auto& row : Rows)
    for (int c = 0; c < GetColumns(); ++c) {
      KTableCell* cell = row->Cell(c);
      if (Hit(*cell, page, px, py)) return cell;
    }
  return nullptr;
}

void TQarnGrid::Click() {
  if (KTableCell* cell = GetCellAt(MouseX(), MouseY())) {
    // Set before the handler runs, and kept afterwards as the cell ChangeClickedCell will edit.
    ClickedCell = cell;
    if (GrayMode) {
      // A second click on the same cell takes the gray off again.
      cell->Grayed = !cell->Grayed;
      Preview();
    }
    if (OnClickCell) OnClickCell(this, cell);
  }
  TQarnPrinter::Click();
}

void TQarnGrid::DblClick() {
  if (KTableCell* cell = GetCellAt(MouseX(), MouseY())) {
    ClickedCell = cell;
    SetStyleEditor(cell->GetEffectiveStyle(), ClsStringToAnsi(cell->Text));
    if (OnDblClickCell) OnDblClickCell(this, cell);
  }
  TQarnPrinter::DblClick();
}

void TQarnGrid::MouseMove(vcl::TShiftState shift, int x, int y) {
  if (CellCursor() || OnMouseMoveOnCell) {
    // An exception from the lookup or the handler ends here, so the inherited MouseMove below
    // still runs.
    try {
      if (KTableCell* cell = GetCellAt(x, y)) {
        ClickedCell = cell;
        if (vcl::TControl* cursor = CellCursor()) {
          const TRect& r = cell->DrawnRect;
          cursor->SetBounds(Left() + r.Left, Top() + r.Top, r.Width(), r.Height());
          cursor->SetVisible(true);
        }
        if (OnMouseMoveOnCell) OnMouseMoveOnCell(this, cell);
      }
    } catch (const abi::__forced_unwind&) {
      // Thread cancellation unwinds through this type; a handler that swallowed it would abort the
      // process.
      throw;
    } catch (const std::exception&) {
    }
  }
  TQarnPrinter::MouseMove(shift, x, y);
}

// Works on the stored ClickedCell, which MouseMove can also set. Cancelling the input box gives
// back the default text, so the cell then keeps its text and the result is still 1.
int TQarnGrid::ChangeClickedCell() {
  if (!ClickedCell) return 0;
  AnsiString answer =
      vcl::InputBox("Contenuto cella", "Inserisci il testo", ClsStringToAnsi(ClickedCell->Text));
  ClickedCell->SetText(AnsiToClsString(answer));
  Preview();
  return 1;
}

bool TQarnGrid::MoveColumn(int from, int to) {
  int n = GetColumns();
  if (from >= 0 && from < n && to >= 0 && to < n && from != to) {
    auto moved = std::move(Columns[from]);
    Columns.erase(Columns.begin() + from);
    // The index applies after the erase, so the column ends up exactly at to: moving 0 to 2 in A B
    // C D gives B C A D.
    Columns.insert(Columns.begin() + to, std::move(moved));
  }
  for (int i = 0; i < n; ++i) Columns[i]->Index = i;
  // Each row holds its own cells, so they must follow the column or texts would appear under the
  // wrong one.
  for (auto& row : Rows) row->MoveCell(from, to);
  SetDirty(1);
  return true;
}

// ---- Search marks ----

int TQarnGrid::CheckCells(const clsString& text) {
  CurrentChecked = nullptr;
  clsString wanted = text.Lower();
  int marked = 0;
  for (int c = 0; c < GetColumns(); ++c)
    for (int r = 0; r < GetRows(); ++r) {
      KTableCell* cell = Rows[r]->Cell(c);
      // Both sides are lowered, which makes the match ignore case. Assigning the result either way
      // also clears marks left by an earlier search.
      cell->Checked = cell->Text.Lower().FindUnquoted(wanted, 0, 0, 0) >= 0;
      marked += cell->Checked;
    }
  // Moves to the first match, which can change the shown page.
  SelectCheckedFirst();
  return marked;
}

int TQarnGrid::UnCheckCells() {
  CurrentChecked = nullptr;
  for (int c = 0; c < GetColumns(); ++c)
    for (int r = 0; r < GetRows(); ++r) Rows[r]->Cell(c)->Checked = false;
  return GetColumns() * GetRows();
}

// Walks row by row from the cell next to CurrentChecked, or from the first or last cell when there
// is none. The direction steps both rows and columns, so it should be 1 or -1.
KTableCell* TQarnGrid::SelectChecked(int direction) {
  // A walk that does not advance would find the same cell for ever.
  if (direction == 0) return nullptr;
  int row = 0, column = 0;
  if (CurrentChecked) {
    row = CurrentChecked->RowIndex;
    // May fall outside the row. With 3 columns, going on from column 2 gives 3: the inner loop is
    // skipped and the walk resumes at column 0 of the next row.
    column = CurrentChecked->ColumnIndex + direction;
  } else {
    row = direction > 0 ? 0 : GetRows() - 1;
    KTableRow* r = Row(row);
    CurrentChecked = r ? r->Cell(direction > 0 ? 0 : GetColumns() - 1) : nullptr;
    if (CurrentChecked) {
      row = CurrentChecked->RowIndex;
      column = CurrentChecked->ColumnIndex;
    }
  }
  if (!CurrentChecked) return nullptr;
  // Cleared before the walk, so finding nothing leaves it null and the next call starts from the
  // end again.
  CurrentChecked = nullptr;
  for (; row >= 0 && row < GetRows(); row += direction) {
    for (; column >= 0 && column < GetColumns(); column += direction) {
      KTableCell* cell = Rows[row]->Cell(column);
      if (cell->Checked) {
        CurrentChecked = cell;
        break;
      }
    }
    if (CurrentChecked) break;
    column = direction > 0 ? 0 : GetColumns() - 1;
  }
  if (CurrentChecked) {
    KTableColumn* c = Column(CurrentChecked->ColumnIndex);
    KTableRow* r = Row(CurrentChecked->RowIndex);
    // Pages run slice by slice within a vertical page: with 2 slices, slice 1 of vertical page 1
    // is page 3.
    SetPage(c->HorizontalPage + r->VerticalPage * HorizontalPages());
    Invalidate();
  }
  return CurrentChecked;
}

KTableCell* TQarnGrid::SelectCheckedFirst() {
  CurrentChecked = nullptr;
  return SelectChecked(1);
}

KTableCell* TQarnGrid::SelectCheckedLast() {
  CurrentChecked = nullptr;
  return SelectChecked(-1);
}

// ---- Export ----

clsString TQarnGrid::Export(bool withStyles, const clsString& moduleName) {
  clsString out;
  try {
    if (withStyles) {
      clsXML xml;
      ExportConfiguration(&xml, moduleName);
      out = xml.GetXML("\t", /*compact=*/false);
      out.Append('\f');
    }
    for (auto& row : Rows) {
      for (int c = 0; c < GetColumns(); ++c) {
        KTableCell* cell = row->Cell(c);
        if (withStyles) {
          out.Append(cell->GetStyleName());
          out.Append('\f');
        }
        // A line feed ends a row in the output, so one inside a cell must become a bar. A row with
        // the cells "a", line feed, "b" and then "c" is written as a|b, tab, c, tab, line feed.
        out.Append(cell->Text.ReplaceChar('\n', '|'));
        out.Append('\t');
      }
      out.Append('\n');
    }
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
    // Drops the partial text, so a caller never gets half a table.
    return clsString();
  }
  return out;
}

void TQarnGrid::CopyToClipBoard() {
  try {
    // Export has already replaced the line feeds inside cells, so only row ends become CR LF here.
    clsString text = Export(/*withStyles=*/false, clsString())
                         .Replace("\n", "\r\n", /*firstOnly=*/false,
                                  /*matchCase=*/true);
    // An empty result, from an empty table or a failed export, leaves the clipboard as it was.
    if (text.Length() > 0) vcl::Clipboard()->SetTextBuf(text.c_str());
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
  }
}

void TQarnGrid::ShowGrid(vcl::TStringGrid* grid) {
  if (!grid) return;
  try {
    grid->SetRowCount(GetRows());
    grid->SetColCount(GetColumns());
    for (int i = 0; i < GetRows(); ++i)
      for (int j = 0; j < GetColumns(); ++j) {
        // Widths are set once, during the first row, so a table without rows leaves them alone.
        if (i == 0) {
          int w = Columns[j]->WidthDmm;
          // Scales by 96/180: a width of 360 gives 192, and a column with no positive width counts
          // as 180 and gives 96.
          grid->SetColWidths(j, vcl::MulDiv(w > 0 ? w : 180, 96, 180));
        }
        clsString text =
            Rows[i]->Cell(j)->Text.ReplaceChar('\n', ' ').ReplaceChar('\r', ' ').ReplaceChar('\t', ' ');
        grid->SetCells(j, i, ClsStringToAnsi(text));
      }
    grid->Refresh();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
  }
}

}  // namespace qarngrafica
