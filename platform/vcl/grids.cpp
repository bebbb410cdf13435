// Grids: shape and geometry, the current cell and the selection, painting, keys, mouse, the editor, string
// grids.
#include "platform/vcl/grids.h"

#include <algorithm>

#include "platform/vcl/bevel.h"
#include "platform/vcl/property.h"

namespace vcl {

namespace {

// How near a line the pointer must be to size a column or row.
constexpr int kSizingMargin = 3;

}  // namespace

// ---- shape ----

TCustomGrid::TCustomGrid(TComponent* owner)
    : TCustomControl(owner), vbar_(new TScrollTrack(true)), hbar_(new TScrollTrack(false)) {
  // Each bar reports moves through OnChange. The vertical one goes through VerticalScrolled, so a
  // grid with its own scroll range can interpret the position itself; the horizontal position is
  // simply a column index.
  SetColor(clWindow);
  SetTabStop(true);
  vbar_->OnChange = [this](int position) { VerticalScrolled(position); };
  hbar_->OnChange = [this](int position) { SetLeftCol(position); };
  vbar_->OnInvalidate = [this] { InvalidateRect(vbar_->Bounds()); };
  hbar_->OnInvalidate = [this] { InvalidateRect(hbar_->Bounds()); };
  SetBounds(0, 0, 320, 120);
}

// Marks the grid as going before its members and bases are torn down. TInplaceEdit::DoExit tests
// IsDestroying and then leaves the grid alone instead of writing text back into it.
TCustomGrid::~TCustomGrid() { Destroying(); }

void TCustomGrid::CheckIndex(int index, int count, const char* what) const {
  if (index < 0 || index >= count)
    throw EInvalidGridOperation(AnsiString("Grid index out of range (") + what + " " + IntToStr(index) + ")");
}

// Common tail of the size setters. The view is clamped first because new sizes change how far it
// may scroll, and the editor is placed afterwards from the settled position. The axis is
// recognised by address, so callers must pass cols_ or rows_ itself, not a copy.
void TCustomGrid::SizesChanged(const Axis& a) {
  ClampTopLeft();
  if (&a == &cols_)
    ColWidthsChanged();
  else
    RowHeightsChanged();
  PlaceEditor();
  Invalidate();
}

// Changes the number of columns or rows. A count must exceed the fixed count, which guarantees at
// least one scrolling index; MaxFirst and the clamps on the current cell rely on that.
void TCustomGrid::SetCount(Axis& a, int count) {
  if (count == a.count) return;
  if (count <= a.fixed)
    throw EInvalidGridOperation(AnsiString("Fixed ") + a.name + " count must be less than " + a.name +
                                " count");
  int oldCols = cols_.count, oldRows = rows_.count;
  // Closing the editor writes its text, so it must come while the old indexes are still valid. If
  // the write is refused the exception leaves here with the shape untouched.
  HideEditor();
  a.count = count;
  a.sizes.resize(count, a.default_size);
  // With 10 rows cut to 4, a current row of 7 becomes 3. Since count is greater than fixed, the
  // result cannot fall among the fixed indexes.
  a.current = std::min(a.current, count - 1);
  a.anchor = std::min(a.anchor, count - 1);
  ClampTopLeft();
  SizeChanged(oldCols, oldRows);
  Invalidate();
}

// Fixed indexes can be neither current, nor anchor, nor first in view, so all three are pushed up
// to the new boundary. Raising fixed from 1 to 3 with current at 2 moves current to 3; lowering it
// leaves them where they are.
void TCustomGrid::SetFixed(Axis& a, int count) {
  if (count == a.fixed) return;
  if (count < 0 || count >= a.count)
    throw EInvalidGridOperation(AnsiString("Fixed ") + a.name + " count must be less than " + a.name +
                                " count");
  HideEditor();
  a.fixed = count;
  a.current = std::max(a.current, count);
  a.anchor = std::max(a.anchor, count);
  a.first = std::max(a.first, count);
  ClampTopLeft();
  Invalidate();
}

// Overwrites the size of every index on the axis, fixed ones included, so sizes set one by one
// before this are lost. Negative sizes become 0.
void TCustomGrid::SetDefaultSize(Axis& a, int size) {
  a.default_size = std::max(0, size);
  a.sizes.assign(a.count, a.default_size);
  SizesChanged(a);
}

int TCustomGrid::Size(const Axis& a, int index) const {
  CheckIndex(index, a.count, a.name);
  return a.sizes[index];
}

void TCustomGrid::SetSize(Axis& a, int index, int size) {
  CheckIndex(index, a.count, a.name);
  size = std::max(0, size);
  if (size == a.sizes[index]) return;
  a.sizes[index] = size;
  SizesChanged(a);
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
  // An editor that the new options forbid is closed with its text written. ShowEditor checks
  // CanEditShow itself, so asking for it with goAlwaysShowEditor but without goEditing does
  // nothing.
  if (!options_.Contains(goEditing) || options_.Contains(goRowSelect)) HideEditor();
  if (options_.Contains(goAlwaysShowEditor)) ShowEditor();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  if (value == scroll_bars_) return;
  scroll_bars_ = value;
  // Showing or hiding a bar changes the room for cells, and with it the largest allowed first row
  // and column.
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool value) {
  SetProperty(default_drawing_, value, [this] { Invalidate(); });
}

void TCustomGrid::SetFixedColor(TColor color) {
  SetProperty(fixed_color_, color, [this] { Invalidate(); });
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
  // One width serves the whole axis: if either the fixed or the normal lines are on, space is kept
  // beside both kinds of cell. Paint decides separately which lines are filled in, so geometry
  // stays uniform.
  return options_.Contains(goVertLine) || options_.Contains(goFixedVertLine) ? line_width_ : 0;
}

int TCustomGrid::HLine() const {
  return options_.Contains(goHorzLine) || options_.Contains(goFixedHorzLine) ? line_width_ : 0;
}

int TCustomGrid::Line(const Axis& a) const { return &a == &cols_ ? VLine() : HLine(); }

// Pixels taken by the fixed indexes, lines included. Two fixed columns of 64 with a line of 1 give
// 130, the offset at which the scrolling columns begin.
int TCustomGrid::FixedExtent(const Axis& a) const {
  int extent = 0;
  for (int i = 0; i < a.fixed; ++i) extent += a.sizes[i] + Line(a);
  return extent;
}

void TCustomGrid::AreaSpan(const Axis& a, int& start, int& end) const {
  TRect area = CellArea();
  start = &a == &cols_ ? area.Left : area.Top;
  end = &a == &cols_ ? area.Right : area.Bottom;
}

// The rectangle left for cells inside the border and the visible bars. The other geometry methods,
// and PlaceScrollBars too, work from this result, so whether a bar shows is decided here alone.
TRect TCustomGrid::CellArea() const {
  int b = Border();
  TRect inner(b, b, Width() - b, Height() - b);
  // A bar shows only when the cells do not fit; one bar can make the other
  // necessary, so the test runs twice.
  int totalW = 0, totalH = 0;
  for (int w : cols_.sizes) totalW += w + VLine();
  for (int h : rows_.sizes) totalH += h + HLine();
  int min = 0, max = 0, page = 0, position = 0;
  // A derived grid may supply its own vertical range. In that case the bar shows when the last
  // reachable position, max - page + 1, lies beyond min, and the row heights are not consulted.
  bool custom = VerticalScrollRange(min, max, page, position);
  bool v = false, h = false;
  // Example with both bars enabled, a 100 by 100 interior, a bar 16 thick, and cells 110 wide and
  // 95 high: the first pass finds only the horizontal bar necessary; the second sees 95 > 84 and
  // adds the vertical one.
  for (int pass = 0; pass < 2; ++pass) {
    v = (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) &&
        (custom ? max - page + 1 > min : totalH > inner.Height() - (h ? kScrollBarSize : 0));
    h = (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) &&
        totalW > inner.Width() - (v ? kScrollBarSize : 0);
  }
  TRect r = inner;
  if (v) r.Right -= kScrollBarSize;
  if (h) r.Bottom -= kScrollBarSize;
  // In a control smaller than its bars the area collapses to empty rather than turning inside out.
  r.Right = std::max(r.Left, r.Right);
  r.Bottom = std::max(r.Top, r.Bottom);
  return r;
}

// Pixel where an index begins, or -1 when it is scrolled off before the first in view or starts
// past the end of the area. A cell cut off at the far edge still has a start, so a result of 0 or
// more means partly visible at least.
int TCustomGrid::Start(const Axis& a, int index) const {
  int pos, end;
  AreaSpan(a, pos, end);
  if (index < a.fixed) {
    for (int i = 0; i < index; ++i) pos += a.sizes[i] + Line(a);
  } else {
    if (index < a.first) return -1;
    pos += FixedExtent(a);
    for (int i = a.first; i < index; ++i) pos += a.sizes[i] + Line(a);
  }
  return pos < end ? pos : -1;
}

int TCustomGrid::IndexAt(const Axis& a, int p) const {
  int pos, end;
  AreaSpan(a, pos, end);
  // The fixed indexes, then the scrolling ones from the first in view; a
  // grid line belongs to the cell before it.
  for (int i = 0; i < a.count && pos < end; i = i + 1 == a.fixed ? std::max(a.first, a.fixed) : i + 1) {
    if (i >= a.fixed && i < a.first) continue;
    if (p >= pos && p < pos + a.sizes[i] + Line(a)) return i;
    pos += a.sizes[i] + Line(a);
  }
  return -1;
}

// Counts scrolling indexes wholly in view. The line after the last one may be cut off: sizes of 20
// with a line of 1 in 41 pixels of room count as 2. The result is 0 when even the first is too
// large, which callers guard with max(1, ...).
int TCustomGrid::WholeCount(const Axis& a) const {
  int pos, end;
  AreaSpan(a, pos, end);
  pos += FixedExtent(a);
  int n = 0;
  for (int i = a.first; i < a.count; ++i) {
    if (pos + a.sizes[i] > end) break;
    pos += a.sizes[i] + Line(a);
    ++n;
  }
  return n;
}

// The visible part of a cell without its grid lines. An empty rectangle stands for an index out of
// range, a cell out of view or one of zero size; InvalidateCell and PlaceEditor depend on that.
TRect TCustomGrid::CellRect(int ACol, int ARow) const {
  if (ACol < 0 || ACol >= cols_.count || ARow < 0 || ARow >= rows_.count) return {};
  int x = Start(cols_, ACol), y = Start(rows_, ARow);
  if (x < 0 || y < 0) return {};
  TRect r = IntersectRect(TRect(x, y, x + cols_.sizes[ACol], y + rows_.sizes[ARow]), CellArea());
  return r.IsEmpty() ? TRect() : r;
}

// Gives either a real cell or -1 in both coordinates, so callers never meet a valid column paired
// with a missing row. Points on the border, the bars or the blank space past the last cell give
// -1.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
  if (!CellArea().Contains(TPoint(x, y))) return TGridCoord{-1, -1};
  TGridCoord cell{IndexAt(cols_, x), IndexAt(rows_, y)};
  if (cell.X < 0 || cell.Y < 0) return TGridCoord{-1, -1};
  return cell;
}

