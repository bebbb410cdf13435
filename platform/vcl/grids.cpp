// Grids: shape and geometry, the current cell and the selection, painting, keys, mouse, the editor, string
// grids.
#include "platform/vcl/grids.h"

#include <algorithm>

#include "platform/vcl/frame3d.h"

namespace vcl {

namespace {

// How near a line the pointer must be to size a column or row.
constexpr int kSizingMargin = 3;

}  // namespace

// ---- shape ----

TCustomGrid::TCustomGrid(TComponent* owner)
    : TCustomControl(owner), vbar_(new TScrollTrack(true)), hbar_(new TScrollTrack(false)) {
  SetColor(clWindow);
  SetTabStop(true);
  col_widths_.assign(col_count_, default_col_width_);
  row_heights_.assign(row_count_, default_row_height_);
  vbar_->OnChange = [this](int position) { VerticalScrolled(position); };
  hbar_->OnChange = [this](int position) { SetLeftCol(position); };
  vbar_->OnInvalidate = [this] { InvalidateRect(vbar_->Bounds()); };
  hbar_->OnInvalidate = [this] { InvalidateRect(hbar_->Bounds()); };
  SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() { Destroying(); }

void TCustomGrid::CheckIndex(int index, int count, const char* what) const {
  if (index < 0 || index >= count)
    throw EInvalidGridOperation(AnsiString("Grid index out of range (") + what + " " + IntToStr(index) + ")");
}

void TCustomGrid::SetColCount(int count) {
  if (count == col_count_) return;
  if (count <= fixed_cols_) throw EInvalidGridOperation("Fixed column count must be less than column count");
  int old = col_count_;
  HideEditor();
  col_count_ = count;
  col_widths_.resize(count, default_col_width_);
  col_ = std::min(col_, count - 1);
  anchor_col_ = std::min(anchor_col_, count - 1);
  ClampTopLeft();
  SizeChanged(old, row_count_);
  Invalidate();
}

void TCustomGrid::SetRowCount(int count) {
  if (count == row_count_) return;
  if (count <= fixed_rows_) throw EInvalidGridOperation("Fixed row count must be less than row count");
  int old = row_count_;
  HideEditor();
  row_count_ = count;
  row_heights_.resize(count, default_row_height_);
  row_ = std::min(row_, count - 1);
  anchor_row_ = std::min(anchor_row_, count - 1);
  ClampTopLeft();
  SizeChanged(col_count_, old);
  Invalidate();
}

void TCustomGrid::SetFixedCols(int count) {
  if (count == fixed_cols_) return;
  if (count < 0 || count >= col_count_)
    throw EInvalidGridOperation("Fixed column count must be less than column count");
  HideEditor();
  fixed_cols_ = count;
  col_ = std::max(col_, count);
  anchor_col_ = std::max(anchor_col_, count);
  left_col_ = std::max(left_col_, count);
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetFixedRows(int count) {
  if (count == fixed_rows_) return;
  if (count < 0 || count >= row_count_)
    throw EInvalidGridOperation("Fixed row count must be less than row count");
  HideEditor();
  fixed_rows_ = count;
  row_ = std::max(row_, count);
  anchor_row_ = std::max(anchor_row_, count);
  top_row_ = std::max(top_row_, count);
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int width) {
  default_col_width_ = std::max(0, width);
  col_widths_.assign(col_count_, default_col_width_);
  ClampTopLeft();
  ColWidthsChanged();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int height) {
  default_row_height_ = std::max(0, height);
  row_heights_.assign(row_count_, default_row_height_);
  ClampTopLeft();
  RowHeightsChanged();
  PlaceEditor();
  Invalidate();
}

int TCustomGrid::ColWidths(int col) const {
  CheckIndex(col, col_count_, "column");
  return col_widths_[col];
}

void TCustomGrid::SetColWidths(int col, int width) {
  CheckIndex(col, col_count_, "column");
  width = std::max(0, width);
  if (width == col_widths_[col]) return;
  col_widths_[col] = width;
  ClampTopLeft();
  ColWidthsChanged();
  PlaceEditor();
  Invalidate();
}

int TCustomGrid::RowHeights(int row) const {
  CheckIndex(row, row_count_, "row");
  return row_heights_[row];
}

void TCustomGrid::SetRowHeights(int row, int height) {
  CheckIndex(row, row_count_, "row");
  height = std::max(0, height);
  if (height == row_heights_[row]) return;
  row_heights_[row] = height;
  ClampTopLeft();
  RowHeightsChanged();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetGridLineWidth(int width) {
  if (width == line_width_) return;
  line_width_ = std::max(0, width);
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions options) {
  if (options == options_) return;
  options_ = options;
  if (!options_.Contains(goEditing) || options_.Contains(goRowSelect)) HideEditor();
  if (options_.Contains(goAlwaysShowEditor)) ShowEditor();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  if (value == scroll_bars_) return;
  scroll_bars_ = value;
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool value) {
  if (value == default_drawing_) return;
  default_drawing_ = value;
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor color) {
  if (color == fixed_color_) return;
  fixed_color_ = color;
  Invalidate();
}

void TCustomGrid::SetCtl3D(bool value) {
  if (value == ctl3d_) return;
  ctl3d_ = value;
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  PlaceEditor();
  Invalidate();
}

// ---- geometry ----

int TCustomGrid::VLine() const {
  return options_.Contains(goVertLine) || options_.Contains(goFixedVertLine) ? line_width_ : 0;
}

int TCustomGrid::HLine() const {
  return options_.Contains(goHorzLine) || options_.Contains(goFixedHorzLine) ? line_width_ : 0;
}

int TCustomGrid::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < fixed_cols_; ++c) w += col_widths_[c] + VLine();
  return w;
}

int TCustomGrid::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < fixed_rows_; ++r) h += row_heights_[r] + HLine();
  return h;
}

