// Table structure at the archive's level: creating tables from definition
// texts, reading and replacing descriptions, moving tables between folders,
// private per-session copies, writing one value into selected rows, and the
// row-set field operations by table name or query index.
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/field_text.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// Folder 2, "User": the tables CreateTables makes and the lesson table.
constexpr int kUserFolder = 2;
// The width of a field whose entry in a width list is empty.
constexpr int kEmptyWidth = 50;

// "select <field> from <table> where <condition>": the rows whose field
// SetIntFields and SetTextFields write; -1 when table or field is not a name
// of the archive, so neither can change what the statement does.
int SelectField(clsArchivio& archive, const clsString& table, const clsString& field,
                const clsString& condition) {
  const clsRowSet* rs = archive.FindRowSet(table);
  if (!rs || !rs->HasField(field)) return -1;
  clsString sql("select ");
  sql.Append(field).Append(" from ").Append(table).Append(" where ").Append(condition);
  return archive.SqlQuery(sql, 0, clsString());
}

// An optional sign, digits and at most one decimal point: the only key
// values that go into a condition unquoted.
bool IsPlainNumber(const clsString& text) {
  int i = text.Length() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; i < text.Length(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// The widths of a CreateTables group: one per field (80 for a field the
// text has no entry for), 50 for an empty entry, else its leading number.
clsCInts WidthsFromText(const clsString& text, int fields) {
  clsCInts widths;
  if (text.IsEmpty()) return widths;
  clsCStrings pieces(text, ',');
  for (int i = 0; i < fields; ++i) {
    if (i >= pieces.Count()) {
      widths.AddCopy(clsTableInfo::kDefaultWidth);
      continue;
    }
    const clsString piece = pieces.GetValue(i);
    widths.AddCopy(piece.IsEmpty() ? kEmptyWidth : static_cast<int>(std::strtol(piece.c_str(), nullptr, 10)));
  }
  return widths;
}

}  // namespace

clsTableInfo FramesTableInfo() {
  return clsTableInfo(
      /*owner=*/nullptr, "Frames",
      "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,TxtStart,TxtTicks",
      "LLTTTLLLLLLLLLL", "idFrame", "Timer,idFrame", clsString(), 0, /*widths=*/nullptr, kUserFolder, 0, 1);
}

// ----- Results that show a table's rows -----

void clsArchivio::CloseDependentResults(const clsRowSet* table,
                                        const std::unordered_set<const clsRow*>* rows) {
  // Collect first, close afterwards: a result derived from another result
  // walks its chain of parents through it, so none may be freed mid-walk.
  std::vector<int> dependents;
  for (int i = 0; i < rowSets_.Count(); ++i) {
    clsRowSet* rs = rowSets_.GetItem(i);
    if (!rs || rs == table || rs->GetRoot() != table) continue;
    bool refers = rows == nullptr;
    for (int r = 0; !refers && r < rs->GetRowCount(); ++r)
      if (clsRow* row = rs->GetRow(r)) refers = rows->count(row->GetRowData()) > 0;
    if (refers) dependents.push_back(i);
  }
  for (int index : dependents) DropRowSet(index);
}

void clsArchivio::DropRowSet(int index) {
  clsRowSet* rs = rowSets_.GetItem(index);
  if (!rs) return;
  if (GetQuery(rs->GetQueryIndex()) == rs) {
    CloseQuery(rs->GetQueryIndex(), /*session=*/nullptr);
    return;
  }
  Unregister(rs);
  rowSets_.Delete(index, /*removeSlot=*/false);
}

// ----- Creating tables and replacing descriptions -----

bool clsArchivio::CreateTables(const clsStrings& definitions) {
  for (int g = 0; g + 7 <= definitions.Count(); g += 7) {
    const clsString name = definitions.GetString(g);
    const clsString fields = definitions.GetString(g + 1);
    const clsString types = definitions.GetString(g + 2);
    const clsString link = definitions.GetString(g + 6);
    const bool autoIncrement = link.Compare("+") == 0 && link.Length() == 1;
    clsTableInfo info(/*owner=*/nullptr, name.c_str(), fields.c_str(), types.c_str(),
                      definitions.GetString(g + 3).c_str(), definitions.GetString(g + 4).c_str(), clsString(),
                      0, /*widths=*/nullptr, kUserFolder, -1, -1, 0, autoIncrement ? clsString() : link);
    // The auto-increment field is the first one: a table without fields has
    // none.
    if (autoIncrement && info.GetColCount() > 0) {
      info.AutoIncIndex = 0;
      info.AutoIncValue = 0;
    }
    info.DisplayWidths = WidthsFromText(definitions.GetString(g + 5), info.GetColCount());
    CreateTable(info);
  }
  return true;
}

int clsArchivio::SetTableInfo(const clsTableInfo& description) {
  clsRowSet* rs = FindRowSet(description.TableName);
  return rs ? rs->SetTableInfo(description) : 0;
}

int clsArchivio::GetTableInfo(const clsString& table, clsTableInfo& out) {
  const clsRowSet* rs = FindRowSet(table);
  return rs ? rs->GetTableInfo(out) : 0;
}

int clsArchivio::SqlGetTableInfo(int query, clsTableInfo& out) {
  const clsRowSet* rs = GetQuery(query);
  if (!rs) rs = FindRowSet(out.TableName);
  return rs ? rs->GetTableInfo(out) : 0;
}

int clsArchivio::SqlSetTableInfo(int query, const clsTableInfo& description) {
  clsRowSet* rs = GetQuery(query);
  if (!rs) rs = FindRowSet(description.TableName);
  if (!rs) return 0;
  SetModified();
  return rs->SetTableInfo(description);
}

int clsArchivio::SqlGetSourceTableInfo(int query, clsTableInfo& out) {
  clsRowSet* rs = GetQuery(query);
  if (!rs) rs = FindRowSet(out.TableName);
  return rs ? rs->GetSourceTableInfo(out) : 0;
}

int clsArchivio::SqlSetSourceTableInfo(int query, const clsTableInfo& description) {
  SetModified();
  clsRowSet* rs = GetQuery(query);
  if (!rs) rs = FindRowSet(description.TableName);
  if (!rs || !base_) return 0;
  clsRowSet* table = rs->GetRoot();
  const clsString oldName = table->GetName();
  const bool renamed = !oldName.IsEmpty() && oldName.Compare(description.TableName) != 0;
  clsNamedRowSets& registry = base_->GetRowSets();
  // A clash is refused before anything changes: the table must never carry
  // a name its registration does not have.
  if (renamed && base_->FindRowSet(description.TableName)) return 0;
  if (!table->SetTableInfo(description)) return 0;
  if (!renamed) return 1;
  const int at = registry.FindIndex(qarnbase::clsVariantString(oldName));
  if (at >= 0 && registry.GetItem(at) == table) {
    registry.SetKey(at, qarnbase::clsVariantString(description.TableName));
    registry.Sort();
  }
  return 1;
}

// ----- Folders -----

int clsArchivio::MoveTable(const clsString& table, const clsString& folder) {
  const int code = GetFolderId(folder);
  if (code < 0) return 0;
  clsRowSet* rs = FindRowSet(table);
  if (!rs) return 0;
  clsTableInfo info;
  rs->GetTableInfo(info);
  info.FolderId = code;
  SetModified();
  return rs->SetTableInfo(info);
}

int clsArchivio::MoveTables(const clsString& fromFolder, const clsString& toFolder) {
  const int from = GetFolderId(fromFolder);
  const int to = GetFolderId(toFolder);
  if (!base_) return 0;
  clsNamedRowSets& registry = base_->GetRowSets();
  int moved = 0;
  for (int i = 0; i < registry.Count(); ++i) {
    clsRowSet* rs = registry.GetItem(i);
    if (!rs || rs->GetTableInfo().FolderId != from) continue;
    rs->GetTableInfo().FolderId = to;
    ++moved;
  }
  if (moved) SetModified();
  return moved;
}

clsString clsArchivio::GetFolderPath(const clsString& table) {
  const clsRowSet* rs = FindRowSet(table);
  if (!rs) return clsString();
  const int q = SqlQuery("select * from ZSYSFOLDERS", 0, clsString());
  const clsRowSet* folders = GetQuery(q);
  clsString path;
  // A Parent link that leads back to a folder already met ends the walk.
  std::unordered_set<int> seen;
  for (int code = rs->GetFolderId(); folders && code > 0 && seen.insert(code).second;) {
    int row = -1;
    for (int i = 0; i < folders->GetRowCount() && row < 0; ++i)
      if (folders->GetRow(i) && folders->GetIntField("Code", i) == code) row = i;
    if (row < 0) break;
    clsString outer = folders->GetTextField("Name", row);
    if (!path.IsEmpty()) outer.Append(".").Append(path);
    path = outer;
    code = folders->GetIntField("Parent", row);
  }
  SqlClose(q);
  return path;
}

// ----- User tables -----

int clsArchivio::CreateUserTables(const clsString& tables) {
  if (!current_) return 0;
  clsCStrings names(tables, ',');
  for (int i = 0; i < names.Count(); ++i) {
    const clsString name = names.GetValue(i);
    if (current_->FindRowSet(name)) continue;
    const clsRowSet* source = FindRowSet(name);
    if (!source) continue;
    clsTableInfo info;
    source->GetTableInfo(info);
    info.Transient = 1;
    SetModified();
    auto copy = std::make_unique<clsRowSet>(this);
    copy->SetTableInfo(info);
    if (RegisterRowSet(info.TableName, copy.get(), 2) < 0) return 0;
    copy.release();
  }
  return 1;
}

bool clsArchivio::DeleteUserTables() {
  if (!current_) return false;
  // Names first: removing a table changes the registry being walked.
  clsNamedRowSets& registry = current_->GetRowSets();
  std::vector<clsString> names;
  for (int i = 0; i < registry.Count(); ++i)
    if (registry.GetItem(i)) names.push_back(registry.GetKeyText(i));
  for (const clsString& name : names) RemoveTable(name, /*currentSessionOnly=*/true);
  registry.Clear(true);
  return true;
}

// ----- Writing one value into selected rows -----

void clsArchivio::SetIntFields(const clsString& table, const clsString& field, const clsString& condition,
                               int value) {
  const int q = SelectField(*this, table, field, condition);
  for (int row = SqlFirst(q); row >= 0 && !SqlEof(q); row = SqlNext(q))
    SqlSetIntFieldByColumn(q, 0, value, 0);
  SqlClose(q);
}

void clsArchivio::SetTextFields(const clsString& table, const clsString& field, const clsString& condition,
                                const clsString& value) {
  const clsRowSet* rs = FindRowSet(table);
  if (!rs || !rs->HasField(field)) return;
  // The value as the field's type reads it; one it cannot take changes no
  // row, with the reason.
  const clsFieldText read = ReadFieldText(rs->GetTableInfo().GetFieldType(field), value, /*literal=*/true);
  if (!read.why.empty()) {
    Fail(clsString(("SetTextFields: " + read.why + " for the field " + std::string(field.c_str())).c_str()));
    return;
  }
  const int q = SelectField(*this, table, field, condition);
  for (int row = SqlFirst(q); row >= 0 && !SqlEof(q); row = SqlNext(q))
    SqlSetTextFieldByColumn(q, 0, read.text, 0);
  SqlClose(q);
}

void clsArchivio::SetTextFieldsByPrimaryKey(const clsString& table, const clsString& field,
                                            const clsCStrings& keyValues, const clsString& value) {
  const clsRowSet* rs = FindRowSet(table);
  if (!rs) return;
  const clsString primaryKey = rs->GetTableInfo().PrimaryKey;
  clsString condition;
  int k = 0;
  for (int pos = primaryKey.IsEmpty() ? -1 : 0; pos >= 0;) {
    clsString name = primaryKey.GetToken(',', pos);
    name.Trim();
    if (name.IsEmpty()) continue;
    // Key names come from the stored description: only real fields may
    // reach the statement.
    if (!rs->HasField(name)) return;
    clsString key = keyValues.GetValue(k++);
    const char type = rs->GetTableInfo().GetFieldType(name);
    if (type == 'T' || type == 't') {
      key = SqlQuote(key);
    } else if (!IsPlainNumber(key)) {
      return;
    }
    if (!condition.IsEmpty()) condition.Append(" and ");
    condition.Append(name).Append("=").Append(key);
  }
  if (!condition.IsEmpty()) SetTextFields(table, field, condition, value);
}

bool clsArchivio::TrimAll() {
  if (!base_) return true;
  clsNamedRowSets& registry = base_->GetRowSets();
  for (int i = 0; i < registry.Count(); ++i)
    if (clsRowSet* rs = registry.GetItem(i)) rs->TrimAll();
  SetModified();
  return true;
}

// ----- Row-set field operations by name or query index -----

namespace {

// Runs op on the row set when there is one (setting the archive's modified
// flag), else gives missing.
template <class R, class Op>
R OnSet(clsArchivio& archive, clsRowSet* rs, R missing, Op op) {
  if (!rs) return missing;
  archive.SetModified();
  return op(*rs);
}

}  // namespace

int clsArchivio::AddField(const clsString& table, const clsString& name, char type, const clsString& formula,
                          bool temporary) {
  return OnSet(*this, FindRowSet(table), -1,
               [&](clsRowSet& rs) { return rs.AddField(name, type, formula, temporary); });
}
int clsArchivio::SqlAddField(int query, const clsString& name, char type, const clsString& formula,
                             bool temporary) {
  return OnSet(*this, GetQuery(query), -1,
               [&](clsRowSet& rs) { return rs.AddField(name, type, formula, temporary); });
}
int clsArchivio::UpdateField(const clsString& table, const clsString& field, const clsString& formula,
                             bool allRows, bool quote, bool rowNumber, const clsCInts& rows) {
  return OnSet(*this, FindRowSet(table), 0, [&](clsRowSet& rs) {
    return rs.UpdateField(field, formula, allRows, quote, rowNumber, rows);
  });
}
int clsArchivio::SqlUpdateField(int query, const clsString& field, const clsString& formula, bool allRows,
                                bool quote, bool rowNumber, const clsCInts& rows) {
  return OnSet(*this, GetQuery(query), 0, [&](clsRowSet& rs) {
    return rs.UpdateField(field, formula, allRows, quote, rowNumber, rows);
  });
}
int clsArchivio::SplitColumn(const clsString& table, const clsString& field, char separator, bool allRows,
                             const clsCInts& rows) {
  return OnSet(*this, FindRowSet(table), 0,
               [&](clsRowSet& rs) { return rs.SplitColumn(field, separator, allRows, rows); });
}
int clsArchivio::SqlSplitColumn(int query, const clsString& field, char separator, bool allRows,
                                const clsCInts& rows) {
  return OnSet(*this, GetQuery(query), 0,
               [&](clsRowSet& rs) { return rs.SplitColumn(field, separator, allRows, rows); });
}
int clsArchivio::MergeColumn(const clsString& table, const clsString& field, char separator, bool allRows,
                             const clsCInts& rows) {
  return OnSet(*this, FindRowSet(table), 0,
               [&](clsRowSet& rs) { return rs.MergeColumn(field, clsString(separator, 1), allRows, rows); });
}
int clsArchivio::SqlMergeColumn(int query, const clsString& field, char separator, bool allRows,
                                const clsCInts& rows) {
  return OnSet(*this, GetQuery(query), 0,
               [&](clsRowSet& rs) { return rs.MergeColumn(field, clsString(separator, 1), allRows, rows); });
}
bool clsArchivio::RemoveField(const clsString& table, const clsString& field) {
  return OnSet(*this, FindRowSet(table), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.RemoveField(field); });
}
bool clsArchivio::RenameField(const clsString& table, const clsString& oldName, const clsString& newName) {
  return OnSet(*this, FindRowSet(table), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.RenameField(oldName, newName); });
}
bool clsArchivio::ExchangeFields(const clsString& table, int a, int b) {
  return OnSet(*this, FindRowSet(table), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.ExchangeFields(a, b); });
}
bool clsArchivio::SqlExchangeFields(int query, int a, int b) {
  return OnSet(*this, GetQuery(query), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.ExchangeFields(a, b); });
}
bool clsArchivio::SqlMoveField(int query, int from, int to) {
  return OnSet(*this, GetQuery(query), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.MoveField(from, to); });
}
bool clsArchivio::MoveRow(const clsString& table, int from, int to, const clsString& orderField) {
  return OnSet(*this, FindRowSet(table), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.MoveRow(from, to, orderField); });
}
bool clsArchivio::SqlMoveRow(int query, int from, int to, const clsString& orderField) {
  return OnSet(*this, GetQuery(query), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.MoveRow(from, to, orderField); });
}
int clsArchivio::SetAutoInc(const clsString& table, int column, int value) {
  return OnSet(*this, FindRowSet(table), 0, [&](clsRowSet& rs) { return rs.SetAutoInc(column, value); });
}
int clsArchivio::SetAutoIncIndex(const clsString& table, int column) {
  return OnSet(*this, FindRowSet(table), 0,
               [&](clsRowSet& rs) { return rs.SetAutoIncIndex(column) ? 1 : 0; });
}
bool clsArchivio::SetAutoIncValue(const clsString& table, int value) {
  return OnSet(*this, FindRowSet(table), /*missing=*/false,
               [&](clsRowSet& rs) { return rs.SetAutoIncValue(value); });
}

}  // namespace orvante