void TCustomGrid::MouseToCell(int x, int y, int& ACol, int& ARow) const {
  TGridCoord c = MouseCoord(x, y);
  ACol = c.X;
  ARow = c.Y;
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) {
  TRect r = CellRect(ACol, ARow);
  // CellRect leaves the lines out, so they are added here to be repainted together with the cell.
  if (!r.IsEmpty()) InvalidateRect(TRect(r.Left, r.Top, r.Right + VLine(), r.Bottom + HLine()));
}

void TCustomGrid::InvalidateRow(int ARow) {
  for (int c = 0; c < cols_.count; ++c) InvalidateCell(c, ARow);
}

void TCustomGrid::InvalidateCol(int ACol) {
  for (int r = 0; r < rows_.count; ++r) InvalidateCell(ACol, r);
}

// ---- the view ----

int TCustomGrid::MaxFirst(const Axis& a) const {
  // The largest first index that still fills the view to the end.
  int start, end;
  AreaSpan(a, start, end);
  int room = end - start - FixedExtent(a);
  int first = a.count - 1, used = a.sizes[a.count - 1] + Line(a);
  while (first > a.fixed && used + a.sizes[first - 1] + Line(a) <= room) used += a.sizes[--first] + Line(a);
  return std::max(a.fixed, first);
}