TRect TCustomGrid::CellArea() const {
  int b = Border();
  TRect inner(b, b, Width() - b, Height() - b);
  // A bar shows only when the cells do not fit; one bar can make the other
  // necessary, so the test runs twice.
  int totalW = 0, totalH = 0;
  for (int w : col_widths_) totalW += w + VLine();
  for (int h : row_heights_) totalH += h + HLine();
  int min = 0, max = 0, page = 0, position = 0;
  bool custom = VerticalScrollRange(min, max, page, position);
  bool v = false, h = false;
  for (int pass = 0; pass < 2; ++pass) {
    v = (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) &&
        (custom ? max - page + 1 > min : totalH > inner.Height() - (h ? kScrollBarSize : 0));
    h = (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) &&
        totalW > inner.Width() - (v ? kScrollBarSize : 0);
  }
  TRect r = inner;
  if (v) r.Right -= kScrollBarSize;
  if (h) r.Bottom -= kScrollBarSize;
  r.Right = std::max(r.Left, r.Right);
  r.Bottom = std::max(r.Top, r.Bottom);
  return r;
}

int TCustomGrid::ColLeft(int col) const {
  TRect area = CellArea();
  int x = area.Left;
  if (col < fixed_cols_) {
    for (int c = 0; c < col; ++c) x += col_widths_[c] + VLine();
  } else {
    if (col < left_col_) return -1;
    x += FixedWidth();
    for (int c = left_col_; c < col; ++c) x += col_widths_[c] + VLine();
  }
  return x < area.Right ? x : -1;
}

int TCustomGrid::RowTop(int row) const {
  TRect area = CellArea();
  int y = area.Top;
  if (row < fixed_rows_) {
    for (int r = 0; r < row; ++r) y += row_heights_[r] + HLine();
  } else {
    if (row < top_row_) return -1;
    y += FixedHeight();
    for (int r = top_row_; r < row; ++r) y += row_heights_[r] + HLine();
  }
  return y < area.Bottom ? y : -1;
}

TRect TCustomGrid::CellRect(int ACol, int ARow) const {
  if (ACol < 0 || ACol >= col_count_ || ARow < 0 || ARow >= row_count_) return {};
  int x = ColLeft(ACol), y = RowTop(ARow);
  if (x < 0 || y < 0) return {};
  TRect r = IntersectRect(TRect(x, y, x + col_widths_[ACol], y + row_heights_[ARow]), CellArea());
  return r.IsEmpty() ? TRect() : r;
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
  TRect area = CellArea();
  TGridCoord cell{-1, -1};
  if (!area.Contains(TPoint(x, y))) return cell;
  // A grid line belongs to the cell before it.
  auto find = [](int p, int start, int fixed, int first, int count, const std::vector<int>& sizes, int line,
                 int end) {
    int pos = start;
    for (int i = 0; i < count && pos < end; i = i + 1 == fixed ? std::max(first, fixed) : i + 1) {
      if (i >= fixed && i < first) continue;
      if (p >= pos && p < pos + sizes[i] + line) return i;
      pos += sizes[i] + line;
    }
    return -1;
  };
  cell.X = find(x, area.Left, fixed_cols_, left_col_, col_count_, col_widths_, VLine(), area.Right);
  cell.Y = find(y, area.Top, fixed_rows_, top_row_, row_count_, row_heights_, HLine(), area.Bottom);
  if (cell.X < 0 || cell.Y < 0) return TGridCoord{-1, -1};
  return cell;
}

void TCustomGrid::MouseToCell(int x, int y, int& ACol, int& ARow) const {
  TGridCoord c = MouseCoord(x, y);
  ACol = c.X;
  ARow = c.Y;
}

int TCustomGrid::VisibleColCount() const {
  TRect area = CellArea();
  int x = area.Left + FixedWidth(), n = 0;
  for (int c = left_col_; c < col_count_; ++c) {
    if (x + col_widths_[c] > area.Right) break;
    x += col_widths_[c] + VLine();
    ++n;
  }
  return n;
}

