// TOrvoGrid: a data-aware grid that draws itself cell by cell. It keeps no
// cell values: only the geometry (column widths, one row height, the first
// visible row and column), the current cell, the column captions, a bit set
// of selected rows and the mouse's drag state. Every text it draws comes
// from the virtual GetCellText(col, row); descendants fill the widths and
// captions and supply the texts (a plain grid shows "(col,row)").
//
// Cell operations take the column first and the row second. Rows are
// counted from FirstRow below the header row, columns from FirstCol right
// of the fixed column of row headers.
//
// The current cell can be edited in the in-place editor of TOrvoEdit; the
// keys the editor does not want move the current cell (EditorKeyDown). A
// cell is entered with its whole text selected, so typing replaces it; F2
// or a click in the text edits it in place.
// A right click offers copying all rows to the clipboard and pasting the
// clipboard's text from the current cell on.
//
// Owns its lists; the popup menu and the corner button belong to their
// owners. GUI thread only: the paint and first-row guards are shared by all
// grids of the process.
#pragma once

#include <functional>
#include <vector>

#include "QarnBase/strings.h"
#include "controls/orvo_scrolling.h"
#include "platform/vcl/menus.h"

enum TOrvoGridOption {
  ogLeftLines,
  ogTopLines,
  ogRightLines,
  ogBottomLines,
  ogEditing,
  ogCanSelectRow,
  ogNoRowHeaders,
  ogNoColumnHeaders,
  ogLineFeedByRow,
  ogNoAutomaticAddRow,
  ogScroll,
  ogRowHeadersStartFromOne,
};
using TOrvoGridOptions = vcl::Set<TOrvoGridOption>;

// (Sender, previous row, previous column, new row, new column).
using TOrvoRowColChangedEvent =
    std::function<void(vcl::TObject* sender, int value, int max, int subValue, int subMax)>;

class TOrvoGrid : public TOrvoScrolling {
 public:
  using clsString = qarnbase::clsString;
  using clsStrings = qarnbase::clsStrings;
  using clsCInts = qarnbase::clsCInts;

  // Cell colours (0x00BBGGRR).
  static constexpr int kHeaderColor = 0xC8C8C8;
  static constexpr int kMarkColor = 0x00FFFF;  // selected row, column to move
  static constexpr int kCurrentRowColor = 0xDCD296;
  static constexpr int kOddRowColor = 0xE6E6E6;
  static constexpr int kEvenRowColor = 0xFFFFFF;

  explicit TOrvoGrid(vcl::TComponent* owner);

  // ----- Properties -----
  int GetCol() const { return col_; }
  int GetRow() const { return row_; }
  void SetCol(int c) { SetColRow(c, row_, false); }
  void SetRow(int r) { SetColRow(col_, r, false); }
  int GetFirstCol() const { return firstCol_; }
  int GetFirstRow() const { return firstRow_; }
  // Ends the editing; a column outside 0 .. ColCount - 1 changes nothing.
  // The horizontal bar is not moved.
  void SetFirstCol(int c);
  // Ends the editing; a negative row scrolls to 0, one >= RowCount changes
  // nothing. Moves the vertical bar.
  void SetFirstRow(int r);
  int GetRowCount() const { return rowCount_; }
  // Grows the selection to cover n rows (it never shrinks); the scroll
  // range is set by Reload. Nothing for a negative n.
  void SetRowCount(int n);
  int GetColCount() const { return colCount_; }
  void SetColCount(int n);
  int GetInsideMargin() const { return insideMargin_; }
  void SetInsideMargin(int m);
  int GetFixedColWidth() const { return fixedColWidth_; }
  void SetFixedColWidth(int w) { fixedColWidth_ = w; }
  TOrvoGridOptions GetOptions() const { return options_; }
  void SetOptions(TOrvoGridOptions options);
  // Recomputed by every paint (and by an editor placed before the first)
  // from the font: the height of "W" plus 6.
  int GetRowHeight() const { return rowHeight_; }
  void SetRowHeight(int h) { rowHeight_ = h; }
  int GetVisibleRows() const { return visibleRows_; }
  int GetLastVisibleRow() const { return lastVisibleRow_; }
  int GetLastVisibleColumn() const { return lastVisibleColumn_; }
  int GetGridHeight() const { return gridHeight_; }
  int GetGridWidth() const { return gridWidth_; }
  int GetHeaderHeight() const { return headerHeight_; }
  bool GetAutoSizeFixedCol() const { return autoSizeFixedCol_; }
  void SetAutoSizeFixedCol(bool value) { autoSizeFixedCol_ = value; }
  int GetEditColumn() const { return editColumn_; }
  void SetEditColumn(int c) { editColumn_ = c; }
  const vcl::AnsiString& GetTextAskDeleteRow() const { return textAskDeleteRow_; }
  void SetTextAskDeleteRow(const vcl::AnsiString& text) { textAskDeleteRow_ = text; }
  vcl::AnsiString GetCurrentCellText();
  void SetCurrentCellText(const vcl::AnsiString& text);
  int GetMoveColumn() const { return moveColumn_; }
  const std::vector<int>& ColWidths() const { return colWidths_; }
  vcl::TPopupMenu* PopupMenu() const { return popupMenu_; }

