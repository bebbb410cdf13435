// TQarnGrid: the page printer for tables. It holds a table of the KTable
// model (columns, rows of cells, free cells placed on given pages, and the
// header, footer, memo and up to six pre-header cells) and lays it out over
// pages: rows that do not fit go to the next vertical page, columns that do
// not fit to the next horizontal slice of the same page, and title rows
// and columns repeat on every page. Pages are labelled by vertical page and
// slice ("1a", "1b", "2a" ...).
//
// After drawing, it finds the cell under the mouse, reacts to clicks with
// its cell events, edits the clicked cell's text, marks and steps through
// the cells that contain a search text, moves columns, and hands the table
// out as tab-separated text, on the clipboard or into a string grid.
//
// The grid owns its columns, rows and free cells. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "print/ktable.h"
#include "print/qarn_printer.h"

namespace vcl {
class TStringGrid;
}

namespace qarngrafica {

using TCellEvent = std::function<void(vcl::TObject* sender, KTableCell* cell)>;

class TQarnGrid : public TQarnPrinter {
 public:
  explicit TQarnGrid(vcl::TComponent* owner);
  ~TQarnGrid() override;

  // ---- Events (Sender is the grid) ----
  TCellEvent OnClickCell;
  TCellEvent OnDblClickCell;
  TCellEvent OnMouseMoveOnCell;

  // ---- Published properties ----
  int GetSelRowIndex() const { return SelRowIndex; }
  void SetSelRowIndex(int v) { SelRowIndex = v; }
  int GetSelColIndex() const { return SelColIndex; }
  void SetSelColIndex(int v) { SelColIndex = v; }
  int GetTitleRows() const { return TitleRows; }
  void SetTitleRows(int v);
  int GetTitleColumns() const { return TitleColumns; }
  void SetTitleColumns(int v);
  // 0 off; else that many columns (rows) share the width (free height).
  int GetFixedColumns() const { return FixedColumns; }
  void SetFixedColumns(int v) { FixedColumns = v, SetDirty(1); }
  int GetFixedRows() const { return FixedRows; }
  void SetFixedRows(int v) { FixedRows = v, SetDirty(1); }
  int GetGridTopDmm() const { return GridTopDmm; }
  void SetGridTopDmm(int v) { GridTopDmm = v, SetDirty(1); }
  bool GetGrayMode() const { return GrayMode; }
  void SetGrayMode(bool v) { GrayMode = v; }

  // ---- Bands ----
  // Text, style (a negative one keeps the cell's), picture file (loaded
  // through the picture cache; empty when it cannot be) and its place.
  // SetPreHeader takes indexes 0 to 5 only and creates the cells up to it.
  virtual void SetPreHeader(const clsString& text, int index, int style, AnsiString pictureFile,
                            enPicturePos position, int pictureWidthDmm, int pictureInsetDmm);
  virtual void SetHeader(const clsString& text, int style, AnsiString pictureFile, enPicturePos position,
                         int pictureWidthDmm, int pictureInsetDmm);
  virtual void SetFooter(const clsString& text, int style, AnsiString pictureFile, enPicturePos position,
                         int pictureWidthDmm, int pictureInsetDmm);
  virtual void SetMemo(const clsString& text, int style);

  // ---- Building ----
  // The column (row) at index, creating the missing ones; null when
  // negative.
  KTableColumn* Column(int index);
  KTableRow* Row(int index);
  // A non-zero mark asks the printer to lay the table out again.
  void SetDirty(int mark);
  int GetDirty() const { return Dirty; }
  int GetColumns() const { return static_cast<int>(Columns.size()); }
  int GetRows() const { return static_cast<int>(Rows.size()); }
  void SetColumnWidthDmm(int column, int dmm);
  // 0 for a negative index.
  int GetColumnWidthDmm(int column);
  int GetColumnWidth(int column);
  int GetGridWidthDmm();
  void SetColumnStyle(int column, int style);
  void SetColumnsStyle(int count, int style);
  // With widths: column i gets widths[i]. Without: the first count
  // columns (count <= 0: all, at least 1) share the content width.
  void SetColumnsWidthDmm(int count, const int* widths);
  void SetColumnsWidthDmm(int count, int dmm);
  // The cell (created) gets the text; null for a negative index.
  KTableCell* SetCellText(int row, int column, const clsString& text);
  KTableCell* SetCell(int row, int column, const clsString& text, int style);
  // Puts the pieces of text split at separator (empty pieces kept) into
  // cells 0, 1, 2 ... of the row.
  void SetRowText(int row, const clsString& text, char separator);
  void AddRow(const clsString& text, char separator);
  // Sets the cell at the insertion point and moves it one column on; a
  // width of 0 or more is given to that column.
  KTableCell* AddCell(const clsString& text, int style, int widthDmm);
  // count -1: up to the last column. The last cell added; null for 0.
  KTableCell* AddCells(int count, int style, const clsString& text, int widthDmm);
  void AddEmptyCell(int style) { AddCell(clsString(), style, -1); }
  KTableCell* SelectFirstCell();
  KTableCell* SelectCell(int column);
  KTableCell* SelectNextCell();
  KTableRow* SelectNextRow(bool firstColumn, bool newPage);
  void SelectNextPage() { SelectNextRow(/*firstColumn=*/true, /*newPage=*/true); }
  void RemoveLastRow();
  // A cell placed at rectDmm on page (0-based index); null for a negative
  // page. The table gets at least as many vertical pages as that needs.
  KTableCell* AddFreeCell(const clsString& text, int page, int freeCellPage, TRect rectDmm, int style,
                          int userValue, int documentNumber, const clsString& pictureFile);
  // Empties the table: rows, columns and free cells.
  void DestroyRows();
  // The first positive FreeCellPage of the free cells of the shown page; 0.
  int GetFreeCellPage();