int TCustomGrid::VisibleRowCount() const {
  TRect area = CellArea();
  int y = area.Top + FixedHeight(), n = 0;
  for (int r = top_row_; r < row_count_; ++r) {
    if (y + row_heights_[r] > area.Bottom) break;
    y += row_heights_[r] + HLine();
    ++n;
  }
  return n;
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) {
  TRect r = CellRect(ACol, ARow);
  if (!r.IsEmpty()) InvalidateRect(TRect(r.Left, r.Top, r.Right + VLine(), r.Bottom + HLine()));
}

void TCustomGrid::InvalidateRow(int ARow) {
  for (int c = 0; c < col_count_; ++c) InvalidateCell(c, ARow);
}

void TCustomGrid::InvalidateCol(int ACol) {
  for (int r = 0; r < row_count_; ++r) InvalidateCell(ACol, r);
}

// ---- the view ----

void TCustomGrid::ClampTopLeft() {
  TRect area = CellArea();
  // The largest first row (column) that still fills the view to the end.
  auto maxFirst = [](int fixed, int count, const std::vector<int>& sizes, int line, int room) {
    int first = count - 1, used = sizes[count - 1] + line;
    while (first > fixed && used + sizes[first - 1] + line <= room) used += sizes[--first] + line;
    return std::max(fixed, first);
  };
  int oldTop = top_row_, oldLeft = left_col_;
  top_row_ =
      std::clamp(top_row_, fixed_rows_,
                 maxFirst(fixed_rows_, row_count_, row_heights_, HLine(), area.Height() - FixedHeight()));
  left_col_ =
      std::clamp(left_col_, fixed_cols_,
                 maxFirst(fixed_cols_, col_count_, col_widths_, VLine(), area.Width() - FixedWidth()));
  if (top_row_ != oldTop || left_col_ != oldLeft) TopLeftChanged();
}

void TCustomGrid::SetTopRow(int row) {
  int old = top_row_;
  top_row_ = row;
  ClampTopLeft();
  if (top_row_ == old) return;
  TopLeftChanged();
  Invalidate();
}

void TCustomGrid::SetLeftCol(int col) {
  int old = left_col_;
  left_col_ = col;
  ClampTopLeft();
  if (left_col_ == old) return;
  TopLeftChanged();
  Invalidate();
}

void TCustomGrid::TopLeftChanged() {
  PlaceEditor();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::ScrollInView(int col, int row) {
  if (row >= fixed_rows_) {
    if (row < top_row_) {
      SetTopRow(row);
    } else {
      while (row >= top_row_ + std::max(1, VisibleRowCount()) && top_row_ < row) {
        int old = top_row_;
        SetTopRow(top_row_ + 1);
        if (top_row_ == old) break;
      }
    }
  }
  if (col >= fixed_cols_ && !options_.Contains(goRowSelect)) {
    if (col < left_col_) {
      SetLeftCol(col);
    } else {
      while (col >= left_col_ + std::max(1, VisibleColCount()) && left_col_ < col) {
        int old = left_col_;
        SetLeftCol(left_col_ + 1);
        if (left_col_ == old) break;
      }
    }
  }
}

// ---- the current cell and the selection ----

TGridRect TCustomGrid::Selection() const {
  if (options_.Contains(goRowSelect))
    return {fixed_cols_, std::min(anchor_row_, row_), col_count_ - 1, std::max(anchor_row_, row_)};
  return {std::min(anchor_col_, col_), std::min(anchor_row_, row_), std::max(anchor_col_, col_),
          std::max(anchor_row_, row_)};
}

void TCustomGrid::SetSelection(const TGridRect& rect) {
  anchor_col_ = std::clamp(rect.Left, fixed_cols_, col_count_ - 1);
  anchor_row_ = std::clamp(rect.Top, fixed_rows_, row_count_ - 1);
  MoveCurrent(std::clamp(rect.Right, fixed_cols_, col_count_ - 1),
              std::clamp(rect.Bottom, fixed_rows_, row_count_ - 1),
              /*moveAnchor=*/false);
  Invalidate();
}

void TCustomGrid::FocusCell(int ACol, int ARow, bool moveAnchor) { MoveCurrent(ACol, ARow, moveAnchor); }

void TCustomGrid::MoveCurrent(int col, int row, bool moveAnchor) {
  col = std::clamp(col, fixed_cols_, col_count_ - 1);
  row = std::clamp(row, fixed_rows_, row_count_ - 1);
  if (col == col_ && row == row_) {
    if (moveAnchor && (anchor_col_ != col || anchor_row_ != row)) {
      anchor_col_ = col;
      anchor_row_ = row;
      Invalidate();
    }
    ScrollInView(col, row);
    return;
  }
  if (!SelectCell(col, row)) return;
  bool keepEditor = options_.Contains(goAlwaysShowEditor);
  if (keepEditor)
    UpdateText();
  else
    HideEditor();
  col_ = col;
  row_ = row;
  if (moveAnchor || !options_.Contains(goRangeSelect)) {
    anchor_col_ = col;
    anchor_row_ = row;
  }
  ScrollInView(col, row);
  Invalidate();
  if (keepEditor) ShowEditor();
}

// ---- the editor ----

bool TCustomGrid::CanEditShow() {
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && col_ >= fixed_cols_ &&
         row_ >= fixed_rows_;
}

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TCustomGrid::EditorMode() const { return editor_shown_; }

void TCustomGrid::SetEditorMode(bool value) {
  if (value)
    ShowEditor();
  else
    HideEditor();
}

void TCustomGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (!editor_) {
    editor_ = CreateEditor();
    if (!editor_) return;
    editor_->grid_ = this;
    editor_->TControl::SetVisible(false);
    editor_->SetParent(this);
  }
  ScrollInView(col_, row_);
  editor_->SetEditStyle(GetEditStyle(col_, row_));
  editor_->SetMaxLength(GetEditLimit());
  editor_->SetReadOnly(!CanEditModify());
  edit_col_ = col_;
  edit_row_ = row_;
  editor_->SetText(GetEditText(col_, row_));
  editor_->SetModified(false);
  editor_shown_ = true;
  PlaceEditor();
  if (Focused() && editor_->CanFocus()) editor_->SetFocus();
  editor_->SelectAll();
}

