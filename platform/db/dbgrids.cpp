// Dataset grids: columns of fields, the window of rows that follows the cursor, editing rows in place.
#include "platform/db/dbgrids.h"

#include <algorithm>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"

namespace vcl {

namespace {

constexpr int kIndicatorWidth = 11;

}  // namespace

// The grid's data link: every notice of the dataset goes to the grid.
class TCustomDBGrid::TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TCustomDBGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_->LayoutChanged(); }
  void LayoutChanged() override { grid_->LayoutChanged(); }
  void DataSetChanged() override {
    // Row count and current row come first, so that the editor reloads from the right row.
    grid_->UpdateRows();
    grid_->InvalidateEditor();
    grid_->Invalidate();
  }
  void DataSetScrolled(int distance) override { grid_->Scroll(distance); }
  void RecordChanged(TField*) override {
    // Text being typed in the open editor survives a change of the record; an untouched editor
    // reloads its value.
    if (!grid_->InplaceEditor() || !grid_->InplaceEditor()->Modified()) grid_->InvalidateEditor();
    grid_->Invalidate();
  }
  void EditingChanged() override { grid_->Invalidate(); }
  void UpdateData() override { grid_->UpdateText(); }

 private:
  TCustomDBGrid* grid_;
};

// ---- columns ----

void TColumn::SetFieldName(const AnsiString& name) {
  field_name_ = name;
  if (grid_) grid_->LayoutChanged();
}

AnsiString TColumn::Title() const {
  if (!title_.IsEmpty()) return title_;
  return field_ ? field_->DisplayLabel() : field_name_;
}

void TColumn::SetTitle(const AnsiString& caption) {
  title_ = caption;
  if (grid_) grid_->Invalidate();
}

int TColumn::Width() const {
  // A negative width_ means none was set, and the grid then measures one. Without a grid there is
  // no canvas to measure with, hence the fixed fallback.
  return width_ >= 0 ? width_ : grid_ ? grid_->DefaultWidth(const_cast<TColumn*>(this)) : 64;
}

void TColumn::SetWidth(int width) {
  width_ = std::max(0, width);
  if (grid_) grid_->LayoutChanged();
}

TAlignment TColumn::Alignment() const {
  if (alignment_set_) return alignment_;
  return field_ ? field_->Alignment() : taLeftJustify;
}

// The first Add drops the columns generated from the dataset; after that the program's columns
// stand. The returned pointer survives further Adds, since the vector holds unique_ptrs. The
// layout follows when the column gets its field name or width.
TColumn* TDBGridColumns::Add() {
  if (default_) columns_.clear();
  default_ = false;
  columns_.push_back(std::make_unique<TColumn>());
  columns_.back()->grid_ = grid_;
  return columns_.back().get();
}

void TDBGridColumns::Clear() {
  columns_.clear();
  // Back to generated columns: LayoutChanged builds them again from the dataset's visible fields.
  default_ = true;
  if (grid_) grid_->LayoutChanged();
}

// ---- the grid ----

TCustomDBGrid::TCustomDBGrid(TComponent* owner) : TCustomGrid(owner), link_(new TGridDataLink(this)) {
  columns_.grid_ = this;
  ApplyOptions();
  LayoutChanged();
}

TCustomDBGrid::~TCustomDBGrid() {
  // Makes LayoutChanged return at once should detaching the link call it.
  Destroying();
  link_->SetDataSource(nullptr);
}

TDataSource* TCustomDBGrid::DataSource() const { return link_->DataSource(); }

TDataLink* TCustomDBGrid::DataLink() const { return link_.get(); }

void TCustomDBGrid::SetDataSource(TDataSource* source) {
  if (source == link_->DataSource()) return;
  // Closed while the old dataset is still linked, so typed text goes to the field it was typed
  // for.
  HideEditor();
  link_->SetDataSource(source);
  LayoutChanged();
}

void TCustomDBGrid::SetOptions(TDBGridOptions options) {
  if (options == db_options_) return;
  db_options_ = options;
  ApplyOptions();
  LayoutChanged();
}

