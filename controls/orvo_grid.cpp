// The owner-drawn grid: layout, drawing, cell geometry, scrolling, the row
// selection and the reactions to data notifications.
#include "controls/orvo_grid.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/utilitiescomuni.h"
#include "app/utilitiesgrafiche.h"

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

TOrvoGrid::TOrvoGrid(vcl::TComponent* owner) : TOrvoScrolling(owner) { SetDoubleBuffered(true); }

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
  if (n == colCount_) return;
  colCount_ = n;
  Invalidate();
}

void TOrvoGrid::SetInsideMargin(int m) {
  if (m == insideMargin_) return;
  insideMargin_ = m;
  Invalidate();
  SetEditor(Editing(), false);
}

void TOrvoGrid::SetOptions(TOrvoGridOptions options) {
  if (options == options_) return;
  options_ = options;
  Invalidate();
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
    canvas->SetFont(Font());

    gridWidth_ = FreeWidth() - (ShowScrollBars() ? GetVerticalScrollBar()->Width() : 0) - 2;
    gridHeight_ = FreeHeight() - (ShowScrollBars() ? GetHorizontalScrollBar()->Height() : 0) - 2;
    rowHeight_ = canvas->TextHeight("W") + 6;
    visibleRows_ = gridHeight_ / rowHeight_ - 1;
    lastVisibleRow_ = std::min(firstRow_ + visibleRows_, rowCount_);
    lastVisibleColumn_ = -1;
    if (colWidths_.empty()) return;

    if (autoSizeFixedCol_)
      fixedColWidth_ =
          2 * insideMargin_ + canvas->TextWidth(std::to_string(std::max(rowCount_, 10000)).c_str());
    const bool rowHeaders = RowHeaders();
    const bool colHeaders = ColHeaders();
    headerHeight_ = colHeaders ? rowHeight_ : 0;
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
    scrollRows(+1, [&](const vcl::TRect& r) { return r.Bottom > gridHeight_; });
    scrollRows(-1, [&](const vcl::TRect& r) { return r.Top < 0; });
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

void TOrvoGrid::DataChanged(const clsNotifyMessage*) { SetEditor(Editing(), false); }
void TOrvoGrid::CursorWillChange(const clsNotifyMessage*) { SaveEditorChanges(Editing()); }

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
    SetConnected(false);
    SetColRow(0, 0, false);
    SetEditor(false, false);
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
