// TOrvanteSheet: reload, cell texts and styles, editing, sizes and the sheet operations.
#include "controls/orvante_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/property.h"

using qarnbase::clsString;
using vcl::AnsiString;

namespace {

// Whether the size list from the last reload hides entry i: a stored 0 or
// less, or no entry in a list that holds any.
bool Hidden(const qarnbase::clsCInts& sizes, int i) {
  // With sizes {64, 0}, entry 0 is shown, entry 1 is hidden by its 0, and entry 2 is hidden
  // because it lies past the end.
  if (sizes.Count() == 0) return false;
  return i >= sizes.Count() || sizes.GetValue(i) <= 0;
}

clsString Dec(int value) { return clsString(std::to_string(value).c_str()); }

// Cleared when the scope ends, an exception included.
class SheetFlagScope {
 public:
  explicit SheetFlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  // Puts back the earlier value instead of plain false, so scopes on the same flag can nest. When
  // NotifyMe takes selecting_ while SelectCell already holds it, the inner scope leaves it set for
  // the outer one.
  ~SheetFlagScope() { flag_ = saved_; }
  SheetFlagScope(const SheetFlagScope&) = delete;
  SheetFlagScope& operator=(const SheetFlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// What ApplyStyle returns for a cell without a style. Only the top bit is set, so it can't be
// mistaken for the flag word of a styled cell, which starts at 1.
constexpr int kNoStyleFlags = static_cast<int>(0x80000000u);

}  // namespace

TOrvanteSheet::TOrvanteSheet(vcl::TComponent* owner) : TOrvanteSourceGrid(owner) {}

TOrvanteSheet::~TOrvanteSheet() = default;

TOrvanteDataSet* TOrvanteSheet::DataSet() const {
  return dataSource_ ? dataSource_->GetOrvanteDataSet() : nullptr;
}

TOrvanteArchive* TOrvanteSheet::Archive() const {
  TOrvanteDataSet* ds = DataSet();
  return ds ? ds->GetOrvanteArchive() : nullptr;
}

// Stricter than Archive(), which does not ask for an open query. Reading, painting and editing
// cells go through here, while the sheet operations need the archive alone and so also run when
// the query is closed.
TOrvanteDataSet* TOrvanteSheet::ConnectedDataSet() const {
  TOrvanteDataSet* ds = DataSet();
  return ds && ds->GetOrvanteArchive() && ds->GetConnected() ? ds : nullptr;
}

void TOrvanteSheet::SetSheetID(int id) {
  // An id of 0 or more is kept by later reloads. A negative one lets DeriveSheetId work it out
  // again from the query at the next connected reload.
  vcl::SetProperty(sheetId_, id, [this] { ShowData(); });
}

void TOrvanteSheet::SetShowHidden(bool show) {
  vcl::SetProperty(showHidden_, show, [this] { ShowData(); });
}

void TOrvanteSheet::SetMinimumSize(int rows, int columns) {
  if (rows == minimumRows_ && columns == minimumColumns_) return;
  // Negative minimums are stored as 0, which adds nothing to the used size in ShowData.
  minimumRows_ = std::max(rows, 0);
  minimumColumns_ = std::max(columns, 0);
  ShowData();
}

// ----- Reload -----

void TOrvanteSheet::DeriveSheetId(TOrvanteDataSet* ds, TOrvanteArchive* archive) {
  (void)archive;
  // An id set by the caller or derived earlier wins, so the query is looked at only while the id
  // is negative.
  if (sheetId_ >= 0) return;
  // A master source decides alone: the statement is not searched when there is one.
  if (TOrvanteDataSet* master = ds->GetMasterSource()) {
    sheetId_ = master->GetIntFieldByName(clsString("idSheet"), -3, -1);
    return;
  }
  const clsString& sql = ds->GetSql();
  const clsString key("idsheet=");
  std::string lower(sql.c_str(), sql.Length());
  // The key is in lower case, so the statement is lowered too and any spelling of idSheet matches.
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "... where idSheet=12 order by Row" gives 12. The key includes the "=", so a statement with a
  // blank before it does not match and the id stays negative.
  const size_t at = lower.find(key.c_str());
  if (at == std::string::npos || at == 0) return;
  // The leading digits after "=", up to the next blank; 0 when there are none.
  sheetId_ = std::atoi(lower.c_str() + at + key.Length());
}

void TOrvanteSheet::LoadSizes(TOrvanteArchive* archive, int query, bool columns) {
  const clsString field(columns ? "ColumnWidths" : "RowHeights");
  const int first = columns ? FixedCols() : FixedRows();
  const int count = columns ? ColCount() : RowCount();
  const int fallback = columns ? DefaultColWidth() : DefaultRowHeight();
  clsCInts& list = columns ? colWidths_ : rowHeights_;
  for (int i = first; i < count; ++i) {
    // The stored arrays count from 1: grid column FixedCols() reads element 1. StoreSizes writes
    // the same layout, so the two must change together.
    const int v = archive->SqlGetIntFieldByName(query, field, i - first + 1);
    int size = fallback;
    if (v != 0) {
      // A stored 250 is shown at 250 dmm. A stored -250 gives 0 pixels, or the width of 250 dmm
      // when hidden elements are shown. A stored 0 never gets here and keeps the grid's default.
      const int shown = showHidden_ ? std::abs(v) : (v >= 1 ? v : 0);
      size = shown == 0 ? 0 : DmmToPixels(Canvas(), shown, 0);
    }
    if (columns)
      SetColWidths(i, size);
    else
      SetRowHeights(i, size);
    // The list counts data columns or rows from 0, without the fixed ones, and DrawCell subtracts
    // FixedCols() or FixedRows() before it looks an entry up. Exactly one entry per step keeps the
    // two aligned.
    list.AddCopy(size);
  }
}

void TOrvanteSheet::ShowData() {
  bool failed = false;
  {
    // Setting counts and sizes below can call ColWidthsChanged and RowHeightsChanged. While
    // loading_ is set StoreSizes returns at once, so a half-built grid can't overwrite the stored
    // sizes.
    SheetFlagScope loading(loading_);
    try {
      HideEditor();
      colWidths_.Clear();
      rowHeights_.Clear();
      rowIndex_ = colIndex_ = formulaIndex_ = valueIndex_ = errorIndex_ = -1;
      // The grid shrinks to one data column and one data row first, and stays that way when no
      // connected query holder is found.
      SetColCount(FixedCols() + 1);
      SetRowCount(FixedRows() + 1);
      TOrvanteDataSet* ds = ConnectedDataSet();
      if (ds) {
        TOrvanteArchive* archive = ds->GetOrvanteArchive();
        rowIndex_ = ds->GetFieldColumn(clsString("Row"));
        colIndex_ = ds->GetFieldColumn(clsString("Column"));
        formulaIndex_ = ds->GetFieldColumn(clsString("Formula"));
        valueIndex_ = ds->GetFieldColumn(clsString("Value"));
        errorIndex_ = ds->GetFieldColumn(clsString("Error"));
        styleIndex_ = ds->GetFieldColumn(clsString("idStyle"));
        // Must come before the where clause is built, which takes the id from sheetId_.
        DeriveSheetId(ds, archive);
        const clsString where = clsString(" where idSheet=") + Dec(sheetId_);
        // Descending order puts the highest used row first. With one fixed row and a last used row
        // of 7 this gives 9 rows: the heading, the 7 used ones and an empty one to type into.
        SetRowCount(FixedRows() + 1 +
                    archive->QueryInt(clsString("select Row from ZSYST_CELLS") + where + " order by Row desc",
                                      0,
                                      /*store=*/false));
        SetColCount(
            FixedCols() + 1 +
            archive->QueryInt(clsString("select Column from ZSYST_CELLS") + where + " order by Column desc",
                              0, /*store=*/false));
        // A minimum of 20 rows with one fixed row asks for 21, so the 9 rows of a short sheet grow
        // to 21, while a longer sheet keeps its own count. The counts must be final before
        // LoadSizes, which loops up to them.
        SetRowCount(std::max(RowCount(), FixedRows() + minimumRows_));
        SetColCount(std::max(ColCount(), FixedCols() + minimumColumns_));
        const int query = archive->SqlQuery(clsString("select * from ZSYST_SHEETS") + where, clsString());
        if (query >= 0) {
          // A sheet without a row in ZSYST_SHEETS leaves both size lists empty, which Hidden takes
          // as nothing hidden.
          if (!archive->SqlEof(query)) {
            LoadSizes(archive, query, /*columns=*/true);
            LoadSizes(archive, query, /*columns=*/false);
          }
          archive->SqlClose(query);
        }
      }
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (!failed) Invalidate();
}

// ----- Cells -----

int TOrvanteSheet::SelectDataSetRow(int ARow, int ACol, bool select) {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds) return -1;
    clsCInts columns, values;
    columns.AddCopy(rowIndex_);
    columns.AddCopy(colIndex_);
    values.AddCopy(SheetRow(ARow));
    values.AddCopy(SheetCol(ACol));
    const int row = ds->FindRowByColumns(
        columns, values, select ? TOrvanteDataSet::dsFindFirst : TOrvanteDataSet::dsLocateFirst);
    return row >= 0 ? row : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

clsString TOrvanteSheet::Compute(const clsString& formula, clsString& errorText) {
  TOrvanteArchive* archive = Archive();
  if (!archive) return clsString();
  try {
    clsString result = archive->Compute(formula);
    // The error text is fetched right after the computation it belongs to, before another formula
    // can run on the same archive.
    archive->GetError(errorText);
    return result;
  } catch (const std::exception&) {
    return clsString();
  }
}

// Serves the editor, painting and GetCellText alike. Data cells come from the query holder, row 0
// and column 0 get their headings, and the corner cell falls through to an empty text, as does a
// failure.
AnsiString TOrvanteSheet::GetEditText(int ACol, int ARow) {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds) return AnsiString();
    if (IsDataCell(ACol, ARow)) {
      const int r = SelectDataSetRow(ARow, ACol, /*select=*/false);
      if (r < 0) return AnsiString();
      const clsString formula = ds->GetTextFieldByColumn(formulaIndex_, r, -1);
      if (formula.IsEmpty()) return ClsStringToAnsi(ds->GetTextFieldByColumn(valueIndex_, r, -1));
      clsString error;
      const clsString result = Compute(formula, error);
      // Written to row r by number, since the lookup above did not make that row current.
      ds->SetTextFieldByColumn(valueIndex_, result, r, -1);
      ds->SetTextFieldByColumn(errorIndex_, error, r, -1);
      return ClsStringToAnsi(result);
    }
    if (ARow == 0 && ACol >= FixedCols()) {
      clsString name;
      name.SetColumnName(SheetCol(ACol));
      return ClsStringToAnsi(name);
    }
    if (ACol == 0 && ARow >= FixedRows()) return ClsStringToAnsi(Dec(SheetRow(ARow)));
  } catch (const std::exception&) {
  }
  return AnsiString();
}

// Sets up the canvas for TextDraw and runs one query for each styled cell painted. A style below 1
// gets black on white at size 10, replacing the silver heading brush that DrawCell sets
// beforehand.
int TOrvanteSheet::ApplyStyle(TOrvanteArchive* archive, int style, clsString& text) {
  vcl::TCanvas* canvas = Canvas();
  if (style < 1) {
    canvas->Font()->SetColor(vcl::clBlack);
    canvas->Font()->SetSize(10);
    canvas->Brush()->SetColor(vcl::clWhite);
    return kNoStyleFlags;
  }
  int flags = 1;
  const int query =
      archive->SqlQuery(clsString("select * from ZSYST_STYLES where idStyle=") + Dec(style), clsString());
  if (query < 0) return flags;
  try {
    flags |= archive->SqlGetSheetFontStyles(query);
    // Replaces the whole font style, including the bold DrawCell gave a selected cell, so a styled
    // cell shows the weight of its style.
    canvas->Font()->SetStyle(FontStylesFromFlags(flags));
    canvas->Font()->SetColor(
        static_cast<vcl::TColor>(archive->SqlGetIntFieldByName(query, clsString("Color"), -1)));
    canvas->Font()->SetSize(archive->SqlGetIntFieldByName(query, clsString("Size"), -1));
    canvas->Brush()->SetColor(
        static_cast<vcl::TColor>(archive->SqlGetIntFieldByName(query, clsString("BackColor"), -1)));
    const clsString drawFormula = archive->SqlGetTextFieldByName(query, clsString("DrawFormula"), -1);
    if (!drawFormula.IsEmpty()) {
      archive->PushVariables();
      // The display formula sees the cell's text as #TEXT#. Its result replaces only the text
      // about to be drawn; the stored Value stays as it is.
      archive->AddVariable2(clsString("#TEXT#"), text);
      text = archive->Compute(drawFormula);
      archive->PopVariables();
    }
  } catch (...) {
    // Closes the query before passing the exception on. DrawCell swallows it, and the cell's text
    // is then not drawn.
    archive->SqlClose(query);
    throw;
  }
  archive->SqlClose(query);
  return flags;
}

void TOrvanteSheet::DrawCell(int ACol, int ARow, const vcl::TRect& rect, vcl::TGridDrawState state) {
  try {
    vcl::TCanvas* canvas = Canvas();
    canvas->Font()->SetColor(vcl::clBlack);
    canvas->Brush()->SetColor(vcl::clSilver);
    // Every cell sets its own weight: the canvas keeps the last one drawn,
    // and a selected cell's bold must not carry over to the plain cells
    // after it.
    canvas->Font()->SetStyle(state.Contains(vcl::gdSelected) ? vcl::TFontStyles{vcl::fsBold}
                                                             : vcl::TFontStyles{});
    TOrvanteDataSet* ds = ConnectedDataSet();
    if (!ds) return;
    clsString text = AnsiToClsString(GetEditText(ACol, ARow));
    int flags = 1;
    if (IsDataCell(ACol, ARow)) {
      // Hiding a column or row while painting is no change of the user's:
      // held under the loading flag it is not stored back, so stored default
      // sizes stay defaults.
      // A sheet without stored sizes (a new one, or one just imported)
      // hides nothing: reading its empty lists gave 0 for every column,
      // and the first paint hid them all. With stored sizes, a column or
      // row past them (added since the reload) counts as hidden.
      const int c = ACol - FixedCols(), r = ARow - FixedRows();
      if (!showHidden_ && Hidden(colWidths_, c)) {
        SheetFlagScope loading(loading_);
        SetColWidths(ACol, 0);
        return;
      }
      // The height test skips a row that already has no height, so it isn't set to 0 again on each
      // paint.
      if (!showHidden_ && r < rowHeights_.Count() && rowHeights_.GetValue(r) <= 0 &&
          rect.Bottom - rect.Top > 0) {
        SheetFlagScope loading(loading_);
        SetRowHeights(ARow, 0);
        return;
      }
      const int row = SelectDataSetRow(ARow, ACol, /*select=*/false);
      if (row >= 0)
        flags = ApplyStyle(ds->GetOrvanteArchive(), ds->GetIntFieldByColumn(styleIndex_, row, -1), text);
    }
    if (RowHeights(ARow) > 0)
      TextDraw(canvas, text, rect, flags, 0, 0, 0, 0, /*measureOnly=*/false, 0, 0, canvas->Brush()->Color(),
               0, 0, 0);
  } catch (const std::exception&) {
  }
}

bool TOrvanteSheet::SelectCell(int ACol, int ARow) {
  // NotifyMe holds selecting_ while it moves the focus, so this call accepts the move without
  // touching the query holder's cursor. That breaks the circle of grid move, cursor move, notice
  // and grid move.
  if (selecting_) return true;
  SheetFlagScope guard(selecting_);
  try {
    if (ConnectedDataSet() && IsDataCell(ACol, ARow)) {
      SelectDataSetRow(ARow, ACol, /*select=*/true);
      // Remembered so that NotifyMe can repaint this cell when the cursor moves on to another one.
      selectedRow_ = ARow;
      selectedCol_ = ACol;
      if (FixedCols() > 0) InvalidateCell(ACol, ARow);
    }
  } catch (const std::exception&) {
  }
  return true;
}

void TOrvanteSheet::KeyPress(char& key) {
  if (key != '\r' || Options().Contains(vcl::goAlwaysShowEditor)) {
    TOrvanteSourceGrid::KeyPress(key);
    return;
  }
  // Clearing the key marks it as handled. The editor is closed before the row changes, so the
  // typed text goes to the cell it was typed in. On the last row the selection stays where it is.
  key = 0;
  if (EditorMode()) HideEditor();
  if (Row() + 1 < RowCount()) SetRow(Row() + 1);
}

void TOrvanteSheet::SetEditText(int ACol, int ARow, const AnsiString& value) {
  try {
    TOrvanteDataSet* ds = ConnectedDataSet();
    // Headings convert to a sheet row or column below 1 and are refused here, so they never become
    // cells of the sheet.
    if (!ds || SheetRow(ARow) < 1 || SheetCol(ACol) < 1) return;
    // Both ways leave the cell's row current: a found row through select, a new one through
    // makeCurrent. The value written at the end relies on that.
    if (SelectDataSetRow(ARow, ACol, /*select=*/true) < 0) {
      ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
      // The new cell belongs to the sheet shown: without its idSheet it
      // would fall out of the sheet's query at the next reload, and the
      // typed text with it.
      if (sheetId_ >= 0) ds->SetIntFieldByName(clsString("idSheet"), sheetId_, -3, -1);
      ds->SetIntFieldByColumn(rowIndex_, SheetRow(ARow), -3, -1);
      ds->SetIntFieldByColumn(colIndex_, SheetCol(ACol), -3, -1);
    }
    ds->SetTextFieldByColumn(valueIndex_, AnsiToClsString(value), -3, -1);
  } catch (const std::exception&) {
  }
}

// ----- Sizes -----

void TOrvanteSheet::StoreSizes(bool columns) {
  if (loading_) return;
  try {
    if (!ConnectedDataSet()) return;
    clsCInts sizes;
    // A filler for element 0, since LoadSizes reads from element 1. With one fixed column and four
    // in all, the list is 0 followed by the widths of grid columns 1, 2 and 3.
    sizes.AddCopy(0);
    const int first = columns ? FixedCols() : FixedRows();
    const int count = columns ? ColCount() : RowCount();
    for (int i = first; i < count; ++i)
      sizes.AddCopy(PixelsToDmm(Canvas(), columns ? ColWidths(i) : RowHeights(i), 0));
    Archive()->SetSheetColRowDims(sheetId_, sizes, columns);
  } catch (const std::exception&) {
  }
}

void TOrvanteSheet::ColWidthsChanged() { StoreSizes(/*columns=*/true); }
void TOrvanteSheet::RowHeightsChanged() { StoreSizes(/*columns=*/false); }

// ----- Sheet operations -----

template <class Op>
bool TOrvanteSheet::SheetOperation(Op&& op) {
  bool result = false;
  try {
    if (TOrvanteArchive* archive = Archive()) result = op(archive);
  } catch (const std::exception&) {
    result = false;
  }
  Invalidate();
  return result;
}

bool TOrvanteSheet::Compute() {
  return SheetOperation([](TOrvanteArchive* a) { return a->ComputeSheets(); });
}

bool TOrvanteSheet::FillSheet() {
  // The archive answers with a number, and only one above 0 counts as success.
  return SheetOperation([this](TOrvanteArchive* a) { return a->FillSheet(sheetId_, 0, 0) > 0; });
}

void TOrvanteSheet::DefaultSheetColumnWidths() {
  SheetOperation([this](TOrvanteArchive* a) {
    a->DefaultSheetColRowDim(sheetId_, /*columns=*/true, PixelsToDmm(Canvas(), DefaultColWidth(), 0));
    return true;
  });
}

void TOrvanteSheet::DefaultSheetRowHeights() {
  SheetOperation([this](TOrvanteArchive* a) {
    a->DefaultSheetColRowDim(sheetId_, /*columns=*/false, PixelsToDmm(Canvas(), DefaultRowHeight(), 0));
    return true;
  });
}

bool TOrvanteSheet::MergeSheetFromCSV(int ARow, int ACol, const clsCStrings& lines, char separator,
                                      char quote) {
  return SheetOperation([&](TOrvanteArchive* a) {
    return a->MergeSheetFromCSV(sheetId_, SheetRow(ARow), SheetCol(ACol), lines, separator, quote);
  });
}

bool TOrvanteSheet::InsertSheetElements(int ARow, int rowCount, int ACol, int colCount) {
  return SheetOperation([&](TOrvanteArchive* a) {
    return a->InsertSheetElements(sheetId_, SheetRow(ARow), rowCount, SheetCol(ACol), colCount,
                                  PixelsToDmm(Canvas(), DefaultRowHeight(), 0),
                                  PixelsToDmm(Canvas(), DefaultColWidth(), 0));
  });
}

bool TOrvanteSheet::HideSheetElements(int ARow, int rowCount, int ACol, int colCount) {
  return SheetOperation([&](TOrvanteArchive* a) {
    const bool done = a->HideShowSheetElements(sheetId_, SheetRow(ARow), rowCount, SheetCol(ACol), colCount);
    // DrawCell hides by the lists of the last reload, so the new signs show only after they are
    // loaded again.
    ShowData();
    return done;
  });
}

bool TOrvanteSheet::RemoveSheetElements(int ARow, int rowCount, int ACol, int colCount) {
  return SheetOperation([&](TOrvanteArchive* a) {
    return a->RemoveSheetElements(sheetId_, SheetRow(ARow), rowCount, SheetCol(ACol), colCount);
  });
}

// ----- Notifications -----

bool TOrvanteSheet::NotifyMe(const clsNotifyMessage* message) {
  // A notice that arrives while another is being handled is dropped, which keeps the focus move
  // below from starting a second round.
  if (notifying_ || !message) return false;
  SheetFlagScope guard(notifying_);
  try {
    // Read before anything moves, because the focus change may close the editor; it is opened
    // again on the new cell.
    const bool editing = EditorMode();
    if (AnswerCommonNotice(message->Kind)) return true;
    switch (message->Kind) {
      case NM_CURSOR_CHANGED: {
        // Repaints the cell left behind, so that it loses its selected look. A reload may have
        // shrunk the grid since it was remembered, hence the bounds.
        if (selectedCol_ >= 0 && selectedRow_ >= 0 && selectedCol_ < ColCount() && selectedRow_ < RowCount())
          InvalidateCell(selectedCol_, selectedRow_);
        TOrvanteDataSet* ds = ConnectedDataSet();
        if (!ds || ds->GetCurrentRow() < 0) break;
        // The reverse of SheetRow: sheet row 3 is grid row 3 with one fixed row and grid row 4
        // with two.
        const int row = ds->GetIntFieldByColumn(rowIndex_, -3, -1) + FixedRows() - 1;
        const int col = ds->GetIntFieldByColumn(colIndex_, -3, -1) + FixedCols() - 1;
        // A cell outside the grid as last loaded leaves the selection alone.
        if (row < FixedRows() || row >= RowCount() || col < FixedCols() || col >= ColCount()) break;
        selectedRow_ = row;
        selectedCol_ = col;
        InvalidateCell(col, row);
        {
          // The grid's move must not move the query holder's cursor again.
          SheetFlagScope selecting(selecting_);
          FocusCell(col, row, /*moveAnchor=*/true);
        }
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

void TOrvanteSheet::Dispatch(void* message) {
  // The grid's own handling runs only when ReceiveNotification returns true.
  if (ReceiveNotification(*this, notifier_, message, [this](const clsNotifyMessage* m) { NotifyMe(m); }))
    vcl::TCustomGrid::Dispatch(message);
}