// Restores the rule that the first index lies between fixed and MaxFirst on both axes. MaxFirst
// never returns less than fixed, so the bounds given to std::clamp are in order. Call it whenever
// counts, sizes or the room for cells change.
void TCustomGrid::ClampTopLeft() {
  int oldTop = rows_.first, oldLeft = cols_.first;
  rows_.first = std::clamp(rows_.first, rows_.fixed, MaxFirst(rows_));
  cols_.first = std::clamp(cols_.first, cols_.fixed, MaxFirst(cols_));
  if (rows_.first != oldTop || cols_.first != oldLeft) TopLeftChanged();
}

// Takes an index of any value and lets ClampTopLeft pull it into range, which is why callers such
// as the Left and Right keys may pass first - 1 unchecked. Repaints only if the view ended up
// somewhere else.
void TCustomGrid::SetFirst(Axis& a, int index) {
  int old = a.first;
  a.first = index;
  ClampTopLeft();
  if (a.first == old) return;
  TopLeftChanged();
  Invalidate();
}

// The editor is a child control with its own bounds, so it has to be moved along with the cells
// whenever the view scrolls.
void TCustomGrid::TopLeftChanged() {
  PlaceEditor();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Scrolls as little as needed to bring an index into view. Fixed indexes are already there, and an
// index before the view becomes the first one.
void TCustomGrid::ScrollInView(Axis& a, int index) {
  if (index < a.fixed) return;
  if (index < a.first) {
    SetFirst(a, index);
    return;
  }
  // Forward scrolling goes one step at a time because sizes differ and the number that fits must
  // be recounted after each step. With first 1, 4 whole rows and index 6, the range 1 to 4 becomes
  // 2 to 5 and then 3 to 6. A cell too large to fit whole counts as visible once it is first.
  while (index >= a.first + std::max(1, WholeCount(a)) && a.first < index) {
    int old = a.first;
    SetFirst(a, a.first + 1);
    // ClampTopLeft may refuse to go further; without this exit the loop would not end.
    if (a.first == old) break;
  }
}

void TCustomGrid::ScrollInView(int col, int row) {
  ScrollInView(rows_, row);
  // With whole rows selected the column has no visible meaning, so moving between rows keeps the
  // horizontal scroll position.
  if (!options_.Contains(goRowSelect)) ScrollInView(cols_, col);
}

// ---- the current cell and the selection ----

TGridRect TCustomGrid::Selection() const {
  if (options_.Contains(goRowSelect))
    return {cols_.fixed, std::min(rows_.anchor, rows_.current), cols_.count - 1,
            std::max(rows_.anchor, rows_.current)};
  return {std::min(cols_.anchor, cols_.current), std::min(rows_.anchor, rows_.current),
          std::max(cols_.anchor, cols_.current), std::max(rows_.anchor, rows_.current)};
}

// The top left corner becomes the anchor and the bottom right one the current cell. Without
// goRangeSelect, MoveCurrent draws the anchor to the new current cell, so a larger rectangle
// shrinks to one cell.
void TCustomGrid::SetSelection(const TGridRect& rect) {
  cols_.anchor = std::clamp(rect.Left, cols_.fixed, cols_.count - 1);
  rows_.anchor = std::clamp(rect.Top, rows_.fixed, rows_.count - 1);
  MoveCurrent(std::clamp(rect.Right, cols_.fixed, cols_.count - 1),
              std::clamp(rect.Bottom, rows_.fixed, rows_.count - 1),
              /*moveAnchor=*/false);
  Invalidate();
}

void TCustomGrid::FocusCell(int ACol, int ARow, bool moveAnchor) { MoveCurrent(ACol, ARow, moveAnchor); }

// The one route by which keys, mouse, wheel and SetSelection move the current cell. Targets
// outside the scrolling cells are clamped, so callers can pass row - page or row + 1 unchecked.
// With moveAnchor false the anchor stays and the selection stretches, provided goRangeSelect is
// on.
void TCustomGrid::MoveCurrent(int col, int row, bool moveAnchor) {
  col = std::clamp(col, cols_.fixed, cols_.count - 1);
  row = std::clamp(row, rows_.fixed, rows_.count - 1);
  // Nothing is asked of SelectCell and the editor is left alone when the cell stays the same, but
  // a selected range still collapses if the anchor is to follow.
  if (col == cols_.current && row == rows_.current) {
    if (moveAnchor && (cols_.anchor != col || rows_.anchor != row)) {
      cols_.anchor = col;
      rows_.anchor = row;
      Invalidate();
    }
    ScrollInView(col, row);
    return;
  }
  // SelectCell can veto the move. Callers that go on to use the target, like MouseDown, must
  // compare the current cell afterwards.
  if (!SelectCell(col, row)) return;
  bool keepEditor = options_.Contains(goAlwaysShowEditor);
  // The old cell's text is written before current changes. If SetEditText throws, the move is
  // abandoned with the current cell and the typing in place.
  if (keepEditor)
    UpdateText();
  else
    HideEditor();
  cols_.current = col;
  rows_.current = row;
  if (moveAnchor || !options_.Contains(goRangeSelect)) {
    cols_.anchor = col;
    rows_.anchor = row;
  }
  ScrollInView(col, row);
  Invalidate();
  // The editor that stayed open is now loaded with the new cell's text, which is harmless to the
  // old cell because UpdateText has already run.
  if (keepEditor) ShowEditor();
}

// ---- the editor ----

bool TCustomGrid::CanEditShow() {
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && cols_.current >= cols_.fixed &&
         rows_.current >= rows_.fixed;
}

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

// Asks the dialog to pass arrows and characters to the grid instead of using them for navigation.
// Tab is claimed just when goTabs is on without goRowSelect; otherwise it goes on moving between
// controls.
int TCustomGrid::DialogCode() const {
  int code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (options_.Contains(goTabs) && !options_.Contains(goRowSelect)) code |= DLGC_WANTTAB;
  return code;
}

bool TCustomGrid::EditorMode() const { return editor_shown_; }

void TCustomGrid::SetEditorMode(bool value) {
  if (value)
    ShowEditor();
  else
    HideEditor();
}

// Opens the editor on the current cell, or reloads it there if it is open. The editor control is
// created on first use and then reused for later cells. Nothing happens if CanEditShow refuses or
// CreateEditor returns null, so callers that need the editor must test editor_shown_.
void TCustomGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (!editor_) {
    editor_ = CreateEditor();
    if (!editor_) return;
    editor_->grid_ = this;
    // Hidden before it gets a parent, so it does not appear at its default bounds; PlaceEditor
    // shows it once its cell is known. The qualified call goes past the overrides of SetVisible.
    editor_->TControl::SetVisible(false);
    editor_->SetParent(this);
  }
  ScrollInView(cols_.current, rows_.current);
  editor_->SetEditStyle(GetEditStyle(cols_.current, rows_.current));
  editor_->SetMaxLength(GetEditLimit());
  editor_->SetReadOnly(!CanEditModify());
  // The edited cell is remembered apart from the current one, since UpdateText may run when the
  // two are about to differ.
  edit_col_ = cols_.current;
  edit_row_ = rows_.current;
  editor_->SetText(GetEditText(cols_.current, rows_.current));
  // Loading the text is not typing; with the flag left set, UpdateText would write the unchanged
  // text back to the cell.
  editor_->SetModified(false);
  // Must be set before PlaceEditor, which ignores an editor that is not shown. Focus comes after
  // that, once the control has been made visible and can take it.
  editor_shown_ = true;
  PlaceEditor();
  if (Focused() && editor_->CanFocus()) editor_->SetFocus();
  editor_->SelectAll();
}