void TCustomDBGrid::SetReadOnly(bool value) {
  read_only_ = value;
  if (value) HideEditor();
}

void TCustomDBGrid::ApplyOptions() {
  TGridOptions g{goFixedVertLine, goFixedHorzLine};
  if (db_options_.Contains(dgColLines)) g << goVertLine;
  if (db_options_.Contains(dgRowLines)) g << goHorzLine;
  if (db_options_.Contains(dgEditing)) g << goEditing;
  if (db_options_.Contains(dgAlwaysShowEditor)) g << goAlwaysShowEditor;
  if (db_options_.Contains(dgTabs)) g << goTabs;
  if (db_options_.Contains(dgRowSelect)) g << goRowSelect;
  if (db_options_.Contains(dgColumnResize)) g << goColSizing << goColMoving;
  TCustomGrid::SetOptions(g);
}

TColumn* TCustomDBGrid::ColumnOf(int gridCol) const {
  // Grid columns count the indicator, column items don't: with the indicator shown, grid column 1
  // is item 0. The indicator itself and the blank column of an empty grid give null.
  int i = gridCol - IndicatorOffset();
  return i >= 0 && i < columns_.Count() ? columns_.Items(i) : nullptr;
}

int TCustomDBGrid::DefaultWidth(TColumn* column) {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  int chars = column->field_ ? column->field_->DisplayWidth() : 10;
  // The wider of the title and the field's character count, plus a margin. With 7-pixel digits, a
  // display width of 10 and a 50-pixel title, the result is 70 + 4 = 74.
  return std::max(c->TextWidth(column->Title()), chars * c->TextWidth("0")) + 4;
}

int TCustomDBGrid::VisibleDataRows() const {
  TRect area = CellArea();
  int line = db_options_.Contains(dgRowLines) ? GridLineWidth() : 0;
  int row = DefaultRowHeight() + line;
  // With an area 200 high, rows of 20 plus a 1-pixel line and one title row, 179 remain and 8 rows
  // fit. The result is at least 1, however small the grid is.
  int room = area.Height() - TitleOffset() * row;
  return std::max(1, room / std::max(1, row));
}

void TCustomDBGrid::LayoutChanged() {
  // The calls below can come back here or into UpdateRows and ColWidthsChanged; the flag makes all
  // three return until the layout is complete.
  if (laying_out_ || IsDestroying()) return;
  laying_out_ = true;
  HideEditor();
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  // Generated columns are destroyed and rebuilt at each layout, so don't keep pointers to them.
  if (columns_.default_) {
    columns_.columns_.clear();
    if (ds)
      for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i)->Visible()) {
          columns_.columns_.push_back(std::make_unique<TColumn>());
          columns_.columns_.back()->grid_ = this;
          columns_.columns_.back()->field_name_ = ds->Fields(i)->FieldName();
        }
  }
  for (int i = 0; i < columns_.Count(); ++i) {
    TColumn* col = columns_.Items(i);
    // Fields are found again by name at each layout. A column whose name is not in the dataset
    // stays, with a null field, and draws empty cells.
    col->field_ = ds ? ds->FindField(col->field_name_) : nullptr;
  }
  int indicator = IndicatorOffset(), titles = TitleOffset();
  int cols = indicator + std::max(1, columns_.Count());
  // A fixed part never reaches its count: it shrinks first and grows last.
  if (indicator < FixedCols()) SetFixedCols(indicator);
  SetColCount(cols);
  SetFixedCols(indicator);
  if (titles < FixedRows()) SetFixedRows(titles);
  // Leaves at least one row below the titles so that they can be fixed; UpdateRows then sets the
  // real count.
  SetRowCount(std::max(RowCount(), titles + 1));
  SetFixedRows(titles);
  if (indicator) SetColWidths(0, kIndicatorWidth);
  for (int i = 0; i < columns_.Count(); ++i) SetColWidths(indicator + i, columns_.Items(i)->Width());
  // Must be cleared before UpdateRows, which does nothing while it is set.
  laying_out_ = false;
  UpdateRows();
  Invalidate();
}

