// TOrvanteGrid: reload, captions, cell texts, pick lists, drawing, keys, sizes, notifications, merging text,
// moving.
#include "controls/orvante_grid.h"

#include <algorithm>
#include <exception>
#include <string>

#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/clipbrd.h"

using qarnbase::clsString;
using vcl::AnsiString;

namespace {

// Maps grid cells onto the connected data set through columnMap_, which gives the data column
// behind each visible one, and turns grid events into reads and writes there. ShowData rebuilds
// names, captions, map and widths together, and the cell, drawing, pick list and merge code relies
// on that last rebuild. ShowRowCount is the cheaper path after appends and deletes. While the grid
// reshapes itself, loading_ keeps the size handlers from storing the changes, and the hub's busy
// count holds off notices. AskHeightsInView fetches row heights late, and heightKnown_ decides
// which of them may be written back.
clsString Item(const qarnbase::clsStrings& list, int index) {
  const clsString* item = list.GetItem(index);
  return item ? *item : clsString();
}

// " Customer" for idCustomer, " Tax Code" for TaxCode, "city ZIP" for cityZIP.
clsString CaptionOf(const clsString& name) {
  std::string text(name.c_str());
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test; it
  // is case sensitive.
  if (text.rfind("id", 0) == 0) text = text.substr(2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool upper = text[i] >= 'A' && text[i] <= 'Z';
    const bool prevUpper = i > 0 && text[i - 1] >= 'A' && text[i - 1] <= 'Z';
    if (upper && !prevUpper) out += ' ';
    out += text[i];
  }
  return clsString(out.c_str());
}

// Left aligned: text, dates, formulas; everything else right aligned.
int AlignFlags(char type) {
  // DrawCell passes 0 for a column without a known type, which falls to the default and is right
  // aligned.
  switch (type) {
    case '=':
    case 'D':
    case 'T':
    case 'd':
    case 't': return TD_LEFT;
    default: return TD_RIGHT;
  }
}

constexpr int kLinkedFlags = 0x20400;  // left aligned, italic
constexpr vcl::TColor kEvenRowColor = static_cast<vcl::TColor>(16185078);

// Sets a flag for a scope and puts back the value it found rather than false, so an inner scope
// leaves the flag set for the outer one, also when an exception ends it.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Raises a hub's busy count for a scope.
class BusyScope {
 public:
  // A null hub is allowed; both ends of the scope then do nothing.
  explicit BusyScope(clsComponentNotify* hub) : hub_(hub) {
    if (hub_) hub_->EnterNotify();
  }
  ~BusyScope() {
    if (hub_) hub_->LeaveNotify();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  // Not owned; the hub must outlive the scope.
  clsComponentNotify* hub_;
};

}  // namespace

TOrvanteGrid::TOrvanteGrid(vcl::TComponent* owner) : TOrvanteSourceGrid(owner) {}

TOrvanteGrid::~TOrvanteGrid() = default;

// Null covers both a missing data source and an unconnected data set, so callers need a single
// test.
TOrvanteDataSet* TOrvanteGrid::ConnectedDataSet() const {
  TOrvanteDataSet* ds = dataSource_ ? dataSource_->GetOrvanteDataSet() : nullptr;
  return ds && ds->GetConnected() ? ds : nullptr;
}

clsString TOrvanteGrid::VisibleField(int k) const { return Item(visible_, k); }
clsString TOrvanteGrid::Caption(int k) const { return Item(captions_, k); }

// linked_ is searched by field name, not by position. A k outside the visible fields gives an
// empty name and so false, which lets GetEditStyle pass fixed columns without a range check.
bool TOrvanteGrid::IsLinked(int k) const {
  const clsString name = Item(visible_, k);
  return !name.IsEmpty() && linked_.Find(name.c_str()) != nullptr;
}

// ----- Reload -----

void TOrvanteGrid::ShowData() {
  BusyScope busy(notifier_);
  {
    // The inner block ends before AskHeightsInView is called, since that returns at once while
    // loading_ is set; the busy count covers both.
    FlagScope loading(loading_);
    try {
      HideEditor();
      heightKnown_.clear();
      columnMap_.Clear();
      captions_.Clear(true);
      visible_.Clear(true);
      // Shrinking to one data row and column first also fixes what is shown when no data set is
      // connected: a single blank cell.
      SetColCount(FixedCols() + 1);
      SetRowCount(FixedRows() + 1);
      if (TOrvanteDataSet* ds = ConnectedDataSet()) {
        linked_.Clear(true);
        ds->GetLinkedFields(linked_);
        clsStrings hidden;
        qarnbase::clsCStrings pieces(AnsiToClsString(hiddenColumns_), ',', /*trim=*/true);
        // Each name is stored as its own key, so the loop below can look a field up by name.
        for (int i = 0; i < pieces.Count(); ++i) hidden.AddValue(pieces.GetValue(i), pieces.GetValue(i));
        clsStrings names;
        ds->GetFieldNames(names);
        fieldTypes_ = ds->GetFieldTypes();
        for (int i = 0; i < names.Count(); ++i) {
          const clsString name = Item(names, i);
          if (!name.IsEmpty() && hidden.Find(name.c_str())) continue;
          // The three lists grow together, so index k means the same field in each, while
          // columnMap_ keeps the unfiltered position. With fields A, B, C and B hidden, visible
          // column 1 is C and maps to data column 2.
          visible_.Add(name);
          captions_.Add(CaptionOf(name));
          columnMap_.AddCopy(i);
        }
        // A result without rows still keeps one blank data row, which SetLinkedFieldValue turns
        // into a real row at the first edit.
        SetColCount(FixedCols() + std::max(1, visible_.Count()));
        SetRowCount(FixedRows() + std::max(1, ds->GetRowCount()));
        for (int c = FixedCols(); c < ColCount(); ++c)
          if (const int w = ds->GetColWidth(DataColumn(c - FixedCols())); w > 0) SetColWidths(c, w);
        // Setting the row count runs SizeChanged, which marks gained rows as known. The flags are
        // therefore reset here, after the count is final, or the stored heights would not be
        // asked.
        heightKnown_.assign(static_cast<size_t>(RowCount() - FixedRows()), false);
        if (ds->GetRowCount() <= 0) HideEditor();
      }
      // Column 0 is sized for the longest row number: with 100 grid rows the text measured is
      // "101x", the x serving as margin.
      if (FixedCols() > 0)
        SetColWidths(0, Canvas()->TextWidth(AnsiString(std::to_string(RowCount() + 1) + "x")));
    } catch (const std::exception&) {
    }
  }
  AskHeightsInView();
  Invalidate();
}

void TOrvanteGrid::AskHeightsInView() {
  TOrvanteDataSet* ds = ConnectedDataSet();
  // Loading also keeps the heights set here from asking again.
  if (!ds || loading_) return;
  // The flag also stops RowHeightsChanged from storing these heights back, where rounding between
  // dmm and pixels could alter the stored value.
  FlagScope loading(loading_);
  try {
    const vcl::TRect area = CellArea();
    // Pixels left for data rows. An area of 100 with one fixed row of 20 and lines of 1 leaves 79;
    // rows of 20 then bring it to 58, 37, 16 and -5, so four rows are asked, the last one only
    // partly in view.
    int room = area.Bottom - area.Top;
    for (int r = 0; r < FixedRows(); ++r) room -= RowHeights(r) + GridLineWidth();
    // A height set here changes which rows fit, so the room is taken row by
    // row with the heights as they come.
    for (int r = TopRow(); r < RowCount() && room > 0; ++r) {
      const size_t d = static_cast<size_t>(r - FixedRows());
      if (d < heightKnown_.size() && !heightKnown_[d]) {
        // A row is asked at most once between reloads, whatever the answer; a height of 0 or less
        // leaves the row as the grid made it.
        heightKnown_[d] = true;
        if (const int h = ds->GetRowHeight(static_cast<int>(d)); h > 0)
          SetRowHeights(r, DmmToPixels(Canvas(), h, 0));
      }
      room -= RowHeights(r) + GridLineWidth();
    }
  } catch (const std::exception&) {
  }
}

void TOrvanteGrid::SizeChanged(int oldColCount, int oldRowCount) {
  // Rows the grid gains after a reload are new ones, without a stored
  // height; a reload marks its rows unasked itself.
  heightKnown_.resize(static_cast<size_t>(std::max(0, RowCount() - FixedRows())), true);
  TOrvanteSourceGrid::SizeChanged(oldColCount, oldRowCount);
}

void TOrvanteGrid::TopLeftChanged() {
  TOrvanteSourceGrid::TopLeftChanged();
  AskHeightsInView();
}

void TOrvanteGrid::Resize() {
  TOrvanteSourceGrid::Resize();
  AskHeightsInView();
}

void TOrvanteGrid::ShowRowCount(int deletedRow) {
  BusyScope busy(notifier_);
  {
    // RowMoved and RowHeightsChanged also run while the grid takes a row out; with loading_ set
    // neither passes the change on to the data set.
    FlagScope loading(loading_);
    try {
      TOrvanteDataSet* ds = ConnectedDataSet();
      const int rows = ds ? std::max(0, ds->GetRowCount()) : 0;
      // The deleted row's height goes with it, the rows below moving up;
      // the grid keeps one empty row when none is left.
      if (deletedRow >= FixedRows() && deletedRow < RowCount()) {
        // The grid deletes a row by moving it to the end and cutting it off. RowMoved carries the
        // height flag along and SizeChanged drops it: flags a, b, c with the second row deleted
        // become a, c, b and then a, c.
        if (RowCount() - 1 > FixedRows())
          DeleteRow(deletedRow);
        else
          SetRowHeights(deletedRow, DefaultRowHeight());
      }
      // Rows added at the end are new: made without a stored height.
      SetRowCount(FixedRows() + std::max(1, rows));
      if (rows == 0) HideEditor();
      if (FixedCols() > 0)
        SetColWidths(0, Canvas()->TextWidth(AnsiString(std::to_string(RowCount() + 1) + "x")));
    } catch (const std::exception&) {
    }
  }
  // Rows below a deleted one move up into view.
  AskHeightsInView();
  Invalidate();
}

// ----- Cells -----

AnsiString TOrvanteGrid::GetEditText(int ACol, int ARow) {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds || columnMap_.Count() == 0) return AnsiString();
    const int d = ARow - FixedRows(), k = ACol - FixedCols();
    if (d >= 0 && k >= 0) {
      clsString text = ds->GetTextFieldByColumn(DataColumn(k), d, -1);
      if (IsLinked(k)) {
        const clsString name = Item(visible_, k);
        // The link is reloaded for this row before the stored key is turned into its text;
        // SetLinkedFieldValue does the same before going from text to key.
        ds->ReloadLinkedField(name, d);
        text = ds->GetLinkedFieldValue(name, text);
      }
      return ClsStringToAnsi(text);
    }
    // d is -1 in the last fixed row. This test comes before the one for row numbers, so the corner
    // cell asks for caption -1 and stays empty.
    if (d == -1) return ClsStringToAnsi(Item(captions_, k));
    if (k == -1 && showRowNumber_) return AnsiString(std::to_string(d + 1));
  } catch (const std::exception&) {
  }
  return AnsiString();
}