// Closes the editor and keeps its text. The write comes first, while edit_col_ and edit_row_ still
// name the cell; if it throws, the editor remains open.
void TCustomGrid::HideEditor() {
  if (!editor_shown_) return;
  UpdateText();
  editor_shown_ = false;
  edit_col_ = edit_row_ = -1;
  // Focus goes back to the grid before the editor vanishes, so the keyboard stays here. The
  // editor's DoExit then calls UpdateText, which does nothing because edit_col_ is already -1.
  if (editor_->Focused() && CanFocus()) SetFocus();
  editor_->Hide();
}

// Writes the editor's text to the cell being edited, if it was changed. The exception from a
// refused write is passed on, and that is what stops HideEditor and MoveCurrent halfway.
void TCustomGrid::UpdateText() {
  if (!editor_ || edit_col_ < 0 || !editor_->Modified()) return;
  // Cleared before the write so that a nested call, for example from the editor losing focus to a
  // message, does not write the same text twice.
  editor_->SetModified(false);
  // A copy: what SetEditText does may reload the editor's text meanwhile.
  AnsiString text = editor_->Text();
  try {
    SetEditText(edit_col_, edit_row_, text);
  } catch (...) {
    // Refused (a date that is no date, a validation): the typing stays in
    // the editor, still to be written, and the editor stays open. Starting
    // the row's edit may have reloaded the editor from the field meanwhile.
    if (editor_->Text() != text) editor_->SetText(text);
    editor_->SetModified(true);
    throw;
  }
}

