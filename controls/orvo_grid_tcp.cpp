// The dataset grids: the data-source binding and the grid of a query's rows.
#include "controls/orvo_grid_tcp.h"

#include <algorithm>
#include <exception>

#include "framework/utilitiescomuni.h"

// ----- TOrvoGridOrvante -----

TOrvoGridOrvante::TOrvoGridOrvante(vcl::TComponent* owner) : TOrvoGrid(owner) {
  // The option is added to the set the base constructor left, so the other options stay as they
  // were.
  SetOptions(GetOptions() + TOrvoGridOptions{ogCanSelectRow});
}

void TOrvoGridOrvante::SetOrvanteDataSource(TOrvanteDataSource* source) {
  Rebind(dataSource_, source, "FOrvanteDataSource");
}

// Drops the pointer when the data source is being destroyed; otherwise GetOrvanteDataSource and
// the reloads would go on using a dead object.
void TOrvoGridOrvante::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TOrvoGrid::Notification(component, operation);
  if (operation == vcl::opRemove && component == dataSource_) dataSource_ = nullptr;
}

// ----- TOrvoGridTcp -----

TOrvoGridTcp::TOrvoGridTcp(vcl::TComponent* owner) : TOrvoGridOrvante(owner) {
  // In the designer no selector is created, which is why FollowSelector, Loaded and EditorResized
  // test arrayIndex_ before using it.
  if (ComponentState().Contains(vcl::csDesigning)) return;
  arrayIndex_ = new TOrvoArrayIndex(this);
  arrayIndex_->SetParent(this);
  arrayIndex_->SetVisible(false);
}

// Translates a grid column into the dataset's field index, since Reload leaves hidden and unnamed
// fields out of the grid. With fields 0, 1, 2 and field 1 hidden, sourceColumns_ is {0, 2}: column
// 1 gives field 2, and column 2 gives -1.
int TOrvoGridTcp::GetSourceCol(int c) const {
  return c >= 0 && c < static_cast<int>(sourceColumns_.size()) ? sourceColumns_[c] : -1;
}

// The dataset only while both the grid and the dataset are connected, else null. Cell reads then
// give empty text and cell writes do nothing.
TOrvanteDataSet* TOrvoGridTcp::Live() const {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  return GetConnected() && ds && ds->GetConnected() ? ds : nullptr;
}

bool TOrvoGridTcp::IsArray(int col) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  return GetConnected() && ds && ds->IsArray(GetSourceCol(col));
}

// Points the array selector at the field under the current cell and lets it reload. Called after
// each change of cell or editor state, so the selector does not stay on the previous field.
void TOrvoGridTcp::FollowSelector() {
  if (!arrayIndex_) return;
  arrayIndex_->SetColumn(GetSourceCol(GetCol()));
  arrayIndex_->Reload(true);
}

// Rebuilds captions, column mapping, widths and row count from the dataset, then settles on a row.
// True means the rebuild succeeded; the grid is connected again only when connect is set.
bool TOrvoGridTcp::Reload(const bool connect) {
  if (ComponentState().Contains(vcl::csDestroying)) {
    Invalidate();
    return false;
  }
  try {
    // Typing is written to its own record before anything moves; typing
    // its cell refused gives way (see TOrvoGrid::Reload).
    if (GetConnected() && !SaveEditorChanges(Editing())) DiscardEditorChanges();
    // Disconnected before the lists are emptied: Live() gives null from here on, so a cell asked
    // for during the rebuild comes out empty instead of going through a half-built mapping.
    SetConnected(false);
    captions_.clear();
    sourceColumns_.clear();
    rowCount_ = 0;
    colCount_ = 0;
    SetEditor(false, false);
    TOrvanteDataSet* ds = GetOrvanteDataSet();
    if (!GetOrvanteDataSource() || !GetOrvanteDataSource()->GetConnected() || !ds || !ds->GetConnected()) {
      Invalidate();
      return false;
    }
    clsStrings hidden;
    hidden.SetDelimitedText(AnsiToClsString(hiddenColumns_), ',', /*mode=*/1, /*trim=*/true);
    clsStrings names;
    ds->GetFieldNames(names);
    for (int i = 0; i < names.Count(); ++i) {
      const clsString name = names.GetString(i);
      if (hidden.GetValue(name).Length() > 0 || (name.Length() == 0)) continue;
      captions_.push_back(name);
      // The index i also counts the skipped fields, which is what makes it the dataset's own field
      // number.
      sourceColumns_.push_back(i);
    }
    colCount_ = static_cast<int>(captions_.size());
    rowCount_ = ds->GetRowCount();
    if (rowCount_ < 0) rowCount_ = 0;
    TOrvoGrid::Reload(false);
    // Widths are appended, one per caption, after the inherited Reload; this relies on colWidths_
    // being empty at that point, or widths and columns would no longer match.
    for (int c = 0; c < colCount_; ++c) colWidths_.push_back(ds->GetColWidth(GetSourceCol(c)));
    SetEditor(false, false);
    // The grid stays on the query holder's record; without one, on its own
    // row (inside the new count), which the query holder then takes.
    int row = ds->GetCurrentRow();
    // With 5 rows and the grid on row 7, an unusable dataset row becomes min(7, 4) = 4. With no
    // rows the inner result is -1 and the outer max makes it 0.
    if (row < 0 || row >= rowCount_) row = std::max(0, std::min(GetRow(), rowCount_ - 1));
    SetRow(row);
    if (rowCount_ > 0 && ds->GetCurrentRow() != GetRow()) ds->SetCurrentRow(GetRow());
    if (connect) SetConnected(true);
    return true;
  } catch (const std::exception&) {
    SetEditor(false, false);
    SetConnected(false);
    Invalidate();
    return false;
  }
}

