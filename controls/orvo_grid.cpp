// The owner-drawn grid: layout, drawing, cell geometry, scrolling, the row
// selection, the reactions to data notifications, moving the current cell,
// the in-place editor's texts and keys, the mouse, the context menu's
// clipboard commands and the commands on selected rows.
#include "controls/orvo_grid.h"

#include <algorithm>
#include <exception>
#include <string>

#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "controls/clipboard_cells.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"
#include "platform/vcl/property.h"

namespace {

// One paint at a time for every grid: a nested paint of any grid, caused by
// the drawing itself, returns without drawing.
bool paintBusy = false;
// A scroll bar's change event comes back into SetFirstRow.
bool firstRowBusy = false;

// Clears a guard on every way out.
struct Guard {
  explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
  ~Guard() { flag_ = false; }
  bool& flag_;
};

qarnbase::clsString Decimal(long long n) { return qarnbase::clsString(std::to_string(n).c_str()); }

}  // namespace

TOrvoGrid::TOrvoGrid(vcl::TComponent* owner) : TOrvoScrolling(owner) {
  SetDoubleBuffered(true);
  // A cell is entered with its whole text selected, so what is typed
  // replaces the value, as in every grid; F2 or a click in the text edits
  // it in place.
  SetEditOptions(EditOptions() + TOrvoEditOptions{oeSelectOnfocus});
}

// ----- Properties -----

void TOrvoGrid::SetFirstRow(int r) {
  if (firstRowBusy) return;
  Guard guard(firstRowBusy);
  SaveEditorChanges(false);
  if (r < 0) r = 0;
  if (r != firstRow_ && r < rowCount_) {
    firstRow_ = r;
    try {
      GetVerticalScrollBar()->SetPosition(r);
    } catch (const std::exception&) {
    }
    Invalidate();
  }
}

void TOrvoGrid::SetFirstCol(int c) {
  SaveEditorChanges(false);
  if (c != firstCol_ && c >= 0 && c < colCount_) {
    firstCol_ = c;
    Invalidate();
  }
  if (firstCol_ > colCount_ || firstCol_ < 0) firstCol_ = 0;
}

void TOrvoGrid::SetRowCount(int n) {
  if (n == rowCount_ || n < 0) return;
  const size_t words = static_cast<size_t>(n) / 32 + 1;
  if (selection_.size() < words) selection_.resize(words, 0);
  rowCount_ = n;
  Invalidate();
}

void TOrvoGrid::SetColCount(int n) {
  vcl::SetProperty(colCount_, n, [this] { Invalidate(); });
}

void TOrvoGrid::SetInsideMargin(int m) {
  if (m == insideMargin_) return;
  insideMargin_ = m;
  Invalidate();
  SetEditor(Editing(), false);
}

void TOrvoGrid::SetOptions(TOrvoGridOptions options) {
  vcl::SetProperty(options_, options, [this] { Invalidate(); });
}

vcl::AnsiString TOrvoGrid::GetCurrentCellText() { return ClsStringToAnsi(GetCellText(col_, row_)); }
void TOrvoGrid::SetCurrentCellText(const vcl::AnsiString& text) {
  SetCellText(col_, row_, AnsiToClsString(text));
}

// ----- Drawing -----

void TOrvoGrid::Paint() { RePaint(false); }

void TOrvoGrid::RePaint(const bool noCells) {
  if (paintBusy) return;
  Guard guard(paintBusy);
  try {
    vcl::TCanvas* canvas = Canvas();
    const vcl::TRect free = FreeRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(free);
    canvas->Brush()->SetStyle(vcl::bsClear);
    canvas->Rectangle(free);
    canvas->Brush()->SetStyle(vcl::bsSolid);
    Measure();
    lastVisibleColumn_ = -1;
    if (colWidths_.empty()) return;

    const bool rowHeaders = RowHeaders();
    const bool colHeaders = ColHeaders();
    const int rowOffset = options_.Contains(ogRowHeadersStartFromOne) ? 1 : 0;

    int r = colHeaders ? firstRow_ - 1 : firstRow_;
    for (int y = 0; y < gridHeight_ && r < rowCount_; ++r, y += rowHeight_) {
      int c = rowHeaders ? firstCol_ - 1 : firstCol_;
      for (int x = 0; x < gridWidth_ && c < colCount_; ++c) {
        const int width = c < firstCol_
                              ? fixedColWidth_
                              : (c >= 0 && c < static_cast<int>(colWidths_.size()) ? colWidths_[c] : 0);
        const vcl::TRect cell(x, y, x + width, y + rowHeight_);
        if (InsideRect(free, cell)) {
          if (r < firstRow_) {
            if (c < 0) {
              if (showButton_ && button_) button_->SetBounds(1, 1, fixedColWidth_ - 1, rowHeight_ - 1);
            } else if (colHeaders) {
              DrawColHeaderCell(c, x, 0, x + width, rowHeight_, vcl::TColor(kHeaderColor));
            }
          } else if (c < firstCol_) {
            if (rowHeaders)
              DrawRowHeaderCell(r + rowOffset, x, y, x + width, y + rowHeight_,
                                vcl::TColor(RowIsSelected(r) ? kMarkColor : kHeaderColor));
          } else {
            const int color = r == row_ ? kCurrentRowColor : (r % 2 ? kOddRowColor : kEvenRowColor);
            if (!noCells && GetConnected())
              DrawCell(c, r, x, y, x + width, y + rowHeight_, vcl::TColor(color));
          }
          if (x + width <= gridWidth_) lastVisibleColumn_ = c;
        }
        x += width;
      }
      if (!GetConnected()) break;
    }
    GetVerticalScrollBar()->SetLargeChange(r + 1 > firstRow_ ? r - firstRow_ - 1 : 1);
  } catch (const std::exception&) {
  }
}