bool TOrvanteGrid::SetLinkedFieldValue(TOrvanteDataSet* dataSet, int column, int row, const clsString& text) {
  if (!dataSet || row < 0 || column < 0 || columnMap_.Count() == 0) return false;
  try {
    clsString value = text;
    if (IsLinked(column)) {
      const clsString name = Item(visible_, column);
      dataSet->ReloadLinkedField(name, row);
      value = dataSet->GetLinkedFieldKey(name, text);
    }
    // A row is made only for a cell below the rows (the empty row an empty
    // grid shows), and the text goes into that row; a query holder with no
    // current row still has the grid's rows to write into.
    if (row >= dataSet->GetRowCount()) row = dataSet->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
    // A negative number means no row was made, so there is nothing to write into.
    if (row < 0) return false;
    dataSet->SetTextFieldByColumn(DataColumn(column), value, row, -1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Fixed cells are refused here, although GetEditText reads them for captions and row numbers.
void TOrvanteGrid::SetEditText(int ACol, int ARow, const AnsiString& value) {
  TOrvanteDataSet* ds = ConnectedDataSet();
  if (!ds || columnMap_.Count() == 0 || ARow < FixedRows() || ACol < FixedCols()) return;
  SetLinkedFieldValue(ds, ACol - FixedCols(), ARow - FixedRows(), AnsiToClsString(value));
}

// ----- Pick lists -----

vcl::TEditStyle TOrvanteGrid::GetEditStyle(int ACol, int /*ARow*/) {
  return IsLinked(ACol - FixedCols()) ? vcl::esPickList : vcl::esSimple;
}

// One kind of editor serves all cells; GetEditStyle decides per cell whether it works as a pick
// list or as a plain edit.
vcl::TInplaceEdit* TOrvanteGrid::CreateEditor() {
  try {
    auto* editor = new vcl::TInplaceEditList(this);
    // The count is read once, here, so DropDownRowCount has to be set before the editor is created
    // to take effect on it.
    editor->SetDropDownRows(dropDownRowCount_);
    // The handlers go through virtual methods, so a derived grid changes the list or the button by
    // overriding them.
    editor->OnGetPickListItems = [this](int ACol, int ARow, vcl::TStrings* items) {
      MyOnGetPickListItems(ACol, ARow, items);
    };
    editor->OnEditButtonClick = [this](vcl::TObject* sender) { MyOnEditButtonClick(sender); };
    return editor;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void TOrvanteGrid::MyOnEditButtonClick(vcl::TObject* /*sender*/) {}

void TOrvanteGrid::MyOnGetPickListItems(int ACol, int ARow, vcl::TStrings* items) {
  try {
    if (!items) return;
    // Emptied before the checks, so a cell without a link does not offer the texts of the cell
    // edited before.
    items->Clear();
    TOrvanteDataSet* ds = ConnectedDataSet();
    const int d = ARow - FixedRows(), k = ACol - FixedCols();
    if (!ds || d < 0 || k < 0 || linked_.Count() == 0 || !IsLinked(k)) return;
    const clsString name = Item(visible_, k);
    ds->ReloadLinkedField(name, d);
    clsStrings values;
    ds->GetLinkedFieldValues(name, values);
    for (int i = 0; i < values.Count(); ++i) items->Add(ClsStringToAnsi(Item(values, i)));
    ds->ReloadLinkedField(name, -2);
  } catch (const std::exception&) {
  }
}

// ----- Drawing and selection -----

void TOrvanteGrid::DrawCell(int ACol, int ARow, const vcl::TRect& rect, vcl::TGridDrawState /*state*/) {
  try {
    vcl::TCanvas* canvas = Canvas();
    if (ARow < FixedRows() || ACol < FixedCols()) {
      canvas->TextRect(rect, rect.Left + 1, rect.Top + 1, GetEditText(ACol, ARow));
      return;
    }
    // Both colors are kept and put back at the end, so the striping of one cell does not reach the
    // next.
    const vcl::TColor brush = canvas->Brush()->Color();
    const vcl::TColor font = canvas->Font()->Color();
    // With row selection the whole current row counts as current and keeps the canvas colors it
    // came with; otherwise just the one cell does.
    const bool current =
        Options().Contains(vcl::goRowSelect) ? ARow == Row() : (ARow == Row() && ACol == Col());
    // Rows are counted from the top of the grid: with one fixed row the second data row, grid row
    // 2, is the first shaded one.
    if (!current && ARow % 2 == 0) {
      canvas->Brush()->SetColor(kEvenRowColor);
      canvas->Font()->SetColor(vcl::clBlack);
    }
    const clsString text = AnsiToClsString(GetEditText(ACol, ARow));
    const int k = ACol - FixedCols();
    // fieldTypes_ holds one character per data column, hidden ones included, so the visible index
    // must go through the map first.
    const int column = DataColumn(k);
    const int flags =
        IsLinked(k) ? kLinkedFlags
                    : AlignFlags(column >= 0 && column < fieldTypes_.Length() ? fieldTypes_[column] : 0);
    canvas->Font()->SetStyle(FontStylesFromFlags(flags));
    TextDraw(canvas, text, vcl::TRect(rect.Left + 1, rect.Top + 1, rect.Right - 2, rect.Bottom - 2), flags, 0,
             0, 0, 0, /*measureOnly=*/false, 0, 0, canvas->Brush()->Color(), 0, 0, 0);
    canvas->Font()->SetColor(font);
    canvas->Brush()->SetColor(brush);
  } catch (const std::exception&) {
  }
}

// Returning false refuses the cell, which happens for fixed rows and whenever no data set is
// connected.
bool TOrvanteGrid::SelectCell(int ACol, int ARow) {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds) return false;
    const bool data = ARow >= FixedRows();
    if (data) ds->SetCurrentRow(ARow - FixedRows());
    selectedCol_ = ACol;
    selectedRow_ = ARow;
    if (FixedCols() >= 1) InvalidateCol(0);
    return data;
  } catch (const std::exception&) {
    return false;
  }
}

// ----- Keys, rows, mouse -----

void TOrvanteGrid::KeyPress(char& key) {
  if (key == '\r') {
    // Enter walks right along the row, then to the first data cell of the next row, and in the
    // last cell of the grid it appends a row.
    if (Col() < ColCount() - 1)
      SetCol(Col() + 1);
    else if (Row() == RowCount() - 1) {
      // The new row comes with its editor open; passed on, the Enter would
      // close it again.
      const int rows = RowCount();
      AppendDataRow();
      if (RowCount() > rows && EditorMode()) key = 0;
    } else
      FocusCell(FixedCols(), Row() + 1, /*moveAnchor=*/true);
  }
  vcl::TCustomGrid::KeyPress(key);
}

void TOrvanteGrid::KeyDown(vcl::Word& key, vcl::TShiftState shift) {
  // After a successful append the new last row is already current, so the Down key passed on below
  // finds no further row to move to.
  if (key == vcl::VK_DOWN && Row() == RowCount() - 1)
    AppendDataRow();
  else if (key == vcl::VK_DELETE && shift.Contains(vcl::ssCtrl) && Row() >= FixedRows())
    DeleteCurrentRow();
  vcl::TCustomGrid::KeyDown(key, shift);
}

bool TOrvanteGrid::AppendDataRow() {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds) return false;
    const int r = ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
    if (r < 0) return false;
    // The count is taken from the data set instead of being raised by one, so a cursor notice that
    // already grew the grid is not counted twice.
    ShowRowCount(-1);
    if (r + FixedRows() < RowCount()) SetRow(r + FixedRows());
    ShowEditor();
    // With one fixed row, the first record of an empty grid ends at grid row 1 and gives false,
    // the second at row 2 and gives true; false therefore does not mean that nothing was appended.
    return Row() > FixedRows();
  } catch (const std::exception&) {
    return false;
  }
}

bool TOrvanteGrid::DeleteCurrentRow() {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds || Row() < FixedRows()) return false;
    // Read before HideEditor, which ends the editing. The editor is closed before the delete so
    // that it cannot write into the row that moves up.
    const bool editing = EditorMode();
    HideEditor();
    const int old = Row();
    int deleted = 0;
    {
      // The data set tells its controls to reload; this grid takes out the
      // one row itself below.
      BusyScope quiet(notifier_);
      deleted = ds->DeleteRow(old - FixedRows());
    }
    // When the data set deleted nothing, -1 keeps the grid's rows in place and just matches the
    // count.
    ShowRowCount(deleted ? old : -1);
    // The row that moved up becomes current; after deleting the last one, the row above does. With
    // one fixed row and three data rows, deleting grid row 3 leaves a count of 3 and makes row 2
    // current.
    int row = old;
    while (row > FixedRows() && row >= RowCount()) --row;
    if (row > FixedRows()) SetRow(row);
    if (editing) ShowEditor();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvanteGrid::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // DblClick receives no coordinates, so it uses the position kept here.
  mouseX_ = x;
  mouseY_ = y;
  vcl::TCustomGrid::MouseDown(button, shift, x, y);
}

