// Grids: TCustomGrid (cells in rows and columns drawn by the layer, fixed
// rows and columns at the top and left, widths and heights per column and
// row, a current cell and a selection, scroll bars, an in-place editor, and
// columns and rows that the mouse resizes and moves), TDrawGrid (its hooks
// as events) and TStringGrid (a text per cell).
//
// A grid keeps no values: descendants draw each cell (DrawCell) and hand
// texts to and from the editor (GetEditText, SetEditText); the other hooks
// tell of moves, sizes and selections. Cell coordinates take the column
// first, as the class library's grids do; pixel coordinates are the grid's
// own (its frame included).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/drop_down.h"
#include "platform/vcl/edit.h"

namespace vcl {

enum TGridOption {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking
};
using TGridOptions = Set<TGridOption>;
enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = Set<TGridDrawStateItem>;
enum TEditStyle { esSimple, esEllipsis, esPickList };

struct TGridCoord {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};
// Cells from (Left, Top) to (Right, Bottom), both ends included.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

class TCustomGrid;

// The editor a grid lays over its current cell: a one-line edit without a
// frame that sends the keys that move between cells to the grid.
class TInplaceEdit : public TCustomEdit {
 public:
  explicit TInplaceEdit(TComponent* owner);
  TCustomGrid* Grid() const { return grid_; }
  // The kind of button the editor shows at its right end (none, "...", a
  // list); set by the grid from GetEditStyle.
  TEditStyle EditStyle() const { return edit_style_; }
  virtual void SetEditStyle(TEditStyle style);
  // Shows the cell's text over rect.
  void Move(const TRect& rect);
  // Enter and Escape end or give up the editing; Tab moves on when the
  // grid's goTabs asks for it.
  int DialogCode() const override;

 protected:
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoExit() override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // The button's click; nothing here.
  virtual void EditButtonClick() {}
  // The area of the button, empty without one.
  TRect ButtonRect() const;

 private:
  friend class TCustomGrid;
  TCustomGrid* grid_ = nullptr;
  TEditStyle edit_style_ = esSimple;
};

using TOnGetPickListItems = std::function<void(int ACol, int ARow, TStrings* items)>;

// An in-place editor with a button: "..." (esEllipsis, OnEditButtonClick)
// or a drop-down list of texts to pick (esPickList, filled by
// OnGetPickListItems each time it drops down, DropDownRows rows high).
// Alt+Down and F4 drop it down; Enter or a click takes the item, Escape
// closes it.
class TInplaceEditList : public TInplaceEdit {
 public:
  explicit TInplaceEditList(TComponent* owner);
  ~TInplaceEditList() override;

  int DropDownRows() const { return drop_down_rows_; }
  void SetDropDownRows(int rows) { drop_down_rows_ = std::max(1, rows); }
  TStrings* PickList() const { return pick_list_.get(); }
  bool ListVisible() const;
  void DropDown();
  // Closes the list; with accept its chosen item becomes the text.
  void CloseUp(bool accept);
  void SetEditStyle(TEditStyle style) override;
  // Hiding the editor closes its list.
  void SetVisible(bool value) override;

  TOnGetPickListItems OnGetPickListItems;
  TNotifyEvent OnEditButtonClick;

 protected:
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoExit() override;
  void EditButtonClick() override;

 private:
  int drop_down_rows_ = 7;
  std::unique_ptr<TStrings> pick_list_;
  TDropDownList* list_ = nullptr;
};

class TCustomGrid : public TCustomControl {
 public:
  explicit TCustomGrid(TComponent* owner);
  ~TCustomGrid() override;

  // ---- shape ----
  int ColCount() const { return cols_.count; }
  void SetColCount(int count) { SetCount(cols_, count); }
  int RowCount() const { return rows_.count; }
  void SetRowCount(int count) { SetCount(rows_, count); }
  // Fixed columns and rows: always shown, never selected; at least one
  // scrolling column and row stays (EInvalidGridOperation otherwise).
  int FixedCols() const { return cols_.fixed; }
  void SetFixedCols(int count) { SetFixed(cols_, count); }
  int FixedRows() const { return rows_.fixed; }
  void SetFixedRows(int count) { SetFixed(rows_, count); }
  // Setting a default gives every column (row) that size again.
  int DefaultColWidth() const { return cols_.default_size; }
  void SetDefaultColWidth(int width) { SetDefaultSize(cols_, width); }
  int DefaultRowHeight() const { return rows_.default_size; }
  void SetDefaultRowHeight(int height) { SetDefaultSize(rows_, height); }
  // 0 hides a column or row; ColWidthsChanged and RowHeightsChanged follow
  // each change. Indexes outside the grid raise EInvalidGridOperation.
  int ColWidths(int col) const { return Size(cols_, col); }
  void SetColWidths(int col, int width) { SetSize(cols_, col, width); }
  int RowHeights(int row) const { return Size(rows_, row); }
  void SetRowHeights(int row, int height) { SetSize(rows_, row, height); }
  int GridLineWidth() const { return line_width_; }
  void SetGridLineWidth(int width);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  // The grid fills each cell and frames the fixed and focused ones around
  // DrawCell.
  bool DefaultDrawing() const { return default_drawing_; }
  void SetDefaultDrawing(bool value);
  TColor FixedColor() const { return fixed_color_; }
  void SetFixedColor(TColor color);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  // A sunken 3D frame and raised fixed cells (the default), or flat ones.
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool value);

