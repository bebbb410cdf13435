#include "QarnOrvante/archive/row_set.h"

#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_reference.h"

namespace orvante {

clsRowSet::clsRowSet(clsArchivio* archive) : archive_(archive), info_(this) { id_ = NextId(); }

clsRowSet::~clsRowSet() { Clear(); }

void clsRowSet::Clear() {
  rows_.Clear(true, false);
  parent_ = nullptr;
  columnMap_.Clear();
  info_ = clsTableInfo(nullptr);
  cursor_ = kBeforeFirst;
}

char clsRowSet::GetFieldType(int column) const {
  if (column < 0 || column >= info_.FieldTypes.Length()) return 'T';
  return info_.FieldTypes[column];
}

char clsRowSet::GetFieldType(const clsString& name) const {
  if (name.Compare("DummyROWID") == 0) return 'L';
  // By name as by column: an absent name is column -1, which reads as 'T'.
  return GetFieldType(GetFieldIndex(name));
}

int clsRowSet::GetSourceColumn(int column) const {
  if (columnMap_.Count() == 0) return column;
  if (column < 0 || column >= columnMap_.Count()) return -1;
  return columnMap_.GetValue(column);
}

int clsRowSet::GetColWidth(int column) const {
  const int source = GetSourceColumn(column);
  if (source < 0) return clsTableInfo::kDefaultWidth;
  if (parent_) return parent_->GetColWidth(source);
  return info_.GetColWidth(source);
}

int clsRowSet::SetColWidth(int column, int width) {
  const int source = GetSourceColumn(column);
  if (source < 0) return 0;
  if (parent_) return parent_->SetColWidth(source, width);
  // The table sets its width through a row, as every row answers for its
  // description's widths.
  clsRow* first = nullptr;
  for (int i = 0; i < rows_.Count() && !first; ++i) first = rows_.GetItem(i);
  return first ? first->SetColWidth(source, width) : 0;
}

int clsRowSet::GetTableInfo(clsTableInfo& out) const {
  out = info_;
  return 1;
}

int clsRowSet::SetTableInfo(const clsTableInfo& info) {
  if (info.GetColCount() != info.FieldTypes.Length()) return 0;
  info_.Fields = info.Fields;
  info_.TableName = info.TableName;
  info_.FolderId = info.FolderId;
  info_.OrderBy = info.OrderBy;
  info_.FieldTypes = info.FieldTypes;
  info_.LinkFields = info.LinkFields;
  info_.Formulas = info.Formulas;
  info_.FastGet = info.FastGet;
  info_.PrimaryKey = info.PrimaryKey;
  info_.Filter = info.Filter;
  info_.Filtered = info.Filtered;
  info_.AutoIncValue = info.AutoIncValue;
  info_.AutoIncIndex = info.AutoIncIndex;
  info_.DisplayWidths = info.DisplayWidths;
  info_.Transient = info.Transient;
  info_.ExternalDB = info.ExternalDB;
  info_.OriginalQuery = info.OriginalQuery;
  return 1;
}

void clsRowSet::SetParent(clsRowSet* parent, const clsCInts& columnMap) {
  parent_ = parent;
  columnMap_ = columnMap;
}

clsRowSet* clsRowSet::GetRoot() {
  clsRowSet* set = this;
  // A chain of derivations is short; the bound only guards against a cycle.
  for (int hops = 0; set->parent_ && hops < 1000; ++hops) set = set->parent_;
  return set;
}

// ----- Cursor -----

int clsRowSet::First() {
  cursor_ = 0;
  if (!rows_.GetItem(0)) return Next();
  return cursor_;
}

int clsRowSet::Next() {
  if (cursor_ == kBeforeFirst) return First();
  if (cursor_ == kPastLast) return cursor_;
  int i = cursor_ + 1;
  while (i < rows_.Count() && !rows_.GetItem(i)) ++i;
  cursor_ = i < rows_.Count() ? i : kPastLast;
  return cursor_;
}

int clsRowSet::Last() {
  cursor_ = rows_.Count() - 1;
  if (cursor_ < 0 || !rows_.GetItem(cursor_)) return Previous();
  return cursor_;
}

int clsRowSet::Previous() {
  if (cursor_ == kPastLast) return Last();
  int i = cursor_ - 1;
  while (i >= 0 && !rows_.GetItem(i)) --i;
  cursor_ = i >= 0 ? i : kBeforeFirst;
  return cursor_;
}

int clsRowSet::SetCurrentRow(int row) {
  if (row == kBeforeFirst || row == kPastLast) {
    cursor_ = row;
  } else if (row == kCurrentRow) {
    if (!GetRow(cursor_)) cursor_ = kBeforeFirst;
  } else if (GetRow(row)) {
    cursor_ = row;
  } else {
    cursor_ = row < 0 ? kBeforeFirst : kPastLast;
  }
  return cursor_;
}

clsRow* clsRowSet::GetRow(int row) const { return rows_.GetItem(ResolveRow(row)); }

// ----- Typed access -----

clsString clsRowSet::GetTextField(int column, int row, int element) const {
  const clsRow* r = GetRow(row);
  if (!r || column < 0 || column >= GetColCount()) return clsString();
  const clsField* f = r->GetField(column);
  if (!f) return clsString();
  if (element >= 0) return f->AsString(element);
  // The whole value: an array field in its text form.
  if (IsArray(column)) return f->ToText(archive_ ? archive_->GetArraySeparator() : clsString("\n"));
  return f->AsString(0);
}

clsString clsRowSet::GetTextField(const clsString& name, int row, int element) const {
  return GetTextField(GetFieldIndex(name), row, element);
}

int clsRowSet::GetIntField(int column, int row, int element) const {
  const clsRow* r = GetRow(row);
  if (!r || column < 0 || column >= GetColCount()) return 0;
  // A negative element is the column's array index, 0 while the set keeps
  // no array-index list.
  return r->AsInt(column, element < 0 ? 0 : element);
}

int clsRowSet::GetIntField(const clsString& name, int row, int element) const {
  return GetIntField(GetFieldIndex(name), row, element);
}

// ----- Rows -----

clsRowData* clsRowSet::NewRow() {
  clsRowSet* root = GetRoot();
  auto row = std::make_unique<clsRowData>(root, true);
  const int autoInc = root->info_.AutoIncIndex;
  if (autoInc >= 0 && root->GetFieldType(autoInc) == 'L') row->SetField(autoInc, root->NewAutoIncValue(), 0);
  clsRowData* made = row.get();
  const int index = root->rows_.Add(made);
  if (index < 0) return nullptr;
  row.release();
  root->cursor_ = index;
  return made;
}

int clsRowSet::NewDataRow(bool transient) {
  clsRowData* row = NewRow();
  int index = -1;
  // A table (no parent) is its own root: NewRow appended the row here.
  if (row) index = parent_ ? AddReference(row) : rows_.Count() - 1;
  if (clsRow* made = rows_.GetItem(index)) {
    if (transient)
      made->SetTemporary();
    else
      made->ClearTemporary();
  }
  cursor_ = index;
  return index;
}

int clsRowSet::AddReference(clsRowData* row) {
  if (!row) return -1;
  return AppendRow(new clsRowReference(this, row));
}

int clsRowSet::AppendRow(clsRow* row) {
  if (!row) return -1;
  const int index = rows_.Add(row);
  if (index < 0) delete row;
  return index;
}

int clsRowSet::RemoveRow(int row) {
  const int index = ResolveRow(row);
  if (!rows_.GetItem(index)) return 0;
  rows_.Delete(index, false);
  return 1;
}

// ----- Ids -----

int clsRowSet::NextId() { return archive_ ? static_cast<int>(archive_->NextId()) : 0; }

bool clsRowSet::RaiseNextId(unsigned id) { return archive_ && archive_->RaiseNextId(id); }

int clsRowSet::GetRowIdObj(int row) const {
  const clsRow* r = GetRow(row);
  return r ? r->GetRowId() : 0;
}

int clsRowSet::FindRowByIdObj(int id) const {
  for (int i = 0; i < rows_.Count(); ++i)
    if (const clsRow* r = rows_.GetItem(i); r && r->GetRowId() == id) return i;
  return -1;
}

int clsRowSet::GetAutoIncIndex() { return GetRoot()->info_.AutoIncIndex; }

}  // namespace orvante