void TCustomDBGrid::UpdateRows() {
  if (laying_out_) return;
  int titles = TitleOffset();
  // The buffer size comes first, because the link's RecordCount below counts the records in this
  // window, not in the whole dataset.
  link_->SetBufferCount(VisibleDataRows());
  // An empty or closed dataset still gets one blank data row, so the fixed title rows stay below
  // the row count.
  int rows = titles + std::max(1, link_->Active() ? link_->RecordCount() : 0);
  if (rows != RowCount()) {
    // Changing the row count can move the focused cell. With syncing_ set, SelectCell accepts that
    // without moving the dataset.
    syncing_ = true;
    try {
      SetRowCount(rows);
    } catch (...) {
      syncing_ = false;
      throw;
    }
    syncing_ = false;
  }
  SyncRow();
}

void TCustomDBGrid::SyncRow() {
  if (!link_->Active()) return;
  // The dataset leads and the grid follows: with one title row, active record 3 is grid row 4. The
  // clamp keeps the row inside the grid if the two counts differ for a moment.
  int row = TitleOffset() + std::clamp(link_->ActiveRecord(), 0, std::max(0, RowCount() - TitleOffset() - 1));
  if (row == Row()) return;
  // Without this flag FocusCell would reach SelectCell, which would move the dataset again in
  // answer to its own move.
  syncing_ = true;
  try {
    FocusCell(Col(), row, /*moveAnchor=*/true);
  } catch (...) {
    syncing_ = false;
    throw;
  }
  syncing_ = false;
}

void TCustomDBGrid::Scroll(int) {
  SyncRow();
  Invalidate();
}

int TCustomDBGrid::SelectedIndex() const { return Col() - IndicatorOffset(); }

void TCustomDBGrid::SetSelectedIndex(int index) { SetCol(index + IndicatorOffset()); }

TField* TCustomDBGrid::SelectedField() const {
  TColumn* c = ColumnOf(Col());
  return c ? c->Field() : nullptr;
}

// ---- drawing ----

void TCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) {
  TCanvas* c = Canvas();
  int titles = TitleOffset(), indicator = IndicatorOffset();
  if (ARow < titles) {
    TColumn* column = ColumnOf(ACol);
    if (column) c->TextRect(rect, rect.Left + 2, rect.Top + 2, column->Title());
    return;
  }
  int dataRow = ARow - titles;
  if (ACol < indicator) {
    // The marker belongs to the active record's row; the indicator cells of other rows stay empty.
    if (!link_->Active() || dataRow != link_->ActiveRecord()) return;
    // The current row: a triangle, or the state of its edit.
    TDataSetState s = link_->DataSet()->State();
    int cx = rect.Left + rect.Width() / 2, cy = rect.Top + rect.Height() / 2;
    c->Brush()->SetColor(clBlack);
    c->Pen()->SetColor(clBlack);
    if (s == dsInsert)
      c->TextOut(rect.Left + 1, rect.Top + 2, "*");
    else if (s == dsEdit)
      c->FillRect(TRect(cx - 1, cy - 5, cx + 1, cy + 5));
    else
      c->Polygon({TPoint(cx - 2, cy - 4), TPoint(cx + 2, cy), TPoint(cx - 2, cy + 4)});
    return;
  }
  TColumn* column = ColumnOf(ACol);
  // The blank row of an empty dataset is left undrawn here.
  if (!column || !link_->Active() || dataRow >= link_->RecordCount()) return;
  // The fields read the drawn row, then the current one again.
  int active = link_->ActiveRecord();
  // Field reads go through the link's active record, so it is pointed at the drawn row for both
  // the default drawing and the handler. It must be put back on an exception too, or the grid
  // would take the drawn row for the current one.
  link_->SetActiveRecord(dataRow);
  try {
    if (DefaultDrawing()) DefaultDrawColumnCell(rect, ACol - indicator, column, state);
    if (OnDrawColumnCell) OnDrawColumnCell(this, rect, ACol - indicator, column, state);
  } catch (...) {
    link_->SetActiveRecord(active);
    throw;
  }
  link_->SetActiveRecord(active);
}

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& rect, int, TColumn* column, TGridDrawState) {
  if (!column || !column->Field()) return;
  AnsiString text = column->Field()->DisplayText();
  TCanvas* c = Canvas();
  int x = rect.Left + 2;
  // The 3 pixels keep the text clear of the right edge: a right side of 100 and a 30-pixel text
  // start at 67.
  if (column->Alignment() == taRightJustify) x = rect.Right - 3 - c->TextWidth(text);
  if (column->Alignment() == taCenter) x = rect.Left + (rect.Width() - c->TextWidth(text)) / 2;
  c->TextRect(rect, x, rect.Top + 2, text);
}