// Reloads the open editor from its cell after the data changed. Typing not yet written is
// discarded.
void TCustomGrid::InvalidateEditor() {
  if (!editor_shown_) return;
  editor_->SetText(GetEditText(edit_col_, edit_row_));
  editor_->SetModified(false);
}

// Follows the edited cell after scrolling or a change of geometry. When the cell is out of view
// just the control is hidden: editor_shown_ stays true, so the editor returns once the cell is
// visible again.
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

bool TCustomGrid::MoveIndex(Axis& a, int from, int to) {
  CheckIndex(from, a.count, a.name);
  CheckIndex(to, a.count, a.name);
  if (from == to) return false;
  HideEditor();
  int size = a.sizes[from];
  a.sizes.erase(a.sizes.begin() + from);
  a.sizes.insert(a.sizes.begin() + to, size);
  // The current index goes where its cells went.
  auto follow = [from, to](int i) {
    if (i == from) return to;
    if (from < to && i > from && i <= to) return i - 1;
    if (from > to && i >= to && i < from) return i + 1;
    return i;
  };
  // A scrolling index may have been carried in among the fixed ones, where current and anchor are
  // not allowed.
  a.current = std::max(a.fixed, follow(a.current));
  a.anchor = std::max(a.fixed, follow(a.anchor));
  return true;
}

void TCustomGrid::MoveColumn(int from, int to) {
  if (!MoveIndex(cols_, from, to)) return;
  ColumnMoved(from, to);
  Invalidate();
}

void TCustomGrid::MoveRow(int from, int to) {
  if (!MoveIndex(rows_, from, to)) return;
  RowMoved(from, to);
  Invalidate();
}

// Deletes by carrying the column to the end and cutting the count, so that ColumnMoved can shift
// the contents first. Deleting 1 of 4 columns gives the order 0, 2, 3, 1 and then drops the last.
// For the last column the move is a no-op.
void TCustomGrid::DeleteColumn(int ACol) {
  MoveColumn(ACol, cols_.count - 1);
  SetColCount(cols_.count - 1);
}