  // ---- Layout and drawing ----
  void CalcolaHeights(TCanvas* canvas);
  // Widens each column to the widest text below the first row.
  void SetMaxColumnsWidth(TCanvas* canvas);
  int GetContentWidthDmm() override;
  void Compute(TCanvas* canvas) override;
  // 1 when drawn; 0 while another grid page is being drawn, while the
  // printer lays out, for a page outside the table, or after an error.
  int DrawCustomPage(TCanvas* canvas, int page) override;
  // The label of page: vertical page number and slice letter ("2b").
  clsString PageLabel(int page) const;

  // ---- Hit testing, editing, search, export ----
  // The cell drawn at a control position on the shown page; null.
  KTableCell* GetCellAt(int x, int y);
  // Edits the clicked cell's text in an input box; 1, or 0 with no cell.
  int ChangeClickedCell() override;
  bool MoveColumn(int from, int to);
  // Marks the cells containing text (case ignored); the number marked.
  int CheckCells(const clsString& text);
  // Clears every mark; the number of cells visited.
  int UnCheckCells();
  // The next (+1) or previous (-1) marked cell, whose page is shown;
  // null when there is no further one (and the walk starts over).
  KTableCell* SelectChecked(int direction);
  KTableCell* SelectCheckedNext() { return SelectChecked(1); }
  KTableCell* SelectCheckedPrevious() { return SelectChecked(-1); }
  KTableCell* SelectCheckedFirst();
  KTableCell* SelectCheckedLast();
  // Tab-separated rows, "|" for a line break inside a cell; with styles,
  // the configuration and each cell's style name first. Empty after an
  // error.
  clsString Export(bool withStyles, const clsString& moduleName);
  void CopyToClipBoard();
  void ShowGrid(vcl::TStringGrid* grid);

  // ---- State ----
  int PreHeaderHeight = 0;
  int HeaderHeight = 0;
  int FooterHeight = 0;
  int MemoHeight = 0;
  int GridTop = 0;
  int ContentWidth = 0;
  int FreeHeight = 0;
  std::vector<std::unique_ptr<KTableColumn>> Columns;
  std::vector<std::unique_ptr<KTableRow>> Rows;
  // For each page index, the free cells placed on it.
  std::vector<std::vector<std::unique_ptr<KTableCell>>> FreeCells;
  KTableCell Header;
  KTableCell Footer;
  KTableCell Memo;
  std::vector<std::unique_ptr<KTableCell>> PreHeader;
  // Inner padding of every cell, dmm.
  int CellPadding = 1;
  int Dirty = 0;
  bool GrayMode = false;
  int SelRowIndex = 0;
  int SelColIndex = 0;
  int TitleRows = 0;
  int TitleColumns = 0;
  int FixedColumns = 0;
  int FixedRows = 0;
  KTableCell* CurrentChecked = nullptr;
  KTableCell* ClickedCell = nullptr;
  int GridTopDmm = 10;

 protected:
  void Click() override;
  void DblClick() override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;

 private:
  void SetBand(KTableCell& cell, const clsString& text, int style, const AnsiString& pictureFile,
               enPicturePos position, int pictureWidthDmm, int pictureInsetDmm);
  // Draws a band cell with its page placeholders replaced.
  void DrawBand(TCanvas* canvas, KTableCell& cell, int x, int y, int page);
};

}  // namespace qarngrafica