// ---- moving between rows ----

bool TCustomDBGrid::SelectCell(int ACol, int ARow) {
  // True lets the base grid move the focus itself. That is right within a row, with no open
  // dataset, and when the grid is already following the dataset.
  if (syncing_ || !link_->Active() || ARow == Row()) return true;
  // Another row: the typed text goes into the field first, then the dataset
  // moves (posting it); the grid follows the dataset.
  HideEditor();
  // Each data row of the grid is one record, so the row difference is the distance to move: from
  // row 2 to row 5 moves by 3.
  link_->DataSet()->MoveBy(ARow - Row());
  SyncRow();
  // The column is a second step, because the dataset move settles just the row. SelectCell is
  // entered again with ARow equal to Row() and returns true.
  if (ACol != Col()) FocusCell(ACol, Row(), /*moveAnchor=*/true);
  // The focus has already been placed. The base must not go on to ARow, since the window may have
  // scrolled and put the record on another row.
  return false;
}

bool TCustomDBGrid::VerticalScrollRange(int& min, int& max, int& page, int& position) const {
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  if (!ds) return false;
  min = 0;
  max = std::max(0, ds->RecordCount() - 1);
  page = std::max(1, link_->BufferCount());
  // The thumb stands for the window's first record, not the cursor, which matches what
  // VerticalScrolled receives.
  position = link_->FirstRecord();
  return true;
}

void TCustomDBGrid::VerticalScrolled(int position) {
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  // An empty dataset has no row to scroll to.
  if (!ds || ds->IsEmpty()) return;
  HideEditor();
  // The window's first row moves to position; the cursor keeps its place
  // in the window.
  int target = position + link_->ActiveRecord();
  // The cursor must reach the window's edge to pull the window along. With first record 10, 5 rows
  // and the cursor at 12, position 12 gives a target of 16, the last row of a window 12 to 16;
  // position 8 gives a target of 8, the first row of its window.
  if (position > link_->FirstRecord()) target = std::max(target, position + link_->BufferCount() - 1);
  if (position < link_->FirstRecord()) target = std::min(target, position);
  // The clamp keeps the target inside the dataset, and MoveBy takes a distance, so the current
  // index is subtracted.
  ds->MoveBy(std::clamp(target, 0, ds->RecordCount() - 1) - ds->CurrentIndex());
}