void TOrvanteGrid::DblClick() {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    const vcl::TGridCoord cell = MouseCoord(mouseX_, mouseY_);
    if (ds && FixedRows() > 0 && cell.Y == 0 && cell.X >= 0) {
      const vcl::TRect rect = CellRect(cell.X, cell.Y);
      int col = -1;
      // The 8 pixels inside a left edge belong to the border of the column before, those inside a
      // right edge to the column itself. In a cell from 100 to 180, 105 picks the previous column,
      // 175 this one, and 140 leaves col at -1, so nothing is resized.
      if (mouseX_ - rect.Left < 8)
        col = cell.X - 1;
      else if (rect.Right - mouseX_ < 8)
        col = cell.X;
      const int k = col - FixedCols();
      if (col >= FixedCols() && DataColumn(k) >= 0) {
        vcl::TCanvas* canvas = Canvas();
        const int m = ds->GetMaxColumnWidth(DataColumn(k));
        const int caption = canvas->TextWidth(ClsStringToAnsi(Item(captions_, k)) + AnsiString("x10"));
        // The data set gives a length in characters, so the pixel width is estimated as the mean
        // of capitals and small letters. For m = 9, at 8 pixels per A and 6 per a, that is (80 +
        // 60) / 2 = 70.
        const int content = (canvas->TextWidth(AnsiString(std::string(std::max(0, m + 1), 'A'))) +
                             canvas->TextWidth(AnsiString(std::string(std::max(0, m + 1), 'a')))) /
                            2;
        // loading_ is clear here, so ColWidthsChanged stores the new width as it would after a
        // drag.
        SetColWidths(col, std::max(caption, content));
      }
    }
  } catch (const std::exception&) {
  }
  vcl::TCustomGrid::DblClick();
}