void TCustomGrid::HideEditor() {
  if (!editor_shown_) return;
  UpdateText();
  editor_shown_ = false;
  edit_col_ = edit_row_ = -1;
  if (editor_->Focused() && CanFocus()) SetFocus();
  editor_->Hide();
}

void TCustomGrid::UpdateText() {
  if (!editor_ || edit_col_ < 0 || !editor_->Modified()) return;
  editor_->SetModified(false);
  // A copy: what SetEditText does may reload the editor's text meanwhile.
  AnsiString text = editor_->Text();
  SetEditText(edit_col_, edit_row_, text);
}

void TCustomGrid::InvalidateEditor() {
  if (!editor_shown_) return;
  editor_->SetText(GetEditText(edit_col_, edit_row_));
  editor_->SetModified(false);
}

void TCustomGrid::PlaceEditor() {
  if (!editor_ || !editor_shown_) return;
  TRect r = CellRect(edit_col_, edit_row_);
  if (r.IsEmpty()) {
    editor_->Hide();
    return;
  }
  editor_->Move(r);
}

// ---- moving and deleting ----

void TCustomGrid::MoveColumn(int from, int to) {
  CheckIndex(from, col_count_, "column");
  CheckIndex(to, col_count_, "column");
  if (from == to) return;
  HideEditor();
  int w = col_widths_[from];
  col_widths_.erase(col_widths_.begin() + from);
  col_widths_.insert(col_widths_.begin() + to, w);
  // The current column goes where its cells went.
  auto follow = [from, to](int c) {
    if (c == from) return to;
    if (from < to && c > from && c <= to) return c - 1;
    if (from > to && c >= to && c < from) return c + 1;
    return c;
  };
  col_ = std::max(fixed_cols_, follow(col_));
  anchor_col_ = std::max(fixed_cols_, follow(anchor_col_));
  ColumnMoved(from, to);
  Invalidate();
}

void TCustomGrid::MoveRow(int from, int to) {
  CheckIndex(from, row_count_, "row");
  CheckIndex(to, row_count_, "row");
  if (from == to) return;
  HideEditor();
  int h = row_heights_[from];
  row_heights_.erase(row_heights_.begin() + from);
  row_heights_.insert(row_heights_.begin() + to, h);
  auto follow = [from, to](int r) {
    if (r == from) return to;
    if (from < to && r > from && r <= to) return r - 1;
    if (from > to && r >= to && r < from) return r + 1;
    return r;
  };
  row_ = std::max(fixed_rows_, follow(row_));
  anchor_row_ = std::max(fixed_rows_, follow(anchor_row_));
  RowMoved(from, to);
  Invalidate();
}

void TCustomGrid::DeleteColumn(int ACol) {
  MoveColumn(ACol, col_count_ - 1);
  SetColCount(col_count_ - 1);
}

void TCustomGrid::DeleteRow(int ARow) {
  MoveRow(ARow, row_count_ - 1);
  SetRowCount(row_count_ - 1);
}

// ---- painting ----