void TCustomDBGrid::KeyDown(Word& key, TShiftState shift) {
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  bool ctrl = shift.Contains(ssCtrl);
  bool rowKey = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT ||
                (ctrl && (key == VK_HOME || key == VK_END || key == VK_DELETE)) ||
                (key == VK_INSERT && shift.Empty()) || key == VK_ESCAPE;
  // Keys that don't change the row, and all keys without an open dataset, keep the base grid's
  // behaviour.
  if (!ds || !rowKey) {
    TCustomGrid::KeyDown(key, shift);
    return;
  }
  // Goes past TCustomGrid, which would move the cell rather than the dataset. A key set to zero
  // there has been used up and ends the handling.
  TCustomControl::KeyDown(key, shift);
  if (!key) return;
  bool canEdit = db_options_.Contains(dgEditing) && !read_only_ && ds->CanModify();
  switch (key) {
    case VK_UP:
      HideEditor();
      // An appended row left untouched goes away again.
      if (ds->State() == dsInsert && !ds->Modified() && ds->Eof())
        ds->Cancel();
      else
        ds->Prior();
      break;
    case VK_DOWN:
      HideEditor();
      // Down on an untouched new row does nothing, so pressing it repeatedly does not pile up
      // empty rows.
      if (ds->State() == dsInsert && !ds->Modified()) break;
      ds->Next();
      // Next on the last record sets Eof, so Down there starts a new row if the grid may edit.
      if (ds->Eof() && canEdit) ds->Append();
      break;
    case VK_PRIOR:
    case VK_NEXT:
      HideEditor();
      ds->MoveBy(key == VK_PRIOR ? -VisibleDataRows() : VisibleDataRows());
      break;
    case VK_HOME:
      HideEditor();
      ds->First();
      break;
    case VK_END:
      HideEditor();
      ds->Last();
      break;
    case VK_INSERT:
      if (canEdit) ds->Insert();
      break;
    case VK_DELETE:
      // Confirmation comes before the editor closes, so refusing it leaves both the row and the
      // open editor as they were.
      if (!canEdit || ds->IsEmpty()) break;
      if (db_options_.Contains(dgConfirmDelete) &&
          MessageDlg(PlatformText("Eliminare il record?"), mtConfirmation, TMsgDlgButtons{mbOK, mbCancel},
                     0) != mrOk)
        break;
      HideEditor();
      ds->Delete();
      break;
    case VK_ESCAPE:
      // Closing the editor first moves its text into the field, where Cancel discards it with the
      // row's other changes.
      HideEditor();
      ds->Cancel();
      break;
    default: break;
  }
  // Cleared even when a case above did nothing, so that a row key has no second effect elsewhere.
  key = 0;
}

void TCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGridCoord cell = MouseCoord(x, y);
  // The indicator of a row makes that row current.
  if (button == mbLeft && link_->Active() && cell.X >= 0 && cell.X < IndicatorOffset() &&
      cell.Y >= TitleOffset()) {
    // Skips the base grid's mouse handling. FocusCell then goes through SelectCell, which moves
    // the dataset, and the column stays as it is.
    TCustomControl::MouseDown(button, shift, x, y);
    if (!Focused() && CanFocus()) SetFocus();
    FocusCell(Col(), cell.Y, /*moveAnchor=*/true);
    return;
  }
  TCustomGrid::MouseDown(button, shift, x, y);
}

bool TCustomDBGrid::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  if (!ds) return TCustomGrid::DoMouseWheel(shift, wheelDelta, mousePos);
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  HideEditor();
  // A wheel notch is 120 and turning towards the user is negative, so -240 moves two records
  // forward.
  ds->MoveBy(-wheelDelta / 120);
  return true;
}

void TCustomDBGrid::DoExit() {
  TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
  // Focus that goes to the grid's own editor stays in the grid.
  TFormSite* site = FormSite();
  bool toEditor = site && InplaceEditor() && site->ActiveControl() == InplaceEditor();
  // Drops a new row the user left without entering anything. Text still in the open editor counts
  // as an entry, although the dataset does not know of it yet.
  if (ds && !toEditor && db_options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
      !(InplaceEditor() && InplaceEditor()->Modified()))
    ds->Cancel();
  TCustomGrid::DoExit();
}

void TCustomDBGrid::PostEditor() {
  // The editor's text reaches the field only when the editor closes: a
  // dataset still browsing would post nothing and lose it.
  HideEditor();
  // Posts a changed record and returns the dataset to browsing.
  if (TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr) ds->CheckBrowseMode();
}

void TCustomDBGrid::Resize() {
  TCustomGrid::Resize();
  // The height decides how many records the window holds, so the link's buffer has to follow it.
  UpdateRows();
}

// ---- editing ----