void TOrvoGridTcp::Loaded() {
  if (arrayIndex_) {
    arrayIndex_->SetName(Name() + "_ArrayIndex");
    arrayIndex_->SetOrvanteDataSource(GetOrvanteDataSource());
  }
  TOrvoGridOrvante::Loaded();
}

// Fits the editor and the array selector into the cell's frame. A maximized editor starts one
// frame height down and fills the grid: frame height 20 and grid height 300 give top 20 and height
// 279.
void TOrvoGridTcp::EditorResized(const vcl::TRect& frame) {
  const int h = frame.Bottom - frame.Top;
  FollowSelector();
  if (TOrvoMemo* editor = Editor()) {
    if (GetMaximizeEditor()) {
      editor->SetTop(h);
      editor->SetHeight(GetGridHeight() - editor->Top() - 1);
    }
    editor->SetWantReturns(GetMaximizeEditor());
    editor->SetWantTabs(GetMaximizeEditor());
    editor->SetWordWrap(GetMaximizeEditor());
  }
  if (!arrayIndex_) return;
  arrayIndex_->Reload(true);
  if (!arrayIndex_->Visible() || !Editor()) return;
  const int w = arrayIndex_->Width();
  TOrvoMemo* editor = Editor();
  const int oldWidth = editor->Width();
  // The selector takes its width from the editor's right end: an editor 120 wide with a selector
  // of 30 shrinks to 90, and the selector starts 90 right of the editor's left edge.
  editor->SetWidth(oldWidth - w);
  arrayIndex_->SetParent(this);
  arrayIndex_->SetBounds(editor->Left() + oldWidth - w, editor->Top(), w, h);
  arrayIndex_->Reload(true);
}

bool TOrvoGridTcp::SetEditor(bool show, bool focus) {
  const bool result = TOrvoGridOrvante::SetEditor(show, focus);
  FollowSelector();
  return result;
}

bool TOrvoGridTcp::ChangeColWidth(const int col, const int delta) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds || !TOrvoGridOrvante::ChangeColWidth(col, delta)) return false;
  // The resulting width is stored, not delta, so the inherited call has to come first. Reload
  // reads it back from the dataset.
  ds->SetColWidth(GetSourceCol(col), colWidths_[col]);
  return true;
}

bool TOrvoGridTcp::NotifyMe(const clsNotifyMessage* message) {
  // The query holder disconnects to run its query again (or to close it):
  // what is typed is written now, while the query is open and the row
  // still names the record it was typed into.
  if (message && message->Kind == NM_DISCONNECTED && GetConnected() && !SaveEditorChanges(Editing()))
    DiscardEditorChanges();
  // The inherited handling comes after the save because SaveCellText refuses once the grid is not
  // connected.
  return TOrvoGridOrvante::NotifyMe(message);
}

// Writes only what was really typed: without an open, modified editor it returns false and leaves
// the dataset untouched.
bool TOrvoGridTcp::SaveCellText(int col, int row, const clsString& text) {
  if (!GetConnected() || !Editing() || !Modified()) return false;
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  // An open query takes the text, also while its holder tells that it
  // disconnects.
  if (!ds || ds->GetSqlId() < 0) return false;
  ds->SetTypedTextByColumn(GetSourceCol(col), text, row, -1);
  return true;
}

