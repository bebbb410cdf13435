// TOrvanteSheet: a grid that shows and edits one sheet of the spreadsheet
// store an archive keeps in its system tables: every cell a row of
// ZSYST_CELLS, every sheet a row of ZSYST_SHEETS (column widths and row
// heights in dmm: 0 the grid's default, negative hidden), every style a row
// of ZSYST_STYLES.
//
// The control is bound to a data source whose query holder holds an open
// query over the cells of the sheet; through it the control reaches the
// archive for sizes, styles, formula computation and the sheet operations.
// Grid row 0 shows the column names (A, B, ...), grid column 0 the row
// numbers; grid cell (FixedCols + c - 1, FixedRows + r - 1) is sheet cell
// (r, c), both counted from 1.
//
// A formula cell is computed each time its text is asked for (every paint,
// every opening of the editor), and the result written into its Value and
// Error. Typing into a cell changes its Value only.
//
// The data source is the caller's; the control owns its hub. Every operation
// swallows the exceptions of the archive and the query holder. GUI thread
// only.
#pragma once

#include <string>

#include "QarnBase/strings.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "controls/orvante_data_source.h"
#include "controls/orvante_source_grid.h"

class TOrvanteSheet : public TOrvanteSourceGrid {
 public:
  using clsString = qarnbase::clsString;
  using clsCInts = qarnbase::clsCInts;
  using clsCStrings = qarnbase::clsCStrings;

  explicit TOrvanteSheet(vcl::TComponent* owner);
  ~TOrvanteSheet() override;

  // -1 until set or derived from the query (its master's idSheet, or
  // "idSheet=" in its statement) by a reload.
  int SheetID() const { return sheetId_; }
  // Each reloads when the value changes.
  void SetSheetID(int id);
  bool ShowHidden() const { return showHidden_; }
  void SetShowHidden(bool show);
  // The least number of data rows and columns shown, used or not, so that a
  // new sheet has cells to type into; 0 and 0 (the default) show one row and
  // one column beyond the used ones only. Reloads when changed.
  void SetMinimumSize(int rows, int columns);

  // Rebuilds the grid from the archive: size from the last used row and
  // column plus one empty of each, sizes from ZSYST_SHEETS. No size change
  // made meanwhile is stored back.
  void ShowData() override;
  // The query holder's row holding the grid cell, or -1; with select the
  // holder's cursor moves there (to no row when there is none).
  int SelectDataSetRow(int ARow, int ACol, bool select);
  // The archive's result of formula, its error text in errorText; empty
  // (errorText unchanged) without an archive or when computing threw.
  clsString Compute(const clsString& formula, clsString& errorText);
  // The text the cell shows.
  vcl::AnsiString GetCellText(int ACol, int ARow) { return GetEditText(ACol, ARow); }

  // Sheet operations: false without a query holder or archive; otherwise
  // what the archive answers. Positions are grid positions.
  bool Compute();
  bool FillSheet();
  void DefaultSheetColumnWidths();
  void DefaultSheetRowHeights();
  bool MergeSheetFromCSV(int ARow, int ACol, const clsCStrings& lines, char separator, char quote);
  bool InsertSheetElements(int ARow, int rowCount, int ACol, int colCount);
  // Each stored size in the ranges changes sign (hide or show), then reload.
  bool HideSheetElements(int ARow, int rowCount, int ACol, int colCount);
  bool RemoveSheetElements(int ARow, int rowCount, int ACol, int colCount);
  // Reads an XBRL instance document (its text, not a file name) into the
  // archive and this sheet: context labels as variables, reference cells
  // computed, the facts listed from sheet row 2 on. False when it did not
  // run to its end: a document that is not well-formed XML changes nothing.
  bool ImportXBRL(clsString xmlText);
  // Why the last ImportXBRL returned false (in the library's code page).
  const std::string& ImportFailure() const { return importFailure_; }

  // Handles one notification; false for null or while one is handled.
  bool NotifyMe(const clsNotifyMessage* message);
  void Dispatch(void* message) override;

  // The pixel sizes the last reload gave the data columns and rows (0 =
  // hidden).
  const clsCInts& LoadedColWidths() const { return colWidths_; }
  const clsCInts& LoadedRowHeights() const { return rowHeights_; }

 protected:
  void DrawCell(int ACol, int ARow, const vcl::TRect& rect, vcl::TGridDrawState state) override;
  bool SelectCell(int ACol, int ARow) override;
  vcl::AnsiString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const vcl::AnsiString& value) override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;
  // Enter writes the cell being typed and moves down a row, as in every
  // sheet.
  void KeyPress(char& key) override;

 private:
  TOrvanteDataSet* DataSet() const;
  TOrvanteArchive* Archive() const;
  // The query holder when it is connected and has an archive, else null.
  TOrvanteDataSet* ConnectedDataSet() const;
  int SheetRow(int ARow) const { return ARow - FixedRows() + 1; }
  int SheetCol(int ACol) const { return ACol - FixedCols() + 1; }
  bool IsDataCell(int ACol, int ARow) const { return ARow >= FixedRows() && ACol >= FixedCols(); }
  // Derives the sheet id from the query when none was set.
  void DeriveSheetId(TOrvanteDataSet* ds, TOrvanteArchive* archive);
  // Reads one size array of ZSYST_SHEETS into the grid and list.
  void LoadSizes(TOrvanteArchive* archive, int query, bool columns);
  void StoreSizes(bool columns);
  // Styles the canvas for data row r; returns the flag word and may change
  // text through the style's display formula.
  int ApplyStyle(TOrvanteArchive* archive, int style, clsString& text);
  // Runs one sheet operation of the archive, repaints, swallows exceptions.
  template <class Op>
  bool SheetOperation(Op&& op);

  int sheetId_ = -1;
  std::string importFailure_;
  bool showHidden_ = false;
  int minimumRows_ = 0;
  int minimumColumns_ = 0;
  int rowIndex_ = -1, colIndex_ = -1, formulaIndex_ = -1, valueIndex_ = -1, errorIndex_ = -1,
      styleIndex_ = -1;
  clsCInts colWidths_;
  clsCInts rowHeights_;
  int selectedRow_ = -1, selectedCol_ = -1;
  bool loading_ = false;
  bool notifying_ = false;
  bool selecting_ = false;
};