void TCustomGrid::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  TRect client = ClientRect();
  TRect area = CellArea();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(client);
  DrawBorder(*c, client, border_style_ == bsSingle, ctl3d_);

  TGridRect sel = Selection();
  bool focused = Focused() || (editor_ && editor_->Focused());
  int vline = VLine(), hline = HLine();
  TColor fontColor = Font()->Color();
  auto nextIndex = [](int i, int fixed, int first) {
    return i + 1 == fixed ? std::max(first, fixed) : i + 1;
  };
  int y = area.Top;
  for (int r = fixed_rows_ > 0 ? 0 : top_row_; r < row_count_ && y < area.Bottom;
       r = nextIndex(r, fixed_rows_, top_row_)) {
    int x = area.Left;
    for (int col = fixed_cols_ > 0 ? 0 : left_col_; col < col_count_ && x < area.Right;
         col = nextIndex(col, fixed_cols_, left_col_)) {
      TRect rect(x, y, x + col_widths_[col], y + row_heights_[r]);
      bool fixed = col < fixed_cols_ || r < fixed_rows_;
      TGridDrawState state;
      if (fixed) state << gdFixed;
      bool inSelection = !fixed && col >= sel.Left && col <= sel.Right && r >= sel.Top && r <= sel.Bottom;
      if (inSelection) state << gdSelected;
      bool current = col == col_ && r == row_;
      if (current && focused && !fixed) state << gdFocused;
      c->Brush()->SetStyle(bsSolid);
      c->Font()->SetColor(fontColor);
      if (fixed) {
        c->Brush()->SetColor(fixed_color_);
      } else if (inSelection && (!state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
                                 options_.Contains(goRowSelect))) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
      } else {
        c->Brush()->SetColor(Color());
      }
      TRect clip = IntersectRect(rect, area);
      if (!clip.IsEmpty()) {
        c->IntersectClipRect(clip);
        if (default_drawing_) c->FillRect(rect);
        DrawCell(col, r, rect, state);
        if (default_drawing_ && fixed && ctl3d_) DrawRaisedEdge(*c, rect);
        if (default_drawing_ && state.Contains(gdFocused) && !options_.Contains(goRowSelect) &&
            !editor_shown_)
          c->DrawFocusRect(rect);
        c->ResetClip();
        // The lines right of and below the cell.
        c->IntersectClipRect(area);
        c->Brush()->SetStyle(bsSolid);
        bool vertical = fixed ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
        bool horizontal = fixed ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
        c->Brush()->SetColor(fixed ? clBlack : clSilver);
        if (vertical && vline > 0)
          c->FillRect(TRect(rect.Right, rect.Top, rect.Right + vline, rect.Bottom + hline));
        if (horizontal && hline > 0)
          c->FillRect(TRect(rect.Left, rect.Bottom, rect.Right + vline, rect.Bottom + hline));
        c->ResetClip();
      }
      x = rect.Right + vline;
    }
    y += row_heights_[r] + hline;
  }

  // Where a dragged column or row would go, and a sized one's new edge.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBlack);
  if (state_ == gsColMoving && move_target_ >= 0) {
    int left = ColLeft(move_target_);
    if (left >= 0) {
      int edge = move_target_ > drag_index_ ? left + col_widths_[move_target_] : left - 1;
      c->FillRect(TRect(edge - 1, area.Top, edge + 2, area.Bottom));
    }
  } else if (state_ == gsRowMoving && move_target_ >= 0) {
    int top = RowTop(move_target_);
    if (top >= 0) {
      int edge = move_target_ > drag_index_ ? top + row_heights_[move_target_] : top - 1;
      c->FillRect(TRect(area.Left, edge - 1, area.Right, edge + 2));
    }
  } else if (state_ == gsColSizing) {
    int left = ColLeft(drag_index_);
    if (left >= 0) c->FillRect(TRect(left + drag_size_, area.Top, left + drag_size_ + 1, area.Bottom));
  } else if (state_ == gsRowSizing) {
    int top = RowTop(drag_index_);
    if (top >= 0) c->FillRect(TRect(area.Left, top + drag_size_, area.Right, top + drag_size_ + 1));
  }

  UpdateScrollBars();
  if (vbar_->Visible()) vbar_->Paint(*c);
  if (hbar_->Visible()) hbar_->Paint(*c);
  if (vbar_->Visible() && hbar_->Visible()) {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(
        TRect(vbar_->Bounds().Left, hbar_->Bounds().Top, vbar_->Bounds().Right, hbar_->Bounds().Bottom));
  }
}

void TCustomGrid::PlaceScrollBars() {
  TRect area = CellArea();
  int b = Border();
  bool v = area.Right < Width() - b, h = area.Bottom < Height() - b;
  vbar_->SetBounds(v ? TRect(area.Right, b, area.Right + kScrollBarSize, area.Bottom) : TRect());
  hbar_->SetBounds(h ? TRect(b, area.Bottom, area.Right, area.Bottom + kScrollBarSize) : TRect());
}