// ----- Sizes -----

void TOrvanteGrid::ColWidthsChanged() {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!loading_ && ds) {
      for (int c = FixedCols(); c < ColCount(); ++c) {
        const int column = DataColumn(c - FixedCols());
        const int width = ColWidths(c);
        // The event does not say which column changed, so each is compared and just the differing
        // ones are stored. A column of 2 pixels or less is not stored, and the next reload brings
        // back its earlier width.
        if (column >= 0 && width > 2 && width != ds->GetColWidth(column)) ds->SetColWidth(column, width);
      }
    }
  } catch (const std::exception&) {
  }
  vcl::TCustomGrid::ColWidthsChanged();
}

void TOrvanteGrid::RowHeightsChanged() {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    // The event names no row, so the known rows are all stored again, converted from pixels to
    // dmm.
    if (!loading_ && ds)
      for (int r = FixedRows(); r < RowCount(); ++r)
        if (const size_t d = static_cast<size_t>(r - FixedRows()); d < heightKnown_.size() && heightKnown_[d])
          ds->SetRowHeight(static_cast<int>(d), PixelsToDmm(Canvas(), RowHeights(r), 0));
  } catch (const std::exception&) {
  }
  vcl::TCustomGrid::RowHeightsChanged();
}

// ----- Notifications -----