  // ---- the current cell, the selection, the view ----
  int Col() const { return cols_.current; }
  void SetCol(int col) { FocusCell(col, rows_.current, /*moveAnchor=*/true); }
  int Row() const { return rows_.current; }
  void SetRow(int row) { FocusCell(cols_.current, row, /*moveAnchor=*/true); }
  TGridRect Selection() const;
  void SetSelection(const TGridRect& rect);
  int TopRow() const { return rows_.first; }
  void SetTopRow(int row) { SetFirst(rows_, row); }
  int LeftCol() const { return cols_.first; }
  void SetLeftCol(int col) { SetFirst(cols_, col); }
  // Scrolling columns and rows wholly in view.
  int VisibleColCount() const { return WholeCount(cols_); }
  int VisibleRowCount() const { return WholeCount(rows_); }

  // ---- geometry ----
  // The cell's rectangle, clipped to the view; empty when out of view.
  TRect CellRect(int ACol, int ARow) const;
  // The cell under a point; -1 for a coordinate outside every cell.
  TGridCoord MouseCoord(int x, int y) const;
  void MouseToCell(int x, int y, int& ACol, int& ARow) const;
  void InvalidateCell(int ACol, int ARow);
  void InvalidateRow(int ARow);
  void InvalidateCol(int ACol);
  void InvalidateGrid() { Invalidate(); }

  // ---- editing ----
  bool EditorMode() const;
  void SetEditorMode(bool value);
  // Opens the editor on the current cell (with goEditing, when CanEditShow).
  void ShowEditor();
  // Closes it, handing a changed text to SetEditText.
  void HideEditor();
  TInplaceEdit* InplaceEditor() const { return editor_; }
  // The arrows and characters; Tab too with goTabs.
  int DialogCode() const override;
  // Re-reads the editor's text from GetEditText.
  void InvalidateEditor();

  // ---- moving and deleting ----
  // Moves a column (row) to index to, the others between shifting by one;
  // ColumnMoved (RowMoved) follows.
  void MoveColumn(int from, int to);
  void MoveRow(int from, int to);
  void DeleteColumn(int ACol);
  void DeleteRow(int ARow);

  TNotifyEvent OnTopLeftChanged;

 protected:
  // Hooks for descendants. Each is called with the canvas ready: for
  // DrawCell the brush and font colours of the cell's state are set, the
  // cell filled when DefaultDrawing, and the canvas clipped to the cell.
  virtual void DrawCell(int /*ACol*/, int /*ARow*/, const TRect& /*rect*/, TGridDrawState /*state*/) {}
  // Whether the cell may become current.
  virtual bool SelectCell(int /*ACol*/, int /*ARow*/) { return true; }
  virtual AnsiString GetEditText(int /*ACol*/, int /*ARow*/) { return {}; }
  virtual void SetEditText(int /*ACol*/, int /*ARow*/, const AnsiString& /*value*/) {}
  // Characters the editor takes, 0 for no limit.
  virtual int GetEditLimit() { return 0; }
  virtual bool CanEditShow();
  virtual bool CanEditModify() { return true; }
  virtual void ColWidthsChanged() {}
  virtual void RowHeightsChanged() {}
  virtual void ColumnMoved(int /*from*/, int /*to*/) {}
  virtual void RowMoved(int /*from*/, int /*to*/) {}
  virtual TEditStyle GetEditStyle(int /*ACol*/, int /*ARow*/) { return esSimple; }
  // Makes the in-place editor; the grid owns what it returns.
  virtual TInplaceEdit* CreateEditor();
  virtual void TopLeftChanged();
  // Called after ColCount or RowCount changed.
  virtual void SizeChanged(int /*oldColCount*/, int /*oldRowCount*/) {}

  // Makes (col, row) the current cell when SelectCell agrees; moveAnchor
  // starts a new selection there, else the selection stretches to it.
  void FocusCell(int ACol, int ARow, bool moveAnchor);
  // Hands the editor's changed text to SetEditText now.
  void UpdateText();
  // The area the cells use, less the frame and the scroll bars.
  TRect CellArea() const;
  // What the vertical scroll bar shows: false (the default) for the rows;
  // a grid that shows a window of something longer (a dataset) gives its
  // own range, page and position, and VerticalScrolled hears the bar.
  virtual bool VerticalScrollRange(int& /*min*/, int& /*max*/, int& /*page*/, int& /*position*/) const {
    return false;
  }
  virtual void VerticalScrolled(int position) { SetTopRow(position); }