AnsiString TCustomDBGrid::GetEditText(int ACol, int) {
  TColumn* column = ColumnOf(ACol);
  // The plain text, not the formatted one that the cells draw, since SetEditText hands it back to
  // the field.
  return column && column->Field() ? column->Field()->Text() : AnsiString();
}

void TCustomDBGrid::SetEditText(int ACol, int, const AnsiString& value) {
  TColumn* column = ColumnOf(ACol);
  // The row is not needed: the editor sits on the current record. If the dataset does not enter
  // edit state, the field is left alone.
  if (!column || !column->Field() || !link_->Edit()) return;
  column->Field()->SetText(value);
}

int TCustomDBGrid::GetEditLimit() {
  TField* f = SelectedField();
  return f && f->DataType() == ftString ? f->Size() : 0;
}

bool TCustomDBGrid::CanEditShow() {
  if (!TCustomGrid::CanEditShow() || !link_->Active() || read_only_) return false;
  TColumn* column = ColumnOf(Col());
  // While the dataset is browsing, the editor opens only if the data source starts edits by
  // itself; otherwise the program must begin the edit first.
  return column && !column->ReadOnly() && column->Field() && column->Field()->CanModify() &&
         (link_->Editing() || link_->DataSource()->AutoEdit());
}

TEditStyle TCustomDBGrid::GetEditStyle(int ACol, int) {
  TColumn* column = ColumnOf(ACol);
  if (!column) return esSimple;
  // Must agree with PickListItems, which fills the list from the same two sources, with the
  // column's own pick list first.
  if (column->PickList()->Count() > 0 || (column->Field() && column->Field()->Lookup())) return esPickList;
  return esSimple;
}

TInplaceEdit* TCustomDBGrid::CreateEditor() {
  auto* editor = new TInplaceEditList(this);
  // The items are fetched through this handler on request, not stored here, so they reflect the
  // lookup dataset as it is then.
  editor->OnGetPickListItems = [this](int ACol, int, TStrings* items) { PickListItems(ACol, items); };
  return editor;
}

void TCustomDBGrid::PickListItems(int ACol, TStrings* items) {
  TColumn* column = ColumnOf(ACol);
  if (!column) return;
  if (column->PickList()->Count() > 0) {
    items->Assign(*column->PickList());
    return;
  }
  TField* field = column->Field();
  TDataSet* list = field && field->Lookup() ? field->LookupDataSet() : nullptr;
  if (!list || !list->Active()) return;
  // Every value the lookup can show, read without moving its cursor.
  TField* result = list->FindField(field->LookupResultField());
  if (!result) return;
  items->BeginUpdate();
  TReadIndexGuard back(*list);
  try {
    for (int i = 0; i < list->RecordCount(); ++i) {
      list->SetReadIndex(i);
      items->Add(result->DisplayText());
    }
  } catch (...) {
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
}

void TCustomDBGrid::ColWidthsChanged() {
  // Widths set by LayoutChanged itself are not the user's.
  if (laying_out_) return;
  for (int i = 0; i < columns_.Count(); ++i) {
    int w = ColWidths(IndicatorOffset() + i);
    // Stores just a width that differs from the column's own. Storing equal ones too would turn
    // measured default widths into fixed ones that no longer follow title, font or field.
    if (w != columns_.Items(i)->Width()) columns_.Items(i)->width_ = w;
  }
}

void TCustomDBGrid::ColumnMoved(int from, int to) {
  int a = from - IndicatorOffset(), b = to - IndicatorOffset();
  // A move that involves the indicator or the blank column changes no column order.
  if (a < 0 || b < 0 || a >= columns_.Count() || b >= columns_.Count()) return;
  // A moved column is the program's order from now on.
  columns_.default_ = false;
  std::unique_ptr<TColumn> moved = std::move(columns_.columns_[a]);
  columns_.columns_.erase(columns_.columns_.begin() + a);
  // The target index counts after the removal: moving A, the first of A, B, C, to index 2 leaves
  // B, C and then gives B, C, A.
  columns_.columns_.insert(columns_.columns_.begin() + b, std::move(moved));
  Invalidate();
}

}  // namespace vcl