void TCustomGrid::DeleteRow(int ARow) {
  MoveRow(ARow, rows_.count - 1);
  SetRowCount(rows_.count - 1);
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
  // The grid counts as focused while its editor has the focus, so the current cell does not change
  // its look when editing starts.
  bool focused = Focused() || (editor_ && editor_->Focused());
  int vline = VLine(), hline = HLine();
  TColor fontColor = Font()->Color();
  // The same jump as in IndexAt: after the last fixed index comes the first one in view.
  auto nextIndex = [](int i, int fixed, int first) {
    return i + 1 == fixed ? std::max(first, fixed) : i + 1;
  };
  int y = area.Top;
  for (int r = rows_.fixed > 0 ? 0 : rows_.first; r < rows_.count && y < area.Bottom;
       r = nextIndex(r, rows_.fixed, rows_.first)) {
    int x = area.Left;
    for (int col = cols_.fixed > 0 ? 0 : cols_.first; col < cols_.count && x < area.Right;
         col = nextIndex(col, cols_.fixed, cols_.first)) {
      TRect rect(x, y, x + cols_.sizes[col], y + rows_.sizes[r]);
      bool fixed = col < cols_.fixed || r < rows_.fixed;
      TGridDrawState state;
      if (fixed) state << gdFixed;
      bool inSelection = !fixed && col >= sel.Left && col <= sel.Right && r >= sel.Top && r <= sel.Bottom;
      if (inSelection) state << gdSelected;
      bool current = col == cols_.current && r == rows_.current;
      if (current && focused && !fixed) state << gdFocused;
      c->Brush()->SetStyle(bsSolid);
      // Set again for each cell, since a highlighted cell, or drawing code in DrawCell, may have
      // changed it.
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
        // Drawing is clipped to the area but uses the full rectangle, so the text of a
        // half-visible cell is cut off rather than laid out again in the smaller space.
        c->IntersectClipRect(clip);
        if (default_drawing_) c->FillRect(rect);
        DrawCell(col, r, rect, state);
        if (default_drawing_ && fixed && ctl3d_ && rect.Width() > 1 && rect.Height() > 1)
          DrawEdge(*c, rect, clBtnHighlight, clBtnShadow);
        // No focus rectangle with goRowSelect, where the row highlight shows the position, nor
        // while the editor covers the cell.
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
        // The line width was reserved by VLine and HLine even where this kind of line is switched
        // off; the gap then keeps the colour of the background. Both fills reach into the corner
        // where they cross, so no hole is left there.
        if (vertical && vline > 0)
          c->FillRect(TRect(rect.Right, rect.Top, rect.Right + vline, rect.Bottom + hline));
        if (horizontal && hline > 0)
          c->FillRect(TRect(rect.Left, rect.Bottom, rect.Right + vline, rect.Bottom + hline));
        c->ResetClip();
      }
      x = rect.Right + vline;
    }
    y += rows_.sizes[r] + hline;
  }

  // Where a dragged column or row would go, and a sized one's new edge.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBlack);
  if (state_ == gsColMoving && move_target_ >= 0) {
    int left = Start(cols_, move_target_);
    if (left >= 0) {
      // MoveIndex puts the column after the target when going right and before it when going left,
      // so the marker stands on that side. Dragging 2 onto 5 marks the right edge of 5; dragging 5
      // onto 2 marks the left edge of 2.
      int edge = move_target_ > drag_index_ ? left + cols_.sizes[move_target_] : left - 1;
      c->FillRect(TRect(edge - 1, area.Top, edge + 2, area.Bottom));
    }
  } else if (state_ == gsRowMoving && move_target_ >= 0) {
    int top = Start(rows_, move_target_);
    if (top >= 0) {
      int edge = move_target_ > drag_index_ ? top + rows_.sizes[move_target_] : top - 1;
      c->FillRect(TRect(area.Left, edge - 1, area.Right, edge + 2));
    }
  } else if (state_ == gsColSizing) {
    int left = Start(cols_, drag_index_);
    // The column still has its old size during the drag, so the line shows where the edge would
    // land.
    if (left >= 0) c->FillRect(TRect(left + drag_size_, area.Top, left + drag_size_ + 1, area.Bottom));
  } else if (state_ == gsRowSizing) {
    int top = Start(rows_, drag_index_);
    if (top >= 0) c->FillRect(TRect(area.Left, top + drag_size_, area.Right, top + drag_size_ + 1));
  }

  // The bars are refreshed and painted last, after scrolling, counts and sizes have had their
  // effect. The corner where two bars meet belongs to neither and is filled separately.
  UpdateScrollBars();
  if (vbar_->Visible()) vbar_->Paint(*c);
  if (hbar_->Visible()) hbar_->Paint(*c);
  if (vbar_->Visible() && hbar_->Visible()) {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(
        TRect(vbar_->Bounds().Left, hbar_->Bounds().Top, vbar_->Bounds().Right, hbar_->Bounds().Bottom));
  }
}

// Whether a bar shows is read from how far CellArea stops short of the border, so the bars cannot
// disagree with the layout of the cells. A bar without room gets an empty rectangle.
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
    vbar_->SetParams(rows_.fixed, rows_.count - 1, std::max(1, VisibleRowCount()));
    vbar_->SetPosition(rows_.first);
  }
  hbar_->SetParams(cols_.fixed, cols_.count - 1, std::max(1, VisibleColCount()));
  hbar_->SetPosition(cols_.first);
}

void TCustomGrid::Resize() {
  // A larger window may now fit more rows than follow the first one, so the view is drawn back to
  // keep the end filled.
  ClampTopLeft();
  PlaceEditor();
  TCustomControl::Resize();
}

// ---- keys ----

void TCustomGrid::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // A key set to 0 has been used up by the inherited handler.
  if (!key) return;
  bool ctrl = shift.Contains(ssCtrl), extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  int col = cols_.current, row = rows_.current;
  int page = std::max(1, VisibleRowCount());
  switch (key) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT:
      // With whole rows selected, Left and Right scroll the view instead of moving the current
      // cell.
      if (options_.Contains(goRowSelect)) {
        SetLeftCol(cols_.first - 1);
        return;
      }
      --col;
      break;
    case VK_RIGHT:
      if (options_.Contains(goRowSelect)) {
        SetLeftCol(cols_.first + 1);
        return;
      }
      ++col;
      break;
    // The row may overshoot either end here: page down from row 10 with 8 in view asks for 18, and
    // MoveCurrent clamps it to the last row.
    case VK_PRIOR: row -= page; break;
    case VK_NEXT: row += page; break;
    case VK_HOME:
      if (ctrl) row = rows_.fixed;
      col = cols_.fixed;
      break;
    case VK_END:
      if (ctrl) row = rows_.count - 1;
      col = cols_.count - 1;
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs) || ctrl) return;
      // To the next cell, or round to the next row.
      if (shift.Contains(ssShift)) {
        // Tab wraps at the ends: past the last column it goes to the first scrolling column of the
        // next row, and past the last row back to the first. Wrapping must be done here because
        // MoveCurrent would merely clamp.
        if (--col < cols_.fixed) {
          col = cols_.count - 1;
          if (--row < rows_.fixed) row = rows_.count - 1;
        }
      } else if (++col >= cols_.count) {
        col = cols_.fixed;
        if (++row >= rows_.count) row = rows_.fixed;
      }
      // Shift means backwards for Tab, so it must not stretch the selection as it does for the
      // arrows.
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
  // Enter opens or closes the editor. With goAlwaysShowEditor it is swallowed without effect,
  // since there is nothing to toggle.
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