  void Paint() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DoExit() override;
  void Resize() override;

 private:
  friend class TInplaceEdit;
  enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

  // One direction of the grid: its columns or its rows.
  struct Axis {
    const char* name;
    int default_size;
    int count = 5;
    int fixed = 1;
    std::vector<int> sizes = std::vector<int>(5, default_size);
    // The current index, the other end of the selection, and the first
    // scrolling index in view.
    int current = 1, anchor = 1, first = 1;
  };

  int Border() const { return BorderWidth(border_style_ == bsSingle, ctl3d_); }
  int VLine() const;
  int HLine() const;
  int Line(const Axis& a) const;
  // The cell area's start and end along the axis.
  void AreaSpan(const Axis& a, int& start, int& end) const;
  int FixedExtent(const Axis& a) const;
  // The pixel start of an index as drawn now, -1 when it is out of view.
  int Start(const Axis& a, int index) const;
  // The index under a pixel, -1 when none.
  int IndexAt(const Axis& a, int pos) const;
  // Scrolling indexes wholly in view.
  int WholeCount(const Axis& a) const;
  int MaxFirst(const Axis& a) const;
  void SetCount(Axis& a, int count);
  void SetFixed(Axis& a, int count);
  void SetDefaultSize(Axis& a, int size);
  int Size(const Axis& a, int index) const;
  void SetSize(Axis& a, int index, int size);
  void SizesChanged(const Axis& a);
  void SetFirst(Axis& a, int index);
  // Moves the size of index from to index to; false when they are one.
  bool MoveIndex(Axis& a, int from, int to);
  // The index whose end line lies under along, on the fixed cells of the
  // other axis at across; -1 when none can be sized there.
  int SizingIndex(const Axis& a, int along, int across) const;
  void ClampTopLeft();
  void ScrollInView(Axis& a, int index);
  void ScrollInView(int col, int row);
  void MoveCurrent(int col, int row, bool moveAnchor);
  void PlaceEditor();
  void UpdateScrollBars();
  void PlaceScrollBars();
  void CheckIndex(int index, int count, const char* what) const;

  Axis cols_{"column", 64};
  Axis rows_{"row", 24};
  int line_width_ = 1;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle scroll_bars_ = ssBoth;
  bool default_drawing_ = true;
  TColor fixed_color_ = clBtnFace;
  TBorderStyle border_style_ = bsSingle;
  bool ctl3d_ = true;

  TInplaceEdit* editor_ = nullptr;
  bool editor_shown_ = false;
  // The cell the editor's text belongs to.
  int edit_col_ = -1, edit_row_ = -1;

  TGridState state_ = gsNormal;
  int drag_index_ = -1;
  // Where a sizing press was, the size then, the size now.
  int drag_pos_ = 0;
  int drag_start_ = 0;
  int drag_size_ = 0;
  int move_target_ = -1;
  std::unique_ptr<TScrollTrack> vbar_;
  std::unique_ptr<TScrollTrack> hbar_;
  TScrollTrack* bar_tracking_ = nullptr;
};

class EInvalidGridOperation : public Exception {
  using Exception::Exception;
};

using TDrawCellEvent =
    std::function<void(TObject* sender, int ACol, int ARow, const TRect& rect, TGridDrawState state)>;
using TSelectCellEvent = std::function<void(TObject* sender, int ACol, int ARow, bool& canSelect)>;
using TGetEditEvent = std::function<void(TObject* sender, int ACol, int ARow, AnsiString& value)>;
using TSetEditEvent = std::function<void(TObject* sender, int ACol, int ARow, const AnsiString& value)>;
using TMovedEvent = std::function<void(TObject* sender, int fromIndex, int toIndex)>;

// A grid whose hooks are events.
class TDrawGrid : public TCustomGrid {
 public:
  explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
  using TCustomGrid::ColumnMoved;

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TGetEditEvent OnGetEditText;
  TSetEditEvent OnSetEditText;
  TMovedEvent OnColumnMoved;
  TMovedEvent OnRowMoved;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int ACol, int ARow) override;
  AnsiString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const AnsiString& value) override;
  void ColumnMoved(int from, int to) override;
  void RowMoved(int from, int to) override;
};

// A grid with a text and an object per cell, drawn at the cell's top left
// and edited in place; moving a column or row moves its cells.
class TStringGrid : public TDrawGrid {
 public:
  explicit TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

  AnsiString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const AnsiString& text);
  TObject* Objects(int ACol, int ARow) const;
  void SetObjects(int ACol, int ARow, TObject* object);

 protected:
  void DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) override;
  AnsiString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const AnsiString& value) override;
  void ColumnMoved(int from, int to) override;
  void RowMoved(int from, int to) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;

 private:
  struct Cell {
    AnsiString text;
    TObject* object = nullptr;
  };
  // cells_[row][col], grown as cells are set.
  std::vector<std::vector<Cell>> cells_;
};

}  // namespace vcl