  TOrvoRowColChangedEvent OnRowColChanged;

  // ----- Layout and drawing -----
  virtual void RefreshRow(int row);
  virtual void RefreshCurrentRow();
  virtual void DrawCell(int col, int row, int left, int top, int right, int bottom, vcl::TColor color);
  // The caption of col; empty out of range.
  virtual clsString GetColHeader(int col) const;
  virtual void DrawColHeaderCell(int col, int left, int top, int right, int bottom, vcl::TColor color);
  // The decimal text of number.
  virtual clsString GetRowHeader(int number) const;
  virtual void DrawRowHeaderCell(int number, int left, int top, int right, int bottom, vcl::TColor color);
  // The bevel plus the frame lines the options ask for (text-drawing flags).
  virtual int GetFrame() const;
  // The cell under the client point (x, y); false right of the last column.
  // The row is not checked: the header row gives FirstRow - 1.
  virtual bool GetCell(int x, int y, int& col, int& row) const;
  virtual int GetRowAt(int y) const;
  // Draws the whole control; with noCells only headers and background.
  virtual void RePaint(const bool noCells);
  // "(col,row)" here.
  virtual clsString GetCellText(int col, int row);
  // Stores nothing here; only ends the editing.
  virtual void SetCellText(int col, int row, const clsString& text);
  // The cell's client rectangle; false with (0, 0, 1, 1) for a cell out of
  // range or scrolled out to the left or top. Rows up to RowCount inclusive.
  virtual bool GetCellRect(vcl::TRect& rect, int col, int row);

  // ----- Editing and moving -----
  // Moves the current cell, saving and closing the editor first; with edit
  // (and ogEditing, and the edit column) opens the editor on it.
  bool SetColRow(int col, int row, bool edit);
  virtual bool ChangeColWidth(const int col, const int delta);
  // Stores nothing and reports success here.
  virtual bool SaveCellText(int col, int row, const clsString& text);
  // Why SaveCellText did not take text: the message shown while the
  // editor keeps the typing.
  virtual vcl::AnsiString NotStoredReason(int col, int row, const clsString& text);
  // How a refusal names the cell it was typed into ("Row 28, id: "), put
  // before its reason; "" where the reason names it already.
  virtual vcl::AnsiString RefusedCellName(int col, int row);
  virtual void RowColChanged(int oldCol, int oldRow);
  virtual void ExchangeColumns(int a, int b);
  virtual void MoveColumn(int from, int to);
  // Row == RowCount adds a row first (unless ogNoAutomaticAddRow).
  virtual bool SelectCell(int col, int row, bool edit);
  // True when the cell was chosen and its editor took the focus.
  virtual bool SetCellFocus(int col, int row);
  virtual bool SaveText();
  virtual void SetText();

  // ----- Row selection (rows >= RowCount are ignored) -----
  virtual void ToggleRow(int row);
  virtual void SelectRow(int row);
  virtual void UnSelectRow(int row);
  virtual void SelectAllRows();
  virtual void UnSelectAllRows();
  virtual void ToggleAllRows();
  // Selects nothing here; only invalidates.
  virtual void SelectDuplicatedRows(const clsString& fields);
  // The selected rows in ascending order; their count.
  virtual int GetSelectedRows(clsCInts& rows);
  virtual bool RowIsSelected(int row) const;

  // ----- Row commands -----
  virtual bool AddRows(int count);
  virtual int DeleteSelectedRows();
  virtual int DuplicateSelectedRows();
  virtual int CopySelectedRows(clsStrings& list, bool trim, int separator, bool header);
  virtual int SaveSelectedRows(const clsString& path, bool trim, int separator, bool header);
  // action 0 deletes, 1 saves to path, 2 lists into list the selected rows;
  // 0 when none is selected.
  virtual int ExecuteOnSelectedRows(int action, const clsString& path, clsStrings& list, bool trim,
                                    int separator, bool header);
  virtual int DuplicateRow(const int row);
  virtual int DeleteRow(const int row);
  virtual int DeleteRows(const clsCInts& rows);
  virtual int SaveToList(clsStrings& list, bool trim, int separator, bool selectedOnly, const clsCInts& rows,
                         bool header);
  virtual int SaveToTxt(const clsString& path, bool trim, int separator, bool selectedOnly,
                        const clsCInts& rows, bool header) const;

