// Operations on whole tables by name (rename, remove into the trash,
// duplicate, list), the folder tree of ZSYSFOLDERS, and records added or
// copied by key value.
#include <unordered_set>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/user.h"

namespace orvante {

namespace {

// The trash folder of ZSYSFOLDERS.
constexpr int kTrashFolder = 6;

clsString Decimal(int value) {
  clsString text;
  text.SetInt(value, 10, 0, /*letters=*/false);
  return text;
}

// True when every comma-separated entry of list names a field of table
// (blanks around an entry ignored). With directions an entry may carry a
// word after a blank, as ORDER BY keys do. An empty list passes.
bool NamesFields(const clsRowSet& table, const clsString& list, bool directions) {
  for (int pos = list.IsEmpty() ? -1 : 0; pos >= 0;) {
    clsString entry = list.GetToken(',', pos);
    entry.Trim();
    if (directions) entry = entry.BeforeFirst(' ');
    if (!table.HasField(entry) && entry.Lower().Compare("dummyrowid") != 0) return false;
  }
  return true;
}

// "select * from <table> where <keyField>=<keyValue>": -1 unless both are
// names of the archive, so neither can change what the statement selects.
int SelectByKey(clsArchivio& archive, const clsString& table, const clsString& keyField, int keyValue,
                const clsString& order) {
  const clsRowSet* rs = archive.FindRowSet(table);
  if (!rs || !rs->HasField(keyField) || !NamesFields(*rs, order, /*directions=*/true)) return -1;
  clsString sql("select * from ");
  sql.Append(table).Append(" where ").Append(keyField).Append("=").Append(Decimal(keyValue));
  if (!order.IsEmpty()) sql.Append(" order by ").Append(order);
  return archive.SqlQuery(sql, 0, clsString());
}

}  // namespace

// ----- Tables -----

bool clsArchivio::RenameTable(const clsString& oldName, const clsString& newName) {
  SetModified();
  // A table without a name could no longer be found, listed or saved.
  if (newName.IsEmpty() || FindRowSet(newName)) return false;
  clsNamedRowSets* registry = nullptr;
  clsRowSet* rs = FindRowSet(oldName, &registry, /*currentOnly=*/false);
  if (!rs || !registry) return false;
  rs->SetName(newName);
  bool replaced = false;
  for (int i = 0; i < registry->Count(); ++i) {
    if (!registry->GetItem(i) || registry->GetKeyText(i).Compare(oldName) != 0) continue;
    registry->SetKey(i, qarnbase::clsVariantString(newName));
    replaced = true;
  }
  return replaced;
}

int clsArchivio::RemoveTable(const clsString& name, bool currentSessionOnly) {
  SetModified();
  if (clsRowSet* rs = FindRowSet(name, /*found=*/nullptr, currentSessionOnly)) RemoveStoredTable(rs);
  return 1;
}

void clsArchivio::RemoveStoredTable(clsRowSet* rs) {
  SetModified();
  const clsTableInfo& info = rs->GetTableInfo();
  if (!info.Transient) AddDeletedObject(static_cast<unsigned>(rs->GetTableId()));
  if (info.FolderId != kTrashFolder && useTrash_) {
    rs->GetTableInfo().FolderId = kTrashFolder;
    const clsString name = rs->GetName();
    clsString trashed = name;
    trashed.Append("_DELETED_").Append(Decimal(NextId()));
    RenameTable(name, trashed);
    return;
  }
  // Results that show the table's rows go with it; then every registry
  // forgets it before it is freed.
  CloseDependentResults(rs);
  const int index = rowSets_.IndexOfItem(rs);
  if (index >= 0)
    DropRowSet(index);
  else
    Unregister(rs);
}

int clsArchivio::DuplicateTable(const clsString& source, const clsString& newName, bool structure) {
  if (source.IsEmpty() || newName.IsEmpty() || !structure) return 0;
  clsTableInfo info;
  if (const clsRowSet* rs = FindRowSet(source)) rs->GetTableInfo(info);
  info.TableName = newName;
  info.AutoIncValue = 0;
  info.RowCount = 0;
  CreateTable(info);
  return 1;
}

bool clsArchivio::AddRecord(const clsString& table, const clsString& fields, const clsString& values) {
  SetModified();
  const clsRowSet* rs = FindRowSet(table);
  if (!rs || !NamesFields(*rs, fields, /*directions=*/false)) return false;
  clsString sql("insert into ");
  sql.Append(table).Append("(").Append(fields).Append(") values(").Append(values).Append(")");
  return SqlExecute(sql, 0);
}

int clsArchivio::AddRow(const clsString& table, const char* record, int length) {
  clsRowSet* rs = FindRowSet(table);
  if (!rs) return 0;
  SetModified();
  return rs->AddRow(record, length) ? 1 : 0;
}

int clsArchivio::AddRecords(const clsString& table, const clsString& fields, const clsCStrings& values) {
  SetModified();
  clsRowSet* rs = FindRowSet(table);
  if (!rs) return 0;
  clsCStrings names(fields, ',');
  std::vector<char> types;
  for (int i = 0; i < names.Count(); ++i) {
    clsString name = names.GetValue(i);
    char type = rs->GetFieldType(name.Trim());
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    types.push_back(type);
  }
  if (types.empty()) return 0;
  // The inserts run in a statement set of their own, as a statement would.
  clsRowSet statement(this);
  int result = 0;
  clsString row;
  size_t p = 0;
  for (int i = 0; i < values.Count(); ++i) {
    clsString value = values.GetValue(i);
    // Decimal commas become points; every value then goes in as a quoted
    // literal, so no value can end the list or reach another field.
    if (types[p] != 'T') value = value.ReplaceChar(',', '.');
    row.Append(SqlQuote(value));
    if (++p < types.size()) {
      row.Append(",");
      continue;
    }
    p = 0;
    result = statement.Insert(table, fields, row);
    row = clsString();
  }
  return result;
}

clsString clsArchivio::GetLinkedFields(const clsString& table) {
  const clsRowSet* rs = FindRowSet(table);
  return rs ? rs->GetLinkedFields() : clsString();
}

int clsArchivio::SetLinkedFields(const clsString& table, const clsString& text) {
  clsRowSet* rs = FindRowSet(table);
  if (!rs) return 0;
  SetModified();
  rs->SetLinkedFields(text);
  return 1;
}

int clsArchivio::SetOrderBy(const clsString& table, const clsString& ordering) {
  clsRowSet* rs = FindRowSet(table);
  if (!rs) return 0;
  SetModified();
  rs->SetOrderBy(ordering);
  return 1;
}

int clsArchivio::ListTables(clsStrings& names, int folder, bool skipCorrupted, bool includeSubfolders) {
  for (clsUser* user : {current_, base_ != current_ ? base_ : nullptr}) {
    if (!user) continue;
    const clsNamedRowSets& registry = user->GetRowSets();
    for (int i = 0; i < registry.Count(); ++i) {
      const clsRowSet* rs = registry.GetItem(i);
      const clsString name = registry.GetKeyText(i);
      if (!rs || name.IsEmpty() || (skipCorrupted && rs->IsCorrupted()) || !CanSee(*rs, /*asker=*/nullptr))
        continue;
      const int in = rs->GetFolderId();
      if (folder != -1 && in != folder && !(includeSubfolders && IsFolderInside(folder, in))) continue;
      names.AddValue(name, name);
    }
  }
  return names.Count();
}

int clsArchivio::SearchTablesByValues(const clsString& fieldName, const clsStrings& values, clsStrings& names,
                                      clsCInts& hits, qarnbase::tagStringCompare mode) {
  if (!base_) return names.Count();
  const clsNamedRowSets& registry = base_->GetRowSets();
  for (int i = 0; i < registry.Count(); ++i) {
    clsRowSet* rs = registry.GetItem(i);
    clsCInts found;
    if (!rs || !CanSee(*rs, /*asker=*/nullptr) || !rs->SearchByValues(fieldName, values, found, mode) ||
        found.Count() == 0)
      continue;
    names.Add(registry.GetKeyText(i));
    hits.AddCopy(found.Count());
    for (int j = 0; j < found.Count(); ++j) hits.AddCopy(found.GetValue(j));
  }
  return names.Count();
}

// ----- Folders -----

int clsArchivio::GetFolderId(const clsString& name) {
  return QueryInt(clsString("select Code from ZSYSFOLDERS where Name=").Append(SqlQuote(name)), 0,
                  /*store=*/false);
}

bool clsArchivio::IsFolderInside(int folder, int inner) {
  if (inner == folder) return true;
  // Parent links read from a file may form a cycle: a code met twice ends
  // the walk.
  std::unordered_set<int> seen;
  while (inner != 0 && seen.insert(inner).second) {
    if (inner == folder) return true;
    inner = QueryInt(clsString("select Parent from ZSYSFOLDERS where Code=").Append(Decimal(inner)), 0,
                     /*store=*/false);
  }
  return false;
}

bool clsArchivio::FoldersContains(const clsString& folders, const clsString& table) {
  const clsRowSet* rs = FindRowSet(table);
  if (!rs || folders.IsEmpty()) return false;
  // GetFolderId gives 0 for a name that no folder has, so the first name
  // always decides.
  const int folder = GetFolderId(folders.BeforeFirst(','));
  const int in = rs->GetFolderId();
  return in == folder || IsFolderInside(folder, in);
}

// ----- Records by key -----

int clsArchivio::DuplicateRecords(const clsString& table, const clsString& keyField, int keyValue,
                                  int newKeyValue, const clsString& idField, clsCInts& ids,
                                  const clsString& extraField, int extraValue, bool transient) {
  ids.Clear();
  const int q = SelectByKey(*this, table, keyField, keyValue, clsString());
  clsRowSet* rs = GetQuery(q);
  if (!rs) return 0;
  // The copies are appended after the rows selected: none is copied again.
  const int n = rs->GetRowCount();
  for (int i = 0; i < n; ++i) {
    const int copy = SqlDuplicateRow(q, i, transient);
    if (copy < 0) continue;
    ids.AddCopy(rs->GetIntField(idField, copy));
    if (newKeyValue != keyValue) rs->SetIntField(keyField, newKeyValue, copy);
    if (extraValue != 0 && !extraField.IsEmpty()) rs->SetIntField(extraField, extraValue, copy);
  }
  if (n > 0) SetModified();
  SqlClose(q);
  return ids.Count();
}

int clsArchivio::DuplicateRecord(const clsString& table, const clsString& keyField, int keyValue,
                                 const clsString& extraField, int extraValue, bool transient) {
  clsCInts ids;
  DuplicateRecords(table, keyField, keyValue, keyValue, keyField, ids, extraField, extraValue, transient);
  return ids.Count() > 0 ? ids.GetValue(0) : -1;
}

int clsArchivio::ListRecords(const clsString& table, const clsString& keyField, int keyValue,
                             const clsString& idField, clsCInts& ids, const clsString& order) {
  ids.Clear();
  const int q = SelectByKey(*this, table, keyField, keyValue, order);
  for (int row = SqlGetCurrentRow(q); row >= 0 && !SqlEof(q); row = SqlNext(q))
    ids.AddCopy(SqlGetIntFieldByName(q, idField, 0));
  SqlClose(q);
  return ids.Count();
}

}  // namespace orvante