void TOrvoGrid::Measure() {
  vcl::TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  gridWidth_ = FreeWidth() - (ShowScrollBars() ? GetVerticalScrollBar()->Width() : 0) - 2;
  gridHeight_ = FreeHeight() - (ShowScrollBars() ? GetHorizontalScrollBar()->Height() : 0) - 2;
  rowHeight_ = canvas->TextHeight("W") + 6;
  visibleRows_ = gridHeight_ / rowHeight_ - 1;
  lastVisibleRow_ = std::min(firstRow_ + visibleRows_, rowCount_);
  headerHeight_ = ColHeaders() ? rowHeight_ : 0;
  if (autoSizeFixedCol_)
    fixedColWidth_ =
        2 * insideMargin_ + canvas->TextWidth(std::to_string(std::max(rowCount_, 10000)).c_str());
}

void TOrvoGrid::DrawText(const clsString& text, int flags, int left, int top, int right, int bottom,
                         vcl::TColor color) {
  TextDraw(Canvas(), text, vcl::TRect(left, top, right, bottom), flags, insideMargin_, insideMargin_, 0, 0,
           /*measureOnly=*/false, 30, 0x808080, static_cast<int>(color), 0, 0, 0);
}

void TOrvoGrid::DrawCell(int col, int row, int left, int top, int right, int bottom, vcl::TColor color) {
  DrawText(GetCellText(col, row), GetFrame() | 0x41000000, left, top, right, bottom, color);
}

void TOrvoGrid::DrawColHeaderCell(int col, int left, int top, int right, int bottom, vcl::TColor color) {
  DrawText(GetColHeader(col), GetFrame() | 0x41000800, left, top, right, bottom,
           col == moveColumn_ ? vcl::TColor(kMarkColor) : color);
}

void TOrvoGrid::DrawRowHeaderCell(int number, int left, int top, int right, int bottom, vcl::TColor color) {
  DrawText(GetRowHeader(number), GetFrame() | 0x41000800, left, top, right, bottom, color);
}

int TOrvoGrid::GetFrame() const {
  int frame = 0x2000000;
  if (options_.Contains(ogLeftLines)) frame |= 0x100;
  if (options_.Contains(ogTopLines)) frame |= 0x4;
  if (options_.Contains(ogRightLines)) frame |= 0x10;
  if (options_.Contains(ogBottomLines)) frame |= 0x40;
  return frame;
}

TOrvoGrid::clsString TOrvoGrid::GetColHeader(int col) const {
  if (col < 0 || col >= static_cast<int>(captions_.size())) return clsString();
  return captions_[col];
}

TOrvoGrid::clsString TOrvoGrid::GetRowHeader(int number) const { return Decimal(number); }

TOrvoGrid::clsString TOrvoGrid::GetCellText(int col, int row) {
  clsString text("(");
  text.Append(Decimal(col));
  text.Append(',');
  text.Append(Decimal(row));
  text.Append(')');
  return text;
}

void TOrvoGrid::SetCellText(int, int, const clsString&) { SaveEditorChanges(Editing()); }

// ----- Geometry -----

int TOrvoGrid::GetRowAt(int y) const {
  if (rowHeight_ <= 0) return firstRow_;
  return y / rowHeight_ + firstRow_ - (ColHeaders() ? 1 : 0);
}

bool TOrvoGrid::GetCell(int x, int y, int& col, int& row) const {
  int sum = RowHeaders() ? fixedColWidth_ : 0;
  int c = firstCol_;
  while (c < colCount_ && sum <= x) {
    sum += c >= 0 && c < static_cast<int>(colWidths_.size()) ? colWidths_[c] : 0;
    ++c;
  }
  if (sum <= x) return false;
  col = c - 1;
  row = GetRowAt(y);
  return true;
}