void TCustomGrid::UpdateScrollBars() {
  PlaceScrollBars();
  // Positions count rows and columns; a page is what is wholly in view.
  int min = 0, max = 0, page = 0, position = 0;
  if (VerticalScrollRange(min, max, page, position)) {
    vbar_->SetParams(min, max, page);
    vbar_->SetPosition(position);
  } else {
    vbar_->SetParams(fixed_rows_, row_count_ - 1, std::max(1, VisibleRowCount()));
    vbar_->SetPosition(top_row_);
  }
  hbar_->SetParams(fixed_cols_, col_count_ - 1, std::max(1, VisibleColCount()));
  hbar_->SetPosition(left_col_);
}

void TCustomGrid::Resize() {
  ClampTopLeft();
  PlaceEditor();
  TCustomControl::Resize();
}

// ---- keys ----

void TCustomGrid::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (!key) return;
  bool ctrl = shift.Contains(ssCtrl), extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  int col = col_, row = row_;
  int page = std::max(1, VisibleRowCount());
  switch (key) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT:
      if (options_.Contains(goRowSelect)) {
        SetLeftCol(left_col_ - 1);
        return;
      }
      --col;
      break;
    case VK_RIGHT:
      if (options_.Contains(goRowSelect)) {
        SetLeftCol(left_col_ + 1);
        return;
      }
      ++col;
      break;
    case VK_PRIOR: row -= page; break;
    case VK_NEXT: row += page; break;
    case VK_HOME:
      if (ctrl) row = fixed_rows_;
      col = fixed_cols_;
      break;
    case VK_END:
      if (ctrl) row = row_count_ - 1;
      col = col_count_ - 1;
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs) || ctrl) return;
      // To the next cell, or round to the next row.
      if (shift.Contains(ssShift)) {
        if (--col < fixed_cols_) {
          col = col_count_ - 1;
          if (--row < fixed_rows_) row = row_count_ - 1;
        }
      } else if (++col >= col_count_) {
        col = fixed_cols_;
        if (++row >= row_count_) row = fixed_rows_;
      }
      extend = false;
      break;
    case VK_F2:
      if (options_.Contains(goEditing)) ShowEditor();
      return;
    default: return;
  }
  FocusCell(col, row, !extend);
}

void TCustomGrid::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  if (!key) return;
  if (key == '\r') {
    if (!options_.Contains(goAlwaysShowEditor)) {
      if (editor_shown_)
        HideEditor();
      else
        ShowEditor();
    }
    key = 0;
    return;
  }
  // A character typed on a cell starts editing it with that character.
  if (static_cast<unsigned char>(key) >= 32 && key != 127 && !editor_shown_ && CanEditShow()) {
    ShowEditor();
    if (editor_shown_) {
      editor_->HandleKeyPress(key);
      key = 0;
    }
  }
}

// ---- mouse ----

int TCustomGrid::SizingCol(int x, int y) const {
  TRect area = CellArea();
  if (!options_.Contains(goColSizing) || y < area.Top || y >= area.Top + FixedHeight()) return -1;
  int found = -1;
  for (int col = 0; col < col_count_; ++col) {
    int left = ColLeft(col);
    if (left < 0) continue;
    int edge = left + col_widths_[col];
    if (x >= edge - kSizingMargin && x <= edge + VLine() + kSizingMargin - 1) found = col;
  }
  return found;
}