bool TOrvanteGrid::EnableUpdates(bool enable) {
  if (!notifier_) return false;
  const bool old = notifier_->UpdatesEnabled();
  notifier_->SetUpdatesEnabled(enable);
  return old;
}

bool TOrvanteGrid::NotifyMe(const clsNotifyMessage* message) {
  if (!message || !notifier_ || !notifier_->UpdatesEnabled()) return false;
  try {
    // Taken before the notice is handled, since moving the row can close the editor; it is
    // reopened on the new row.
    const bool editing = EditorMode();
    if (AnswerCommonNotice(message->Kind)) return true;
    switch (message->Kind) {
      case NM_CURSOR_WILL_CHANGE: selectedRow_ = Row(); break;
      case NM_CURSOR_CHANGED: {
        if (selectedRow_ >= 0 && selectedRow_ < RowCount()) InvalidateRow(selectedRow_);
        TOrvanteDataSet* ds = ConnectedDataSet();
        if (!ds || ds->GetCurrentRow() < 0) break;
        const int g = ds->GetCurrentRow() + FixedRows();
        // A row exactly one past the end is accepted, as a fresh append can be announced before
        // the grid has grown. With 4 grid rows, one of them fixed, current row 3 gives g = 4 and
        // the count goes to 5; anything beyond is ignored.
        if (g < FixedRows() || g > RowCount()) break;
        if (g == RowCount()) SetRowCount(RowCount() + 1);
        selectedRow_ = g;
        // SetRow leads through SelectCell back to SetCurrentRow, so it is skipped when the row is
        // already right.
        if (Row() != g) SetRow(g);
        InvalidateRow(g);
        if (editing) ShowEditor();
        break;
      }
      default: break;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TOrvanteGrid::Dispatch(void* message) {
  // The message goes on to the base class only when ReceiveNotification returns true; the result
  // of NotifyMe is not used.
  if (ReceiveNotification(*this, notifier_, message, [this](const clsNotifyMessage* m) { NotifyMe(m); }))
    vcl::TCustomGrid::Dispatch(message);
}

// ----- Merging text, moving columns and rows -----

int TOrvanteGrid::MergeFromClipboard() {
  vcl::TClipboard* clipboard = vcl::Clipboard();
  // Without text on the clipboard the grid is left alone, whereas an empty text still ends in a
  // reload.
  if (!clipboard || !clipboard->HasFormat(vcl::CF_TEXT)) return 0;
  return MergeFromText(AnsiToClsString(clipboard->AsText()), /*header=*/false);
}

int TOrvanteGrid::MergeFromText(const clsString& text, bool header) {
  qarnbase::clsPCollection<clsCStrings> rows(1);
  if (!text.IsEmpty()) {
    // Rows end at CR LF only: a lone CR or LF stays inside its cell.
    std::string joined;
    const char* bytes = text.c_str();
    for (int i = 0; i < text.Length(); ++i) {
      // SetText splits at one character, so each CR LF pair is first reduced to one. "a\r\nb\nc"
      // gives the rows "a" and "b\nc".
      if (bytes[i] == '\r' && i + 1 < text.Length() && bytes[i + 1] == '\n') {
        joined += '\x01';
        ++i;
      } else {
        joined += bytes[i];
      }
    }
    clsCStrings lines;
    lines.SetText(clsString(joined.c_str()), '\x01');
    for (int i = 0; i < lines.Count(); ++i) {
      auto* cells = new clsCStrings();
      cells->SetText(lines.GetValue(i), '\t');
      rows.Add(cells);
    }
  }
  return MergeFromList(rows, header);
}

int TOrvanteGrid::MergeFromList(const qarnbase::clsPCollection<clsCStrings>& rows, bool header) {
  int result = 0;
  clsComponentNotify* sourceHub = dataSource_ ? dataSource_->Notifier() : nullptr;
  if (dataSource_ && notifier_ && sourceHub && rows.Count() > 0) {
    // Both hubs stay busy while the rows go in: the grid hears none of the
    // single appends and writes, and the closing reload shows them all.
    notifier_->EnterNotify();
    sourceHub->EnterNotify();
    const int before = RowCount();
    bool failed = false;
    try {
      if (TOrvanteDataSet* ds = ConnectedDataSet()) {
        clsCInts map;
        if (header) {
          const clsCStrings* names = rows.GetItem(0);
          for (int i = 0; names && i < names->Count(); ++i) {
            int found = -1;
            // Header names are matched with field names, not captions. With visible fields Name
            // and City, the header City, Age gives the map 1, -1, and the cells under Age are
            // skipped.
            for (int k = 0; k < visible_.Count() && found < 0; ++k)
              if (const clsString* name = visible_.GetItem(k); name && name->Compare(names->GetValue(i)) == 0)
                found = k;
            map.AddCopy(found);
          }
        } else {
          for (int k = 0; k < visible_.Count(); ++k) map.AddCopy(k);
        }
        for (int j = header ? 1 : 0; j < rows.Count(); ++j) {
          const int r = ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
          // A row the data set does not make loses its cells; the merge goes on with the next one.
          if (r < 0) continue;
          const clsCStrings* cells = rows.GetItem(j);
          for (int i = 0; i < map.Count(); ++i) {
            const clsString cell = cells ? cells->GetValue(i) : clsString();
            // Empty cells are not written, so the new row keeps what it was made with.
            // SetLinkedFieldValue swallows its own exceptions, so one bad cell does not end the
            // merge.
            if (!cell.IsEmpty() && map.GetValue(i) >= 0) SetLinkedFieldValue(ds, map.GetValue(i), r, cell);
          }
        }
      }
    } catch (const std::exception&) {
      failed = true;
    }
    // These calls stand after the catch, so both busy counts drop after a failure as well.
    sourceHub->LeaveNotify();
    notifier_->LeaveNotify();
    // Needed after a failure too, since rows made before the exception stay in the data set even
    // though the result is 0.
    ShowRowCount(-1);
    result = failed ? 0 : RowCount() - before;
  } else {
    ShowData();
  }
  return result;
}

void TOrvanteGrid::ColumnMoved(int fromIndex, int toIndex) {
  try {
    if (TOrvanteDataSet* ds = ConnectedDataSet()) {
      // Both positions go through the map as it was before the move, so this must come before
      // ShowData rebuilds it. With fields A, B, C and B hidden, dragging C to the front calls
      // MoveField(2, 0).
      ds->MoveField(DataColumn(fromIndex - FixedCols()), DataColumn(toIndex - FixedCols()));
      ShowData();
    }
  } catch (const std::exception&) {
  }
  vcl::TCustomGrid::ColumnMoved(fromIndex, toIndex);
}

void TOrvanteGrid::RowMoved(int fromIndex, int toIndex) {
  // The row's flag goes where its height went.
  const int from = fromIndex - FixedRows(), to = toIndex - FixedRows();
  const int known = static_cast<int>(heightKnown_.size());
  if (from >= 0 && to >= 0 && from < known && to < known) {
    const bool flag = heightKnown_[from];
    heightKnown_.erase(heightKnown_.begin() + from);
    // After the erase, index to is already the final place: moving 0 to 2 turns a, b, c, d into b,
    // c, a, d.
    heightKnown_.insert(heightKnown_.begin() + to, flag);
  }
  // A row the grid moves while it reshapes itself is no drag of the user's.
  if (rowMovingField_.IsEmpty() || loading_) return;
  try {
    if (TOrvanteDataSet* ds = ConnectedDataSet()) {
      ds->MoveRow(fromIndex - FixedRows(), toIndex - FixedRows(), AnsiToClsString(rowMovingField_));
      ShowData();
    }
  } catch (const std::exception&) {
  }
}