bool TOrvoGrid::GetCellRect(vcl::TRect& rect, int col, int row) {
  rect = vcl::TRect(0, 0, 1, 1);
  if (col < 0 || col >= colCount_ || row < 0 || row > rowCount_ || col < firstCol_ || row < firstRow_)
    return false;
  if (col >= static_cast<int>(colWidths_.size())) return false;
  int left = RowHeaders() ? fixedColWidth_ : 0;
  for (int c = firstCol_; c < col; ++c) left += colWidths_[c];
  const int right = std::min(left + colWidths_[col] + 1, GetVerticalScrollBar()->Left());
  const int top = (row - firstRow_ + (ColHeaders() ? 1 : 0)) * rowHeight_;
  const int bottom = std::min(top + rowHeight_ + 1, GetHorizontalScrollBar()->Top());
  rect = vcl::TRect(left, top, right, bottom);
  return true;
}

bool TOrvoGrid::CellRowPlaceable() const {
  // What GetCellRect needs of the current cell besides its row being in
  // view; without it every row step fails.
  return col_ >= 0 && col_ < colCount_ && col_ >= firstCol_ && col_ < static_cast<int>(colWidths_.size()) &&
         row_ >= 0 && row_ <= rowCount_;
}

bool TOrvoGrid::CellFitsUnder(int first) const {
  const int top = (row_ - first + (ColHeaders() ? 1 : 0)) * rowHeight_;
  return first <= row_ && std::min(top + rowHeight_ + 1, GetHorizontalScrollBar()->Top()) <= gridHeight_;
}