int TCustomGrid::SizingIndex(const Axis& a, int along, int across) const {
  // Sizing happens on the lines between the fixed cells of the other axis.
  const Axis& other = &a == &cols_ ? rows_ : cols_;
  bool allowed = options_.Contains(&a == &cols_ ? goColSizing : goRowSizing);
  int start, end;
  AreaSpan(other, start, end);
  if (!allowed || across < start || across >= start + FixedExtent(other)) return -1;
  int found = -1;
  for (int i = 0; i < a.count; ++i) {
    int begin = Start(a, i);
    if (begin < 0) continue;
    int edge = begin + a.sizes[i];
    // An edge at 100 with a line of 1 can be grabbed from 97 to 103. The search keeps the last
    // match, so where a column of zero width shares the spot with its neighbour, the hidden one is
    // taken and can be pulled open again.
    if (along >= edge - kSizingMargin && along <= edge + Line(a) + kSizingMargin - 1) found = i;
  }
  return found;
}

// Tests the targets in order: bars, sizing edges, movable headers, then ordinary cells. The edges
// must come before the cells because their margins overlap them.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  UpdateScrollBars();
  for (TScrollTrack* bar : {vbar_.get(), hbar_.get()})
    if (bar->Visible() && bar->MouseDown(x, y)) {
      bar_tracking_ = bar;
      return;
    }
  // Read before SetFocus below, so that a click which merely brings the focus to the grid does not
  // count as a second click on the current cell and open the editor.
  bool hadFocus = Focused() || (editor_ && editor_->Focused());
  if (!Focused() && CanFocus()) SetFocus();
  if (int col = SizingIndex(cols_, x, y); col >= 0) {
    state_ = gsColSizing;
    drag_index_ = col;
    drag_pos_ = x;
    drag_start_ = drag_size_ = cols_.sizes[col];
    return;
  }
  if (int row = SizingIndex(rows_, y, x); row >= 0) {
    state_ = gsRowSizing;
    drag_index_ = row;
    drag_pos_ = y;
    drag_start_ = drag_size_ = rows_.sizes[row];
    return;
  }
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0) return;
  if (cell.Y < rows_.fixed && cell.X >= cols_.fixed && options_.Contains(goColMoving)) {
    state_ = gsColMoving;
    drag_index_ = move_target_ = cell.X;
    return;
  }
  if (cell.X < cols_.fixed && cell.Y >= rows_.fixed && options_.Contains(goRowMoving)) {
    state_ = gsRowMoving;
    drag_index_ = move_target_ = cell.Y;
    return;
  }
  if (cell.X < cols_.fixed || cell.Y < rows_.fixed) return;
  bool wasCurrent = hadFocus && cell.X == cols_.current && cell.Y == rows_.current;
  FocusCell(cell.X, cell.Y, !(shift.Contains(ssShift) && options_.Contains(goRangeSelect)));
  // SelectCell may have refused the move; then neither editing nor a range selection may start
  // from the clicked cell.
  if (cell.X != cols_.current || cell.Y != rows_.current) return;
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
      int fixed = state_ == gsColMoving ? cols_.fixed : rows_.fixed;
      if (target < 0) return;
      // Dropping on a fixed cell means the first scrolling index, so a drag does not change which
      // indexes are fixed.
      target = std::max(target, fixed);
      if (target != move_target_) {
        move_target_ = target;
        Invalidate();
      }
      return;
    }
    case gsSelecting: {
      TGridCoord cell = MouseCoord(x, y);
      // Outside the cells MouseCoord gives -1, which is below any fixed count, so the selection
      // keeps its last extent.
      if (cell.X >= cols_.fixed && cell.Y >= rows_.fixed) FocusCell(cell.X, cell.Y, /*moveAnchor=*/false);
      return;
    }
    default:
      SetCursor(SizingIndex(cols_, x, y) >= 0   ? crHSplit
                : SizingIndex(rows_, y, x) >= 0 ? crVSplit
                                                : crDefault);
      return;
  }
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (bar_tracking_) {
    bar_tracking_->MouseUp();
    bar_tracking_ = nullptr;
  }
  // The drag ends before its result is applied. Moving a column closes the editor and may throw if
  // its text is refused; the grid is then already back in its normal state.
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
  FocusCell(cols_.current, rows_.current - wheelDelta / 120, /*moveAnchor=*/true);
  return true;
}

