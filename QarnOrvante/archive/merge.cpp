// Merging another file of the same archive into the open one.
#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// Copies the rows of from into table, row by row: the row of the same object
// id, or a new one, takes the other row's values field by field, matched by
// name, so a table whose columns were reordered or extended here still gets
// every value into its own field. Fields of this table the other lacks keep
// their values; a deleted row makes the target deleted and keeps its values.
void MergeRows(clsRowSet& table, const clsRowSet& from) {
  qarnbase::clsCInts columns;
  for (int c = 0; c < from.GetColCount(); ++c) columns.AddCopy(table.GetFieldIndex(from.GetFieldName(c)));
  for (int r = 0; r < from.GetRowCount(); ++r) {
    const clsRow* source = from.GetRow(r);
    if (!source) continue;
    int index = table.FindRowByIdObj(source->GetRowId());
    clsRowData* target = index >= 0 ? table.GetRow(index)->GetRowData() : table.NewRow();
    if (!target) return;
    target->SetModified();
    if (source->IsDeleted()) {
      target->SetDeleted();
      continue;
    }
    for (int c = 0; c < columns.Count(); ++c) {
      const int column = columns.GetValue(c);
      if (column < 0) continue;
      clsFieldView view;
      const clsField* field = source->ViewField(c, view);
      // Same kind: the value itself; another kind: through its text form,
      // as every conversion between kinds goes.
      if (!field || table.GetFieldType(column) == from.GetFieldType(c))
        target->CopyFieldFrom(column, field);
      else
        target->SetField(column, field->AsString(0), 0);
    }
  }
}

}  // namespace

int clsArchivio::MergeArchive(const clsString& file, const clsString& tableNames) {
  auto other = std::make_unique<clsArchivio>();
  clsLoadArchive options;
  options.Key = key_;
  options.ReadOnly = true;
  const int loaded = other->LoadArchive(file, &options);
  if (loaded == 0) return 0;
  clsUser* base = other->GetBaseUser();
  if (loaded == 7 || !base) return 1;
  const clsNamedRowSets& tables = base->GetRowSets();
  if (tables.Count() == 0 && other->GetDeletedObjects().Count() == 0) return 1;
  if (other->GetArchiveId() != archiveId_) {
    Log(clsString("MergeArchive: ") + file + " belongs to another archive");
    return 0;
  }
  qarnbase::clsCStrings names;
  if (!tableNames.IsEmpty()) names.SetText(tableNames, ',');
  for (int t = 0; t < tables.Count(); ++t) {
    const clsRowSet* from = tables.GetItem(t);
    if (!from || from->IsCorrupted()) continue;
    const clsString name = from->GetName();
    if (names.Count() > 0) {
      bool listed = false;
      for (int i = 0; i < names.Count() && !listed; ++i) listed = names.GetValue(i).Compare(name) == 0;
      if (!listed) continue;
    }
    clsRowSet* table = FindRowSet(name);
    if (!table) {
      clsTableInfo description;
      from->GetTableInfo(description);
      CreateTable(description);
      table = FindRowSet(name);
    }
    if (!table) continue;
    MergeRows(*table, *from);
    SetModified();
  }
  qarnbase::clsTArray<unsigned>& deleted = other->deletedObjects_;
  for (int i = 0; i < deleted.Count(); ++i) {
    const unsigned id = *deleted.Get(i);
    const clsNamedRowSets& mine = base_->GetRowSets();
    for (int t = 0; t < mine.Count(); ++t) {
      clsRowSet* table = mine.GetItem(t);
      if (table && static_cast<unsigned>(table->GetTableId()) == id) {
        RemoveStoredTable(table);
        break;
      }
    }
  }
  return 1;
}

}  // namespace orvante