  // The two clipboard commands of the context menu, without their
  // questions: copy puts every row (with a header line) on the clipboard,
  // paste writes the clipboard's lines into the cells from the current
  // cell on. A cell holding a tab, a line break or a double quote is
  // written in double quotes (inner ones doubled), and paste reads it back
  // the same way, so copying and pasting gives the same cells.
  void CopyToClipboard();
  void PasteFromClipboard();
  // The context menu's command (Tag 0 copy, 1 paste), asked first.
  void PopupCommand(vcl::TObject* sender);

  // One clipboard cell quoted when it must be; and a line cut back into
  // its cells.
  static clsString QuoteCell(const clsString& text);
  static std::vector<clsString> SplitCells(const clsString& line);
  // The clipboard text cut into lines at line breaks outside quotes (CR LF
  // counts as one; a final break adds no empty line).
  static std::vector<clsString> SplitLines(const clsString& text);

  // ----- Overrides -----
  void SetFocus() override;
  bool Reload(const bool connect) override;
  vcl::AnsiString GetSourceText() override;
  void SetSourceText(const vcl::AnsiString& text) override;
  vcl::AnsiString GetEditText() override;
  void SetEditText(const vcl::AnsiString& text) override;
  vcl::TRect GetEditorFrame() override;
  bool EditorKeyDown(vcl::Word& key, vcl::TShiftState shift) override;
  bool EditorKeyPress(char& key) override;
  void HorizontalScrollBarChanged(vcl::TObject* sender) override;
  void VerticalScrollBarChanged(vcl::TObject* sender) override;

  // Public so that tests and the program can drive the mouse headless.
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  bool DoMouseWheel(vcl::TShiftState shift, int wheelDelta, vcl::TPoint mousePos) override;

 protected:
  void Paint() override;
  void DataChanged(const clsNotifyMessage* message) override;
  void CursorChanged(const clsNotifyMessage* message) override;
  void CursorWillChange(const clsNotifyMessage* message) override;

  // Writes text into one cell rectangle through the shared text drawer.
  void DrawText(const clsString& text, int flags, int left, int top, int right, int bottom,
                vcl::TColor color);
  // The guide line of a column resize at x.
  void DrawResizeLine(int x);
  bool RowHeaders() const { return !options_.Contains(ogNoRowHeaders); }
  bool ColHeaders() const { return !options_.Contains(ogNoColumnHeaders); }
  bool Editing() const { return Editor() && Editor()->Visible(); }

  std::vector<clsString> captions_;
  std::vector<int> colWidths_;
  int rowCount_ = 0;
  int colCount_ = 0;

 private:
  void ShowPopup(int x, int y);
  // The grid area, the row height and the rows in view, from the size and
  // the font (each paint, and an editor placed before the first paint).
  void Measure();
  // Where GetEditorFrame's steps of one row would leave FirstRow, and
  // whether any row step can place the current cell.
  int FirstRowTheStepsReach() const;
  // Whether the current cell lies wholly in the grid with `first` as the
  // first row shown.
  bool CellFitsUnder(int first) const;
  bool CellRowPlaceable() const;

  int insideMargin_ = 1;
  int fixedColWidth_ = 0;
  TOrvoGridOptions options_;
  int rowHeight_ = 0;
  int visibleRows_ = 0;
  int lastVisibleRow_ = -1;
  int gridHeight_ = 0;
  int gridWidth_ = 0;
  bool autoSizeFixedCol_ = true;
  int lastVisibleColumn_ = -1;
  int editColumn_ = -1;
  vcl::AnsiString textAskDeleteRow_{"Delete row #row#?"};
  int col_ = 0;
  int row_ = 0;
  int firstCol_ = 0;
  int firstRow_ = 0;
  int headerHeight_ = 0;
  int moveColumn_ = -1;
  int dragColumn_ = -1;
  int dragRow_ = -1;
  int dragFirstRow_ = -1;
  int dragX_ = -1;
  int dragY_ = -1;
  // Bit (r mod 32) of entry (r div 32) is row r.
  std::vector<uint32_t> selection_;
  vcl::TPopupMenu* popupMenu_ = nullptr;
};