void TOrvoGridTcp::RowColChanged(int oldCol, int oldRow) {
  if (TOrvanteDataSet* ds = GetOrvanteDataSet()) {
    // GetRow() is already the new row here. The dataset moves before the selector reloads, so the
    // selector sees the new record; a move within the row leaves the dataset's row alone.
    if (oldRow != GetRow()) ds->SetCurrentRow(GetRow());
    FollowSelector();
  }
  TOrvoGridOrvante::RowColChanged(oldCol, oldRow);
}

void TOrvoGridTcp::ExchangeColumns(int a, int b) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds) return;
  // Both grid columns are translated while the old mapping still stands; the Reload below builds
  // the new one and keeps the connected state.
  ds->ExchangeFields(GetSourceCol(a), GetSourceCol(b));
  captions_.clear();
  Reload(GetConnected());
}

void TOrvoGridTcp::MoveColumn(int from, int to) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds) return;
  // The dataset moves fields, not grid columns: with field 1 of four hidden, moving column 2 to 0
  // calls MoveField(3, 0).
  ds->MoveField(GetSourceCol(from), GetSourceCol(to));
  captions_.clear();
  Reload(GetConnected());
}

TOrvoGrid::clsString TOrvoGridTcp::GetCellText(int col, int row) {
  TOrvanteDataSet* ds = Live();
  return ds ? ds->GetTextFieldByColumn(GetSourceCol(col), row, -1) : clsString();
}

void TOrvoGridTcp::SetCellText(int col, int row, const clsString& text) {
  if (TOrvanteDataSet* ds = Live()) ds->SetTextFieldByColumn(GetSourceCol(col), text, row, -1);
}

bool TOrvoGridTcp::AddRows(int count) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds) return false;
  // Each new row becomes the dataset's current one, so the last added ends up current. rowCount_
  // is not touched here; Reload takes it over.
  for (int i = 0; i < count; ++i) ds->NewDataRow(/*makeCurrent=*/true, /*rowFlag=*/false);
  return true;
}

int TOrvoGridTcp::DuplicateRow(const int row) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds) return 0;
  ds->DuplicateRow(row, /*reload=*/false, /*rowFlag=*/false);
  return 1;
}

int TOrvoGridTcp::DeleteRow(const int row) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  return ds ? ds->DeleteRow(row) : 0;
}

int TOrvoGridTcp::DeleteRows(const clsCInts& rows) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  return ds ? ds->DeleteRows(rows) : 0;
}

// Appends to list without clearing it and returns 1 for success, not a line count. It walks the
// dataset's own columns, so fields hidden in the grid are written too.
int TOrvoGridTcp::SaveToList(clsStrings& list, bool trim, int separator, bool selectedOnly,
                             const clsCInts& rows, bool header) {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  if (!ds || !ds->GetConnected() || (separator != 0 && separator != 1)) return 0;
  const char sep = separator == 0 ? '\t' : ';';
  const int columns = ds->GetColCount();
  if (header) {
    clsString line;
    for (int c = 0; c < columns; ++c) {
      if (c) line.Append('\t');
      clsString name("\"");
      const clsString field = ds->GetFieldName(c);
      for (int i = 0; i < field.Length(); ++i) {
        // A quote inside a name is doubled so that the name can be read back: a"b is written as
        // "a""b".
        if (field[i] == '"') name.Append('"');
        name.Append(field[i]);
      }
      name.Append('"');
      line.Append(name);
    }
    list.Add(line);
  }
  const int count = selectedOnly ? rows.Count() : ds->GetRowCount();
  for (int i = 0; i < count; ++i) {
    const int row = selectedOnly ? rows.GetValue(i) : i;
    // Deleted rows still have a number in the dataset, so they are skipped here and the list can
    // get fewer lines than count.
    if (ds->GetDeleted(row)) continue;
    clsString line;
    for (int c = 0; c < columns; ++c) {
      clsString text = ds->GetTextFieldByColumn(c, row, -1);
      if (trim) text.Trim(' ');
      if (c) line.Append(sep);
      line.Append(QuoteCell(text));
    }
    list.Add(line);
  }
  return 1;
}

// The dataset writes the file itself; its success is turned into 1, and failure or a missing
// dataset into 0.
int TOrvoGridTcp::SaveToTxt(const clsString& path, bool trim, int separator, bool selectedOnly,
                            const clsCInts& rows, bool header) const {
  TOrvanteDataSet* ds = GetOrvanteDataSet();
  return ds && ds->SaveToTxt(path, trim, separator, selectedOnly, rows, header) ? 1 : 0;
}