int TOrvoGrid::FirstRowTheStepsReach() const {
  if (!CellRowPlaceable()) return 0;
  // The downward steps stop at the first row from firstRow_ on whose cell
  // bottom fits (the bottom shrinks as the first row grows, up to row_); a
  // step that SetFirstRow refuses (past the last row) stops them too.
  int reached = firstRow_;
  if (!CellFitsUnder(reached)) {
    int lo = reached + 1;
    int hi = row_;
    while (lo < hi) {  // the smallest fitting first row in (firstRow_, row_]
      const int mid = lo + (hi - lo) / 2;
      if (CellFitsUnder(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    reached = lo <= row_ && CellFitsUnder(lo) ? lo : std::max(firstRow_, rowCount_ - 1);
  }
  // The upward steps stop once the cell's row is in view again.
  return std::max(0, std::min({reached, row_, rowCount_ - 1}));
}

vcl::TRect TOrvoGrid::GetEditorFrame() {
  vcl::TRect rect(0, 0, 1, 1);
  try {
    // Scroll one step at a time until the current cell lies wholly inside
    // the grid area, or until a step no longer scrolls.
    auto scrollRows = [&](int step, auto outside) {
      while (!GetCellRect(rect, col_, row_) || outside(rect)) {
        const int before = firstRow_;
        SetFirstRow(firstRow_ + step);
        if (firstRow_ == before) break;
      }
    };
    auto scrollCols = [&](int step, auto outside) {
      while (!GetCellRect(rect, col_, row_) || outside(rect)) {
        const int before = firstCol_;
        SetFirstCol(firstCol_ + step);
        if (firstCol_ == before) break;
      }
    };
    // The rows' steps go straight to where they would stop: a step per row
    // costs a table's length when the cell is far away (a reload or a new
    // last row). A cell no row step can place (its column out of view or
    // without a width) takes the steps to the last row and back to the first.
    // A grid not painted yet has no row height: every cell would lie
    // outside it.
    if (rowHeight_ <= 0) Measure();
    const int first = FirstRowTheStepsReach();
    if (first != firstRow_) SetFirstRow(first);
    if (CellRowPlaceable()) {
      // A cell that fits under no first row (a grid too low for it) would
      // take the steps down to the last row and those up back to its own
      // row, where the steps up stop in any case: go there at once.
      if (CellFitsUnder(row_)) scrollRows(+1, [&](const vcl::TRect& r) { return r.Bottom > gridHeight_; });
      if (row_ < firstRow_) SetFirstRow(row_);
      scrollRows(-1, [&](const vcl::TRect& r) { return r.Top < 0; });
    }
    scrollCols(+1, [&](const vcl::TRect& r) { return r.Right > gridWidth_; });
    scrollCols(-1, [&](const vcl::TRect& r) { return r.Left < 0; });
    if (rect.Right - rect.Left > 2) rect.Right -= 2;
  } catch (const std::exception&) {
  }
  return rect;
}

void TOrvoGrid::RefreshRow(int row) {
  try {
    const int top = (row - firstRow_ + (ColHeaders() ? 1 : 0)) * rowHeight_ + 1;
    InvalidateRect(vcl::TRect(0, top, gridWidth_, top + rowHeight_ - 2));
  } catch (const std::exception&) {
  }
}

void TOrvoGrid::RefreshCurrentRow() { RefreshRow(row_); }

// ----- Scrolling -----

void TOrvoGrid::VerticalScrollBarChanged(vcl::TObject*) { SetFirstRow(GetVerticalScrollBar()->Position()); }
void TOrvoGrid::HorizontalScrollBarChanged(vcl::TObject*) {
  SetFirstCol(GetHorizontalScrollBar()->Position());
}

bool TOrvoGrid::DoMouseWheel(vcl::TShiftState shift, int wheelDelta, vcl::TPoint mousePos) {
  try {
    if (TOrvoScrolling::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    SetRow(row_ + -(wheelDelta * vcl::Mouse->WheelScrollLines()) / 120);
  } catch (const std::exception&) {
  }
  return false;
}

// ----- Row selection -----

bool TOrvoGrid::RowIsSelected(int row) const {
  if (row < 0 || row >= rowCount_) return false;
  const size_t word = static_cast<size_t>(row) / 32;
  return word < selection_.size() && (selection_[word] & (1u << (row % 32))) != 0;
}

void TOrvoGrid::SelectRow(int row) {
  if (row < 0 || row >= rowCount_ || static_cast<size_t>(row) / 32 >= selection_.size()) return;
  selection_[row / 32] |= 1u << (row % 32);
  RefreshRow(row);
}

void TOrvoGrid::UnSelectRow(int row) {
  if (row < 0 || row >= rowCount_ || static_cast<size_t>(row) / 32 >= selection_.size()) return;
  selection_[row / 32] &= ~(1u << (row % 32));
  RefreshRow(row);
}

void TOrvoGrid::ToggleRow(int row) {
  if (row < 0 || row >= rowCount_ || static_cast<size_t>(row) / 32 >= selection_.size()) return;
  selection_[row / 32] ^= 1u << (row % 32);
  RefreshRow(row);
}

void TOrvoGrid::SelectAllRows() {
  std::fill(selection_.begin(), selection_.end(), ~0u);
  Invalidate();
}

void TOrvoGrid::UnSelectAllRows() {
  std::fill(selection_.begin(), selection_.end(), 0u);
  Invalidate();
}

void TOrvoGrid::ToggleAllRows() {
  for (int r = 0; r < rowCount_; ++r) ToggleRow(r);
  Invalidate();
}

void TOrvoGrid::SelectDuplicatedRows(const clsString&) { Invalidate(); }

int TOrvoGrid::GetSelectedRows(clsCInts& rows) {
  rows.Clear();
  for (int r = 0; r < rowCount_; ++r)
    if (RowIsSelected(r)) rows.AddCopy(r);
  return rows.Count();
}

// ----- Notifications and focus -----

void TOrvoGrid::DataChanged(const clsNotifyMessage*) {
  // Typing not yet written stays in the editor: reloading it from the
  // source here would throw it away. It is written when the cell is left.
  if (Editing() && Modified()) return;
  SetEditor(Editing(), false);
}
void TOrvoGrid::CursorWillChange(const clsNotifyMessage*) {
  // The cursor moves whatever the editor holds: typing its cell refused
  // (the person was told why) cannot follow it to another row.
  if (!SaveEditorChanges(Editing())) DiscardEditorChanges();
}

void TOrvoGrid::CursorChanged(const clsNotifyMessage* message) {
  if (!message) return;
  SetRow(message->Row);
  Invalidate();
}

void TOrvoGrid::SetFocus() {
  if (Editor()) {
    if (Editor()->CanFocus()) Editor()->SetFocus();
  } else if (CanFocus()) {
    TOrvoScrolling::SetFocus();
  }
}

bool TOrvoGrid::Reload(const bool connect) {
  if (ComponentState().Contains(vcl::csDestroying)) return false;
  try {
    // What is being typed is written first, while the grid is connected
    // and its row still names the record it was typed into; typing its
    // cell refused (the person was told why) gives way to what the rows
    // hold now, and is not offered again to a grid half reloaded.
    if (GetConnected() && !SaveEditorChanges(Editing())) DiscardEditorChanges();
    SetConnected(false);
    SetEditor(false, false);
    // The current cell stays where it was, inside the new bounds.
    col_ = std::max(0, std::min(col_, colCount_ - 1));
    row_ = std::max(0, std::min(row_, rowCount_ - 1));
    selection_.clear();
    colWidths_.clear();
    lastVisibleRow_ = 0;
    firstCol_ = 0;
    ResetScrollBars();
    if (rowCount_ > 0) selection_.assign(static_cast<size_t>(rowCount_) / 32 + 1, 0);
    GetVerticalScrollBar()->SetMax(std::max(rowCount_, 0));
    GetHorizontalScrollBar()->SetMax(std::max(colCount_, 0));
    if (showButton_ && !button_) {
      button_ = new vcl::TBitBtn(Owner() ? Owner() : this);
      button_->SetParent(this);
      button_->SetKind(vcl::bkOK);
      // Only its tick: Enter in the grid moves on, it does not press this.
      button_->SetDefault(false);
      button_->SetModalResult(vcl::mrNone);
      button_->SetCaption("");
      button_->SetSpacing(-1);
      button_->OnClick = [this](vcl::TObject* sender) { ButtonClick(sender); };
    }
    Invalidate();
    if (connect) SetConnected(true);
    SetEditor(false, false);
    return GetConnected();
  } catch (const std::exception&) {
    SetConnected(false);
    return false;
  }
}

namespace {

bool AskYes(const char* question) {
  return AppMessageBox(question, /*defaultSecond=*/false, vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION, "") ==
         vcl::IDYES;
}

// Brackets a command with the wait cursor.
struct MouseWait {
  MouseWait() { PushMouseWait(); }
  ~MouseWait() { PopMouseWait(); }
};

}  // namespace

// ----- Moving the current cell -----

bool TOrvoGrid::SetColRow(int col, int row, bool edit) {
  if (col == col_ && row == row_ && Editing()) return true;
  try {
    const int oldCol = col_;
    const int oldRow = row_;
    // A refused text keeps the editor, and the cell, where it was typed.
    if (!SaveEditorChanges(false)) return false;
    RefreshCurrentRow();
    if (col != col_ && col >= 0 && col < colCount_) {
      col_ = col;
      if (col_ < firstCol_ || col_ > lastVisibleColumn_) SetFirstCol(col_);
    }
    if (row != row_ && row >= 0 && row < rowCount_) {
      row_ = row;
      if (row_ < firstRow_)
        SetFirstRow(row_);
      else if (row_ >= firstRow_ + visibleRows_)
        SetFirstRow(row_ - visibleRows_);
    }
    if (edit && options_.Contains(ogEditing) && (editColumn_ < 0 || col == editColumn_))
      SetEditor(true, Focused());
    RowColChanged(oldCol, oldRow);
    RefreshCurrentRow();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvoGrid::RowColChanged(int oldCol, int oldRow) {
  if (OnRowColChanged && (oldRow != row_ || oldCol != col_))
    OnRowColChanged(this, oldRow, oldCol, row_, col_);
}

bool TOrvoGrid::SelectCell(int col, int row, bool edit) {
  if (col < 0 || col >= colCount_ || row < 0) return false;
  if (row == rowCount_ && !options_.Contains(ogNoAutomaticAddRow)) {
    AddRows(1);
    Reload(true);
  }
  if (row < rowCount_) SetColRow(col, row, edit);
  return true;
}

bool TOrvoGrid::SetCellFocus(int col, int row) {
  if (!SelectCell(col, row, true)) return false;
  if (!options_.Contains(ogEditing) || !Editor() || !Editor()->CanFocus()) return false;
  if (editColumn_ >= 0 && col != editColumn_) return false;
  Editor()->SetFocus();
  return true;
}

// ----- Editor texts -----

vcl::AnsiString TOrvoGrid::GetEditText() { return Editor() ? Editor()->Text() : vcl::AnsiString(); }
void TOrvoGrid::SetEditText(const vcl::AnsiString& text) {
  if (Editor()) Editor()->SetText(text);
}
vcl::AnsiString TOrvoGrid::GetSourceText() { return ClsStringToAnsi(GetCellText(col_, row_)); }
void TOrvoGrid::SetSourceText(const vcl::AnsiString& text) {
  // A cell that does not take the text is a refusal like a value of the
  // wrong type: the editor keeps the typing and the person is told why,
  // instead of the typing being taken as saved and lost.
  const clsString typed = AnsiToClsString(text);
  try {
    if (!SaveCellText(col_, row_, typed)) throw vcl::EConvertError(NotStoredReason(col_, row_, typed));
  } catch (const vcl::EConvertError& refused) {
    // Among thousands of rows the person is told which cell refused it.
    throw vcl::EConvertError(RefusedCellName(col_, row_) + refused.Message);
  }
}
vcl::AnsiString TOrvoGrid::RefusedCellName(int col, int row) {
  const int shown = row + (options_.Contains(ogRowHeadersStartFromOne) ? 1 : 0);
  return vcl::AnsiString(vcl::PlatformText("Riga")) + " " + ClsStringToAnsi(GetRowHeader(shown)) + ", " +
         ClsStringToAnsi(GetColHeader(col)) + ": ";
}
vcl::AnsiString TOrvoGrid::NotStoredReason(int, int, const clsString& text) {
  return "'" + ClsStringToAnsi(text) + "' was not stored: the cell does not take it.";
}
void TOrvoGrid::SetText() {
  if (Editor()) Editor()->SetText(ClsStringToAnsi(GetCellText(col_, row_)));
}
bool TOrvoGrid::SaveText() { return SaveCellText(col_, row_, AnsiToClsString(GetEditText())); }
bool TOrvoGrid::SaveCellText(int, int, const clsString&) { return true; }

bool TOrvoGrid::ChangeColWidth(const int col, const int delta) {
  if (col < 0 || col >= static_cast<int>(colWidths_.size())) return false;
  if (colWidths_[col] + delta < 0) return false;
  colWidths_[col] += delta;
  return true;
}

void TOrvoGrid::ExchangeColumns(int, int) {}
void TOrvoGrid::MoveColumn(int, int) {}

// ----- Keyboard -----

bool TOrvoGrid::EditorKeyDown(vcl::Word& key, vcl::TShiftState shift) {
  try {
    const int col = col_;
    const int row = row_;
    // A page is the rows that fit, known from the last paint; the last row
    // in view is only known after the next one, and keys that come faster
    // than paints would then move by less each, down to nothing.
    const int page = std::max(1, visibleRows_ + 1);
    const bool shiftDown = shift.Contains(vcl::ssShift);
    const bool altDown = shift.Contains(vcl::ssAlt);
    const bool maximized = GetMaximizeEditor();
    // A cell entered is wholly selected (typing replaces it): the caret
    // keys that would end that selection are left out.
    auto wholeSelected = [&] { return Editor() && Editor()->SelLength() == Editor()->Text().Length(); };
    auto home = [&] { key = wholeSelected() ? 0 : vcl::VK_HOME; };
    auto focusOr = [&](int c, int r, int c2, int r2) {
      if (!SetCellFocus(c, r)) SetCellFocus(c2, r2);
    };
    switch (key) {
      case vcl::VK_ESCAPE:
        SetMaximizeEditor(!maximized);
        SetFocus();
        home();
        return true;
      case vcl::VK_PRIOR:
        if (maximized) return false;
        focusOr(col, altDown ? 0 : row - page, col, 0);
        home();
        return true;
      case vcl::VK_NEXT:
        if (maximized) return false;
        focusOr(col, altDown ? rowCount_ - 1 : row + page, col, rowCount_ - 1);
        home();
        return true;
      case vcl::VK_END:
        if (!altDown) return false;
        SetCellFocus(colCount_ - 1, row);
        return true;
      case vcl::VK_HOME:
        if (!altDown) return false;
        SetCellFocus(0, row);
        return true;
      case vcl::VK_LEFT:
        if (!Editor() || Editor()->SelStart() != 0) return true;
        if (maximized) return false;
        focusOr(col - 1, row, colCount_ - 1, row - 1);
        home();
        return true;
      case vcl::VK_RIGHT:
        if (!Editor() || (Editor()->SelStart() != Editor()->Text().Length() && !wholeSelected())) return true;
        if (maximized) return false;
        focusOr(col + 1, row, 0, row + 1);
        key = wholeSelected() ? 0 : vcl::VK_END;
        return true;
      case vcl::VK_F2:
        // Editing in place: the caret at the end of the text, nothing
        // selected.
        if (Editor()) Editor()->SetSelStart(Editor()->Text().Length());
        return true;
      case vcl::VK_UP:
        if (maximized) return false;
        if (shiftDown)
          SelectRow(row);
        else if (altDown)
          ToggleRow(row);
        SetCellFocus(col, row - 1);
        home();
        return true;
      case vcl::VK_DOWN:
        if (maximized) return false;
        if (shiftDown)
          SelectRow(row);
        else if (altDown)
          ToggleRow(row);
        if (!((shiftDown || altDown) && row >= rowCount_ - 1)) SetCellFocus(col, row + 1);
        home();
        return true;
      case vcl::VK_INSERT:
        if (!altDown) return true;
        // A value the cell refuses keeps the cell, as any move off it does.
        if (!SaveEditorChanges(true)) return true;
        AddRows(1);
        Reload(true);
        if (maximized) return false;
        focusOr(col, rowCount_ - 1, col, rowCount_ - 1);
        home();
        return true;
      case vcl::VK_DELETE: {
        if (!altDown) return true;
        if (!SaveEditorChanges(true)) return true;
        const int shown = row + (options_.Contains(ogRowHeadersStartFromOne) ? 1 : 0);
        const vcl::AnsiString question =
            ReplaceAll(textAskDeleteRow_, "#row#", std::to_string(shown).c_str());
        if (AppMessageBox(question, /*defaultSecond=*/true, vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION, "") ==
            vcl::IDYES) {
          DeleteRow(row);
          SetCellFocus(col, rowCount_ > row ? row : rowCount_ - 1);
        }
        home();
        return true;
      }
      default: return false;
    }
  } catch (const std::exception&) {
    return true;
  }
}

bool TOrvoGrid::EditorKeyPress(char& key) {
  if (key != '\r') return false;
  if (GetMaximizeEditor()) return true;
  try {
    if (options_.Contains(ogLineFeedByRow)) {
      SetCellFocus(col_, row_ + 1);
    } else if (!SetCellFocus(col_ + 1, row_)) {
      SetCellFocus(0, row_ + 1);
    }
    if (!SetCellFocus(col_, row_)) SetCellFocus(0, row_ + 1);
  } catch (const std::exception&) {
  }
  key = 0;
  return true;
}

// ----- Mouse -----

void TOrvoGrid::DrawResizeLine(int x) { DrawLine(Canvas(), x, 1, x, headerHeight_ - 1); }

void TOrvoGrid::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  TOrvoScrolling::MouseDown(button, shift, x, y);
  try {
    int col = -1;
    int row = -1;
    if (button == vcl::mbRight) {
      ShowPopup(x, y);
      return;
    }
    if (button != vcl::mbLeft) return;
    if (y > 0 && y < headerHeight_) {
      if (shift.Contains(vcl::ssCtrl)) {
        if (moveColumn_ < 0) {
          moveColumn_ = GetCell(x, y, col, row) ? col : -1;
        } else if (GetCell(x, y, col, row) && col >= 0) {
          const int from = moveColumn_;
          moveColumn_ = -1;
          MoveColumn(from, col);
        }
        RePaint(true);
      } else if (dragColumn_ < 0) {
        if (GetCell(x, y, col, row)) {
          dragColumn_ = col;
          dragRow_ = row;
          dragX_ = x;
          dragY_ = y;
          dragFirstRow_ = firstRow_;
        }
      } else {
        ChangeColWidth(dragColumn_, x - dragX_);
        RePaint(true);
        DrawResizeLine(dragX_);
        dragX_ = x;
        dragY_ = y;
      }
      return;
    }
    moveColumn_ = -1;
    if (RowHeaders() && x < fixedColWidth_) {
      if (!options_.Contains(ogCanSelectRow)) return;
      const int r = GetRowAt(y);
      if (r < 0) return;
      if (!shift.Contains(vcl::ssShift)) {
        ToggleRow(r);
        return;
      }
      // The run of rows above r in r's state, up to the nearest row in the
      // other state, is toggled together with r.
      const bool state = RowIsSelected(r);
      int from = r;
      while (from > 0 && RowIsSelected(from - 1) == state) --from;
      for (int i = from; i <= r; ++i) ToggleRow(i);
      return;
    }
    if (GetCell(x, y, col, row)) {
      SelectCell(col, row, false);
      dragColumn_ = col_;
      dragRow_ = row_;
      dragFirstRow_ = firstRow_;
    }
  } catch (const std::exception&) {
  }
}

void TOrvoGrid::MouseMove(vcl::TShiftState shift, int x, int y) {
  TOrvoScrolling::MouseMove(shift, x, y);
  try {
    int col = -1;
    int row = -1;
    if (y > 0 && y < headerHeight_) {
      if (shift.Contains(vcl::ssLeft) && dragY_ > 0 && dragY_ < headerHeight_) {
        SetCursor(shift.Contains(vcl::ssCtrl) ? vcl::crDrag : vcl::crHSplit);
        ChangeColWidth(dragColumn_, x - dragX_);
        RePaint(true);
        DrawResizeLine(dragX_);
        dragX_ = x;
      }
      return;
    }
    if (dragRow_ > 0 && GetCell(x, y, col, row) && row != dragRow_ && options_.Contains(ogScroll)) {
      SetFirstRow(firstRow_ - (row - dragRow_));
      dragX_ = -1;
      dragColumn_ = -1;
    }
  } catch (const std::exception&) {
  }
}

void TOrvoGrid::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  TOrvoScrolling::MouseUp(button, shift, x, y);
  try {
    int col = -1;
    int row = -1;
    if (!GetCell(x, y, col, row) || row_ != dragRow_) return;
    dragColumn_ = dragRow_ = dragFirstRow_ = dragX_ = dragY_ = -1;
    SetCellFocus(col_, row_);
    Invalidate();
  } catch (const std::exception&) {
  }
}

void TOrvoGrid::ShowPopup(int x, int y) {
  if (!popupMenu_) {
    popupMenu_ = new vcl::TPopupMenu(this);
    const char* captions[] = {"Copy to clipboard", "Paste from clipboard"};
    for (int tag = 0; tag < 2; ++tag) {
      auto* item = new vcl::TMenuItem(this);
      item->SetCaption(captions[tag]);
      item->SetTag(tag);
      item->OnClick = [this](vcl::TObject* sender) { PopupCommand(sender); };
      popupMenu_->Items()->Add(item);
    }
  }
  const vcl::TPoint p = ClientToScreen(vcl::TPoint(x, y));
  popupMenu_->Popup(p.x, p.y);
}

// ----- Context menu and clipboard -----

void TOrvoGrid::PopupCommand(vcl::TObject* sender) {
  MouseWait wait;
  auto* item = dynamic_cast<vcl::TMenuItem*>(sender);
  if (!item) return;
  try {
    if (item->Tag() == 0) {
      if (AskYes("Do you want to copy all the rows to clipboard?")) CopyToClipboard();
    } else if (item->Tag() == 1) {
      if (AskYes("Do you want to PASTE TEXT from clipboard starting from the current cell?") &&
          AskYes("This action can't be undone after confirmation. Do you want to continue?"))
        PasteFromClipboard();
    }
  } catch (const std::exception&) {
  }
}

void TOrvoGrid::CopyToClipboard() {
  SelectAllRows();
  clsStrings list;
  CopySelectedRows(list, /*trim=*/true, 0, /*header=*/true);
  if (list.Count() > 0) {
    clsString text = list.Join(clsString("\r\n"));
    vcl::Clipboard()->SetAsText(ClsStringToAnsi(text));
  }
  UnSelectAllRows();
}

void TOrvoGrid::PasteFromClipboard() {
  const std::vector<clsString> lines = SplitLines(AnsiToClsString(vcl::Clipboard()->AsText()));
  const int col0 = col_;
  const int row0 = row_;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int r = row0 + static_cast<int>(i);
    if (r >= rowCount_) {
      if (options_.Contains(ogNoAutomaticAddRow)) break;
      AddRows(1);
    }
    const std::vector<clsString> cells = SplitCells(lines[i]);
    for (size_t k = 0; k < cells.size(); ++k) SetCellText(col0 + static_cast<int>(k), r, cells[k]);
  }
  SetColRow(col0, row0, true);
  Reload(true);
}

TOrvoGrid::clsString TOrvoGrid::QuoteCell(const clsString& text) { return clipboardcells::QuoteCell(text); }

std::vector<TOrvoGrid::clsString> TOrvoGrid::SplitLines(const clsString& text) {
  return clipboardcells::SplitLines(text);
}

std::vector<TOrvoGrid::clsString> TOrvoGrid::SplitCells(const clsString& line) {
  return clipboardcells::SplitCells(line);
}

// ----- Row commands -----

bool TOrvoGrid::AddRows(int count) {
  SetRowCount(rowCount_ + count);
  return true;
}

int TOrvoGrid::DuplicateRow(const int) { return 1; }
int TOrvoGrid::DeleteRow(const int) { return 1; }
int TOrvoGrid::DeleteRows(const clsCInts&) { return 0; }
int TOrvoGrid::SaveToList(clsStrings&, bool, int, bool, const clsCInts&, bool) { return 0; }
int TOrvoGrid::SaveToTxt(const clsString&, bool, int, bool, const clsCInts&, bool) const { return 0; }

int TOrvoGrid::ExecuteOnSelectedRows(int action, const clsString& path, clsStrings& list, bool trim,
                                     int separator, bool header) {
  clsCInts rows;
  if (GetSelectedRows(rows) == 0) return 0;
  switch (action) {
    case 0: return DeleteRows(rows);
    case 1: return SaveToTxt(path, trim, separator, /*selectedOnly=*/true, rows, header);
    case 2: return SaveToList(list, trim, separator, /*selectedOnly=*/true, rows, header);
    default: return 0;
  }
}

int TOrvoGrid::CopySelectedRows(clsStrings& list, bool trim, int separator, bool header) {
  return ExecuteOnSelectedRows(2, clsString(), list, trim, separator, header);
}

int TOrvoGrid::SaveSelectedRows(const clsString& path, bool trim, int separator, bool header) {
  clsStrings scratch;
  return ExecuteOnSelectedRows(1, path, scratch, trim, separator, header);
}

int TOrvoGrid::DeleteSelectedRows() {
  clsStrings scratch;
  return ExecuteOnSelectedRows(0, clsString(), scratch, false, 0, false);
}

int TOrvoGrid::DuplicateSelectedRows() {
  int sum = 0;
  try {
    for (int r = 0; r < rowCount_; ++r) {
      if (!RowIsSelected(r)) continue;
      sum += DuplicateRow(r);
      UnSelectRow(r);
    }
  } catch (const std::exception&) {
    return sum;
  }
  Reload(true);
  return sum;
}