int TCustomGrid::SizingRow(int x, int y) const {
  TRect area = CellArea();
  if (!options_.Contains(goRowSizing) || x < area.Left || x >= area.Left + FixedWidth()) return -1;
  int found = -1;
  for (int row = 0; row < row_count_; ++row) {
    int top = RowTop(row);
    if (top < 0) continue;
    int edge = top + row_heights_[row];
    if (y >= edge - kSizingMargin && y <= edge + HLine() + kSizingMargin - 1) found = row;
  }
  return found;
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  UpdateScrollBars();
  for (TScrollTrack* bar : {vbar_.get(), hbar_.get()})
    if (bar->Visible() && bar->MouseDown(x, y)) {
      bar_tracking_ = bar;
      return;
    }
  bool hadFocus = Focused() || (editor_ && editor_->Focused());
  if (!Focused() && CanFocus()) SetFocus();
  if (int col = SizingCol(x, y); col >= 0) {
    state_ = gsColSizing;
    drag_index_ = col;
    drag_pos_ = x;
    drag_start_ = drag_size_ = col_widths_[col];
    return;
  }
  if (int row = SizingRow(x, y); row >= 0) {
    state_ = gsRowSizing;
    drag_index_ = row;
    drag_pos_ = y;
    drag_start_ = drag_size_ = row_heights_[row];
    return;
  }
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0) return;
  if (cell.Y < fixed_rows_ && cell.X >= fixed_cols_ && options_.Contains(goColMoving)) {
    state_ = gsColMoving;
    drag_index_ = move_target_ = cell.X;
    return;
  }
  if (cell.X < fixed_cols_ && cell.Y >= fixed_rows_ && options_.Contains(goRowMoving)) {
    state_ = gsRowMoving;
    drag_index_ = move_target_ = cell.Y;
    return;
  }
  if (cell.X < fixed_cols_ || cell.Y < fixed_rows_) return;
  bool wasCurrent = hadFocus && cell.X == col_ && cell.Y == row_;
  FocusCell(cell.X, cell.Y, !(shift.Contains(ssShift) && options_.Contains(goRangeSelect)));
  if (cell.X != col_ || cell.Y != row_) return;
  // A double click, or a click on the cell already current, edits it.
  if (options_.Contains(goEditing) && (shift.Contains(ssDouble) || wasCurrent)) {
    ShowEditor();
    return;
  }
  if (options_.Contains(goRangeSelect) && !options_.Contains(goRowSelect)) state_ = gsSelecting;
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (bar_tracking_) {
    bar_tracking_->MouseMove(x, y);
    return;
  }
  switch (state_) {
    case gsColSizing:
    case gsRowSizing: {
      // The new edge follows the pointer; the size changes on release.
      int size = std::max(0, drag_start_ + (state_ == gsColSizing ? x : y) - drag_pos_);
      if (size == drag_size_) return;
      drag_size_ = size;
      Invalidate();
      return;
    }
    case gsColMoving:
    case gsRowMoving: {
      TRect area = CellArea();
      TGridCoord cell =
          MouseCoord(std::clamp(x, area.Left, area.Right - 1), std::clamp(y, area.Top, area.Bottom - 1));
      int target = state_ == gsColMoving ? cell.X : cell.Y;
      int fixed = state_ == gsColMoving ? fixed_cols_ : fixed_rows_;
      if (target < 0) return;
      target = std::max(target, fixed);
      if (target != move_target_) {
        move_target_ = target;
        Invalidate();
      }
      return;
    }
    case gsSelecting: {
      TGridCoord cell = MouseCoord(x, y);
      if (cell.X >= fixed_cols_ && cell.Y >= fixed_rows_) FocusCell(cell.X, cell.Y, /*moveAnchor=*/false);
      return;
    }
    default: SetCursor(SizingCol(x, y) >= 0 ? crHSplit : SizingRow(x, y) >= 0 ? crVSplit : crDefault); return;
  }
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (bar_tracking_) {
    bar_tracking_->MouseUp();
    bar_tracking_ = nullptr;
  }
  TGridState state = state_;
  state_ = gsNormal;
  switch (state) {
    case gsColSizing: SetColWidths(drag_index_, drag_size_); break;
    case gsRowSizing: SetRowHeights(drag_index_, drag_size_); break;
    case gsColMoving:
      if (move_target_ >= 0 && move_target_ != drag_index_) MoveColumn(drag_index_, move_target_);
      break;
    case gsRowMoving:
      if (move_target_ >= 0 && move_target_ != drag_index_) MoveRow(drag_index_, move_target_);
      break;
    default: break;
  }
  if (state != gsNormal) Invalidate();
  move_target_ = -1;
  TCustomControl::MouseUp(button, shift, x, y);
}

bool TCustomGrid::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // Each notch moves the current row by one, as the platform's grids do.
  FocusCell(col_, row_ - wheelDelta / 120, /*moveAnchor=*/true);
  return true;
}

void TCustomGrid::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

// ---- the in-place editors ----

TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomEdit(owner), grid_(dynamic_cast<TCustomGrid*>(owner)) {
  SetBorderStyle(bsNone);
  SetAutoSize(false);
  SetTabStop(false);
  SetAutoSelect(false);
}

void TInplaceEdit::SetEditStyle(TEditStyle style) {
  if (style == edit_style_) return;
  edit_style_ = style;
  SetRightMargin(style == esSimple ? 0 : kScrollBarSize);
  Invalidate();
}

void TInplaceEdit::Move(const TRect& rect) {
  // One pixel in, so the text stands where the grid draws the cell's.
  SetBounds(rect.Left + 1, rect.Top + 1, rect.Width() - 1, rect.Height() - 1);
  Show();
  Invalidate();
}

TRect TInplaceEdit::ButtonRect() const {
  if (edit_style_ == esSimple) return {};
  return TRect(std::max(0, Width() - kScrollBarSize), 0, Width(), Height());
}

void TInplaceEdit::Paint() {
  TCustomEdit::Paint();
  TRect b = ButtonRect();
  if (b.IsEmpty()) return;
  TCanvas* c = Canvas();
  DrawButtonFace(*c, b, /*pressed=*/false);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnText);
  c->Pen()->SetColor(clBtnText);
  int cx = b.Left + b.Width() / 2, cy = b.Top + b.Height() / 2;
  if (edit_style_ == esEllipsis) {
    for (int dx : {-4, 0, 4}) c->FillRect(TRect(cx + dx - 1, cy, cx + dx + 1, cy + 2));
  } else {
    c->Polygon({TPoint(cx - 4, cy - 2), TPoint(cx + 4, cy - 2), TPoint(cx, cy + 2)});
  }
}

void TInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && ButtonRect().Contains(TPoint(x, y))) {
    if (!Focused() && CanFocus()) SetFocus();
    EditButtonClick();
    return;
  }
  TCustomEdit::MouseDown(button, shift, x, y);
}

void TInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (!key || !grid_) return;
  bool ctrl = shift.Contains(ssCtrl);
  // At the edge of its text, an editor that always shows hands Left and
  // Right on; otherwise they move the caret.
  bool forward = grid_->Options().Contains(goAlwaysShowEditor) && SelLength() == 0;
  bool toGrid = false;
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: toGrid = true; break;
    case VK_TAB: toGrid = grid_->Options().Contains(goTabs); break;
    case VK_LEFT: toGrid = ctrl || (forward && SelStart() == 0); break;
    case VK_RIGHT: toGrid = ctrl || (forward && SelStart() == Text().Length()); break;
    case VK_HOME:
    case VK_END: toGrid = ctrl; break;
    default: break;
  }
  if (!toGrid) return;
  grid_->KeyDown(key, shift);
  key = 0;
}

void TInplaceEdit::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  if (!key || !grid_) return;
  if (key == '\r') {
    grid_->KeyPress(key);
    key = 0;
  } else if (key == 27) {
    // Escape gives up the typing: the cell keeps its text.
    SetText(grid_->GetEditText(grid_->edit_col_, grid_->edit_row_));
    if (grid_->Options().Contains(goAlwaysShowEditor))
      SelectAll();
    else
      grid_->HideEditor();
    key = 0;
  } else if (key == '\t') {
    key = 0;
  }
}

void TInplaceEdit::DoExit() {
  TCustomEdit::DoExit();
  // Leaving the editor keeps what was typed.
  if (grid_) grid_->UpdateText();
}

TInplaceEditList::TInplaceEditList(TComponent* owner)
    : TInplaceEdit(owner), pick_list_(new TStringList), list_(new TDropDownList(this)) {
  list_->SetItems(pick_list_.get());
  list_->SetKeyTarget(this);
  list_->OnChoose = [this](int) { CloseUp(/*accept=*/true); };
  list_->OnCloseUp = [this] { Invalidate(); };
}

TInplaceEditList::~TInplaceEditList() { Destroying(); }

bool TInplaceEditList::ListVisible() const { return list_->Dropped(); }

void TInplaceEditList::SetEditStyle(TEditStyle style) {
  if (style != esPickList) CloseUp(/*accept=*/false);
  TInplaceEdit::SetEditStyle(style);
}

void TInplaceEditList::SetVisible(bool value) {
  if (!value) CloseUp(/*accept=*/false);
  TInplaceEdit::SetVisible(value);
}

void TInplaceEditList::DropDown() {
  if (EditStyle() != esPickList || ListVisible()) return;
  pick_list_->Clear();
  if (OnGetPickListItems && Grid()) OnGetPickListItems(Grid()->Col(), Grid()->Row(), pick_list_.get());
  list_->SetItems(pick_list_.get());
  list_->SetItemIndex(pick_list_->IndexOf(Text()));
  list_->DropDown(this, drop_down_rows_, Width());
}

void TInplaceEditList::CloseUp(bool accept) {
  if (!ListVisible()) return;
  int chosen = list_->ItemIndex();
  list_->CloseUp();
  if (!accept || chosen < 0 || chosen >= pick_list_->Count() || ReadOnly()) return;
  AnsiString text = pick_list_->Strings(chosen);
  if (text == Text()) return;
  SetText(text);
  SetModified(true);
  SelectAll();
}

void TInplaceEditList::EditButtonClick() {
  if (EditStyle() == esEllipsis) {
    if (OnEditButtonClick) OnEditButtonClick(this);
  } else if (ListVisible()) {
    CloseUp(/*accept=*/false);
  } else {
    DropDown();
  }
}

void TInplaceEditList::KeyDown(Word& key, TShiftState shift) {
  if ((key == VK_DOWN && shift.Contains(ssAlt)) || key == VK_F4) {
    if (ListVisible())
      CloseUp(/*accept=*/true);
    else
      DropDown();
    key = 0;
    return;
  }
  if (ListVisible() && list_->HandleKey(key)) {
    key = 0;
    return;
  }
  TInplaceEdit::KeyDown(key, shift);
}

void TInplaceEditList::KeyPress(char& key) {
  if (ListVisible() && (key == '\r' || key == 27)) {
    CloseUp(/*accept=*/key == '\r');
    key = 0;
    return;
  }
  TInplaceEdit::KeyPress(key);
}

void TInplaceEditList::DoExit() {
  CloseUp(/*accept=*/false);
  TInplaceEdit::DoExit();
}

}  // namespace vcl