void TCustomGrid::DoExit() {
  // The focused cell looks different once the grid has lost the focus.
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

int TInplaceEdit::DialogCode() const {
  // Enter and Escape must reach the editor, where they end editing, rather than press the dialog's
  // default or cancel button.
  int code = TCustomEdit::DialogCode() | DLGC_WANTALLKEYS;
  if (grid_ && grid_->Options().Contains(goTabs)) code |= DLGC_WANTTAB;
  return code;
}

void TInplaceEdit::SetEditStyle(TEditStyle style) {
  if (style == edit_style_) return;
  edit_style_ = style;
  // Keeps the text clear of the button, which is painted over the right end of the control.
  SetRightMargin(style == esSimple ? 0 : kScrollBarSize);
  Invalidate();
}

void TInplaceEdit::Move(const TRect& rect) {
  // One pixel in, so the text stands where the grid draws the cell's.
  SetBounds(rect.Left + 1, rect.Top + 1, rect.Width() - 1, rect.Height() - 1);
  Show();
  Invalidate();
}

// Shared by Paint and MouseDown, so the button is clickable exactly where it is drawn. Empty for
// esSimple, which has no button.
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
  // A press on the button does not go on to the edit, so it neither moves the caret nor starts a
  // text selection.
  if (button == mbLeft && ButtonRect().Contains(TPoint(x, y))) {
    if (!Focused() && CanFocus()) SetFocus();
    EditButtonClick();
    return;
  }
  TCustomEdit::MouseDown(button, shift, x, y);
}

// Splits the keys between the text and the grid. The vertical keys move between cells, and Left,
// Right, Home and End do so with Ctrl.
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
  // This may move the current cell and so write, reload or hide this editor. Clearing the key
  // afterwards keeps the edit from acting on it as well.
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
  // Leaving the editor keeps what was typed (not while the grid goes).
  if (grid_ && !grid_->IsDestroying()) grid_->UpdateText();
}

TInplaceEditList::TInplaceEditList(TComponent* owner)
    : TInplaceEdit(owner), pick_list_(new TStringList), list_(new TDropDownList(this)) {
  list_->SetKeyTarget(this);
  // Picking an item in the list and accepting from the keyboard both end in CloseUp, so the checks
  // there hold for both.
  list_->OnChoose = [this](int) { CloseUp(/*accept=*/true); };
  list_->OnCloseUp = [this] { Invalidate(); };
}

TInplaceEditList::~TInplaceEditList() { Destroying(); }

bool TInplaceEditList::ListVisible() const { return list_->Dropped(); }

void TInplaceEditList::SetEditStyle(TEditStyle style) {
  // The list belongs to the pick list style; when the editor moves to a cell of another style, an
  // open list is dropped without taking its choice.
  if (style != esPickList) CloseUp(/*accept=*/false);
  TInplaceEdit::SetEditStyle(style);
}

void TInplaceEditList::SetVisible(bool value) {
  // The list must not stay open after its editor is hidden, for instance when the edited cell
  // scrolls out of view.
  if (!value) CloseUp(/*accept=*/false);
  TInplaceEdit::SetVisible(value);
}

// Fills the list anew on each opening, so the handler can offer different items for each cell.
// Text that is not among the items leaves nothing chosen, and CloseUp then changes nothing.
void TInplaceEditList::DropDown() {
  if (EditStyle() != esPickList || ListVisible()) return;
  pick_list_->Clear();
  if (OnGetPickListItems && Grid()) OnGetPickListItems(Grid()->Col(), Grid()->Row(), pick_list_.get());
  list_->SetItems(pick_list_.get());
  list_->SetItemIndex(pick_list_->IndexOf(Text()));
  list_->DropDown(this, drop_down_rows_, Width());
}

// Closes the list and, on accept, takes the chosen item into the text. The index is read before
// the list closes. A read-only editor keeps its text.
void TInplaceEditList::CloseUp(bool accept) {
  if (!ListVisible()) return;
  int chosen = list_->ItemIndex();
  list_->CloseUp();
  if (!accept || chosen < 0 || chosen >= pick_list_->Count() || ReadOnly()) return;
  AnsiString text = pick_list_->Strings(chosen);
  if (text == Text()) return;
  SetText(text);
  // The choice is handled like typing: the flag makes the next UpdateText write it to the cell,
  // and Escape can still give it up before then.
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
  // Must be tested before the inherited handler, which would pass Down on to the grid and leave
  // the cell. Closing this way accepts the highlighted item.
  if ((key == VK_DOWN && shift.Contains(ssAlt)) || key == VK_F4) {
    if (ListVisible())
      CloseUp(/*accept=*/true);
    else
      DropDown();
    key = 0;
    return;
  }
  // While open, the list gets first call on keys such as the arrows; what it does not use goes on
  // to the editor.
  if (ListVisible() && list_->HandleKey(key)) {
    key = 0;
    return;
  }
  TInplaceEdit::KeyDown(key, shift);
}

void TInplaceEditList::KeyPress(char& key) {
  // With the list open, Enter and Escape end just the list. Passed further, they would close the
  // editor too.
  if (ListVisible() && (key == '\r' || key == 27)) {
    CloseUp(/*accept=*/key == '\r');
    key = 0;
    return;
  }
  TInplaceEdit::KeyPress(key);
}

void TInplaceEditList::DoExit() {
  // The list is closed before the inherited handler writes the text, so an item merely highlighted
  // is not taken when the focus leaves.
  CloseUp(/*accept=*/false);
  TInplaceEdit::DoExit();
}

}  // namespace vcl
