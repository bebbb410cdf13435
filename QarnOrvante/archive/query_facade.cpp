// The query facade: statements run by text, their results addressed by a
// query index, and the archive options kept in ZSYSOPTIONS.
#include <exception>
#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/user.h"

namespace orvante {

using qarnbase::clsCurrency;
using qarnbase::clsDateTime;

// Runs SQL texts and lets callers reach each result through an integer query index. SqlQuery
// executes a text into a new row set, hands the set to the archive and opens a query on it. The
// forwarding methods look the index up with GetQuery on each call and return a fixed default when
// it has no row set. SqlExecute, SqlExecuteCount and the single-value queries close their result
// themselves, while a direct caller of SqlQuery has to call SqlClose. Options are looked up in the
// users' caches first, then in the rows of ZSYSOPTIONS.
int clsArchivio::SqlQuery(const clsString& sql, int mode, const clsString& name) {
  if (debugLog_ & kLogQueries) Log(sql);
  // The statement needs a current user, whose variable scope is pushed below.
  if (!current_) return -1;
  std::unique_ptr<clsSqlRowSet> rs;
  try {
    rs = std::make_unique<clsSqlRowSet>(this);
  } catch (const std::exception&) {
    return -1;  // no id left for the result
  }
  // The statement's variables live for the statement only.
  clsUser* user = current_;
  // The user is held in a local, so the pop reaches the same user even if current_ changes while
  // the statement runs.
  user->PushVariables();
  struct Pop {
    clsUser* user;
    // Being a destructor, this runs on every return below and also when an exception leaves the
    // method, which keeps pushes and pops paired.
    ~Pop() { user->PopVariables(); }
  } pop{user};
  // An empty text executes nothing and still goes on to produce a query, on a row set that has run
  // no statement.
  if (!sql.IsEmpty() && rs->ExecSql(sql, mode == 1) < 0) {
    LogFailure(sql, rs->GetFailure());
    return -1;
  }
  rs->SetName(name);
  // Unnamed results are just added; a named one is registered under its name, with mode passed
  // along. Until the index is known to be valid, rs still owns the set and frees it on the early
  // return.
  const int index = name.IsEmpty() ? AddRowSet(rs.get()) : RegisterRowSet(name, rs.get(), mode);
  if (index < 0) return -1;
  rs.release();
  const int query = OpenQuery(index);
  // Without a query index the caller could not close the result, so the set just added is dropped
  // here.
  if (query < 0) DropRowSet(index);
  return query;
}

bool clsArchivio::SqlExecute(const clsString& sql, int mode) {
  try {
    // Marked before the run, so the archive counts as modified even when the statement fails or
    // throws part-way.
    SetModified();
    const int q = SqlQuery(sql, mode, clsString());
    SqlClose(q);
    return q >= 0;
  } catch (const std::exception&) {
    // An exception and a failed statement look the same to the caller: both give false.
    return false;
  }
}

int clsArchivio::SqlExecuteCount(const clsString& sql) {
  try {
    SetModified();
    const int q = SqlQuery(sql, 1, clsString());
    // Failure is -2 here, whereas SqlGetRowCount uses -1 for an index without a row set.
    if (q < 0) return -2;
    // The count has to be read while the query is open; after SqlClose the index must not be used
    // for it.
    const int count = SqlGetRowCount(q);
    SqlClose(q);
    return count;
  } catch (const std::exception&) {
    return -2;
  }
}

namespace {

// Runs the single-value query: read gets column 0 of row 0, store writes
// value there; the result is closed in every case.
template <class T, class Read, class Store>
T SingleValue(clsArchivio& archive, const clsString& sql, const T& value, bool store, Read read,
              Store write) {
  try {
    const int q = archive.SqlQuery(sql, 1, clsString());
    clsRowSet* rs = archive.GetQuery(q);
    // A failed statement leaves no row set to read, so the caller's value comes back as the
    // default.
    if (!rs) return value;
    // Read before the write, so the old content is returned even when storing. If the field holds
    // 5, QueryInt(sql, 8, true) returns 5 and writes 8 to the result's field.
    T result = read(*rs);
    if (store) write(*rs);
    archive.SqlClose(q);
    return result;
  } catch (const std::exception&) {
    return value;
  }
}

}  // namespace

// The argument value has two roles: it is the answer when the query fails and, with store set,
// what is written to the first field. QueryDouble and QueryStr follow the same rule for their
// types.
int clsArchivio::QueryInt(const clsString& sql, int value, bool store) {
  return SingleValue<int>(
      *this, sql, value, store, [](const clsRowSet& rs) { return rs.GetIntField(0, 0); },
      [&](clsRowSet& rs) { rs.SetIntField(0, value, 0, 0); });
}

double clsArchivio::QueryDouble(const clsString& sql, double value, bool store) {
  return SingleValue<double>(
      *this, sql, value, store, [](const clsRowSet& rs) { return rs.GetDoubleField(0, 0); },
      [&](clsRowSet& rs) { rs.SetDoubleField(0, value, 0, 0); });
}

clsString clsArchivio::QueryStr(const clsString& sql, const clsString& value, bool store) {
  return SingleValue<clsString>(
      *this, sql, value, store, [](const clsRowSet& rs) { return rs.GetTextField(0, 0); },
      [&](clsRowSet& rs) { rs.SetTextField(0, value, 0, 0); });
}

// ----- Options -----

clsString clsArchivio::GetOption(const clsString& name) {
  // Both users are required because the loop below dereferences each of them without a further
  // test.
  if (!base_ || !current_) return clsString();
  // The order gives precedence: an option in the current user's cache hides the same one in the
  // base user's, and either hides the table row.
  for (clsUser* user : {current_, base_}) {
    const clsStrings& cache = user->GetOptionCache();
    // Both names are lowered, so a cached option is found whatever the letter case of the request.
    // The scan is linear and does not rely on the cache being sorted.
    for (int i = 0; i < cache.Count(); ++i)
      if (cache.GetKeyText(i).Lower().Compare(name.Lower()) == 0) return cache.GetString(i);
  }
  clsRowSet* options = FindRowSet("ZSYSOPTIONS");
  if (!options) return clsString();
  const int column = options->GetFieldIndex("Name");
  for (int i = 0; i < options->GetRowCount(); ++i) {
    if (!options->GetRow(i) || options->GetTextField(column, i, 0).Compare(name) != 0) continue;
    // Reading an option from the table also moves the cursor of ZSYSOPTIONS to its row.
    options->SetCurrentRow(i);
    return options->GetTextField(clsString("Value"), i);
  }
  return clsString();
}

void clsArchivio::SetOption(const clsString& name, const clsString& value, bool parserOnly) {
  if (current_) current_->SetOption(name, value);
  // With parserOnly the value goes no further than the current user; the table and the cache
  // entries handled below are left alone.
  if (parserOnly) return;
  clsRowSet* options = FindRowSet("ZSYSOPTIONS");
  if (!options) return;
  const int column = options->GetFieldIndex("Name");
  int row = -1;
  // The row < 0 condition ends the search at the first match, so with duplicate names only the
  // first row is updated.
  for (int i = 0; i < options->GetRowCount() && row < 0; ++i)
    if (options->GetRow(i) && options->GetTextField(column, i, 0).Compare(name) == 0) row = i;
  // An unknown option gets a new, non-transient row; if none can be made, nothing is stored in the
  // table.
  if (row < 0) row = options->NewDataRow(false);
  if (row < 0) return;
  options->SetCurrentRow(row);
  // Needed for a new row, which has no name yet; on a found row it writes the same name again.
  options->SetTextField(clsString("Name"), name, row, 0);
  options->SetTextField(clsString("Value"), value, row, 0);
  // A cached value would otherwise go on answering over the one just
  // stored, until the next load.
  for (clsUser* user : {current_, base_}) {
    // Unlike GetOption, this method also works with either user absent, so each pointer is tested.
    if (!user) continue;
    clsStrings& cache = user->GetOptionCache();
    // Existing entries are updated, duplicates included, but none is added: an option in no cache
    // is answered from the table.
    for (int i = 0; i < cache.Count(); ++i)
      if (cache.GetKeyText(i).Lower().Compare(name.Lower()) == 0) cache.SetString(i, value);
  }
}

void clsArchivio::LoadOptions() {
  if (!base_) return;
  // The base user's cache is filled, which GetOption consults for whoever is the current user.
  clsStrings& cache = base_->GetOptionCache();
  // An archive read without its system tables has no options, and no
  // failed statement to log for them.
  const int q =
      FindRowSet("ZSYSOPTIONS") ? SqlQuery("select Value,Name from ZSYSOPTIONS", 0, clsString()) : -1;
  if (clsRowSet* rs = GetQuery(q)) {
    // The select lists Value before Name, so column 1 is the key and column 0 the value; changing
    // the order in the statement means changing these numbers too.
    for (int i = 0; i < rs->GetRowCount(); ++i)
      if (rs->GetRow(i)) cache.AddValue(rs->GetTextField(1, i), rs->GetTextField(0, i));
    SqlClose(q);
  }
  // The defaults come after the rows, so a stored value wins. An option stored with an empty text
  // counts as absent and gets the default.
  if (GetOption("FT_FIELD").IsEmpty()) cache.AddValue("FT_FIELD", clsString("@0"));
  if (GetOption("FT_FIELDS").IsEmpty()) cache.AddValue("FT_FIELDS", clsString("Valore,NuovoValore"));
  // Sorted once, after the last entry has been added.
  cache.Sort();
}

// ----- Forwarding -----

int clsArchivio::SqlFirst(int q) {
  clsRowSet* rs = GetQuery(q);
  // In the cursor and count methods -1 stands for an index without a row set.
  return rs ? rs->First() : -1;
}
int clsArchivio::SqlNext(int q) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->Next() : -1;
}
int clsArchivio::SqlPrevious(int q) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->Previous() : -1;
}
int clsArchivio::SqlLast(int q) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->Last() : -1;
}
bool clsArchivio::SqlBof(int q) const {
  const clsRowSet* rs = GetQuery(q);
  // True here and in SqlEof when there is no row set, so a loop that runs until the end stops at
  // once instead of spinning on a bad index.
  return rs ? rs->Bof() : true;
}
bool clsArchivio::SqlEof(int q) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->Eof() : true;
}
int clsArchivio::SqlGetCurrentRow(int q) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetCurrentRow() : -1;
}
int clsArchivio::SqlSetCurrentRow(int q, int row) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->SetCurrentRow(row) : -1;
}
int clsArchivio::SqlGetRowCount(int q) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetRowCount() : -1;
}
int clsArchivio::SqlGetColCount(int q) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetColCount() : -1;
}
int clsArchivio::SqlGetRowIdObj(int q, int row) const {
  const clsRowSet* rs = GetQuery(q);
  // The missing value is 0 because this returns an object id; SqlFindRowByIdObj, which returns a
  // row number, uses -1.
  return rs ? rs->GetRowIdObj(row) : 0;
}
int clsArchivio::SqlFindRowByIdObj(int q, int id) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->FindRowByIdObj(id) : -1;
}
int clsArchivio::SqlNewDataRow(int q, bool transient) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->NewDataRow(transient) : -1;
}
int clsArchivio::SqlReload(int q) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->Reload() : -1;
}
clsString clsArchivio::SqlGetQuery(int q) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetQuery() : clsString();
}
clsString clsArchivio::SqlGetQueryWhere(int q) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetQueryWhere() : clsString();
}
int clsArchivio::SqlAddVariables(int q, const clsString& prefix) {
  clsRowSet* rs = GetQuery(q);
  // The variables are taken from the row the cursor is on, so position the query first.
  return rs ? rs->AddVariables(prefix, clsRowSet::kCurrentRow) : -1;
}
int clsArchivio::SqlGetFieldColumn(int q, const clsString& name) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetFieldIndex(name) : -1;
}
clsString clsArchivio::SqlGetFieldName(int q, int column) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetFieldName(column) : clsString();
}
char clsArchivio::SqlGetFieldTypeByColumn(int q, int column) const {
  const clsRowSet* rs = GetQuery(q);
  // Whether char is signed depends on the platform, so compare the result with
  // static_cast<char>(-1) and not with plain -1.
  return rs ? rs->GetFieldType(column) : static_cast<char>(-1);
}
int clsArchivio::SqlGetFields(int q, clsStrings& names, clsString& types) const {
  const clsRowSet* rs = GetQuery(q);
  // On failure names and types keep what they held; on success the return value is 0, not the
  // number of fields.
  if (!rs) return -1;
  names.SetDelimitedText(rs->GetFields(), ',');
  types = rs->GetFieldTypes();
  return 0;
}
int clsArchivio::SqlGetMaxColumnWidth(int q, int column) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetMaxColumnWidth(column) : 0;
}
int clsArchivio::SqlGetRowHeight(int q, int row) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetRowHeight(row) : 0;
}
int clsArchivio::SqlSetRowHeight(int q, int row, int height) {
  clsRowSet* rs = GetQuery(q);
  // The argument order changes here: the facade takes row then height, the row set height then
  // row.
  return rs ? rs->SetRowHeight(height, row) : 0;
}
bool clsArchivio::SqlIsArray(int q, int column) const {
  const clsRowSet* rs = GetQuery(q);
  return rs && rs->IsArray(column);
}
int clsArchivio::SqlSetFieldArrayIndex(int q, int column, int element) {
  clsRowSet* rs = GetQuery(q);
  return rs ? rs->SetFieldArrayIndex(column, element) : -1;
}
int clsArchivio::SqlGetFieldArrayIndex(int q, int column) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetFieldArrayIndex(column) : -1;
}
int clsArchivio::SqlGetFieldArrayCount(int q, int column, int row) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetFieldArrayCount(column, row) : -1;
}

// Typed getters by column or name at the current row.
#define QARN_SQL_GETTERS(Type, Name, Default)                                                    \
  Type clsArchivio::SqlGet##Name##FieldByColumn(int q, int column, int element) const {          \
    const clsRowSet* rs = GetQuery(q);                                                           \
    return rs ? rs->Get##Name##Field(column, clsRowSet::kCurrentRow, element) : Default;         \
  }                                                                                              \
  Type clsArchivio::SqlGet##Name##FieldByName(int q, const clsString& name, int element) const { \
    const clsRowSet* rs = GetQuery(q);                                                           \
    return rs ? rs->Get##Name##Field(name, clsRowSet::kCurrentRow, element) : Default;           \
  }
// Each line defines a pair of methods, such as SqlGetIntFieldByColumn and SqlGetIntFieldByName.
// The third argument is what both return when the index has no row set, so a caller cannot tell
// that case from a field holding 0 or an empty text.
QARN_SQL_GETTERS(clsString, Text, clsString())
QARN_SQL_GETTERS(int, Int, 0)
QARN_SQL_GETTERS(unsigned long long, U64, 0)
QARN_SQL_GETTERS(double, Double, 0.0)
QARN_SQL_GETTERS(clsCurrency, Curr, clsCurrency())
QARN_SQL_GETTERS(clsDateTime, Date, clsDateTime())
#undef QARN_SQL_GETTERS

clsString clsArchivio::SqlGetTextFieldByColumnRow(int q, int row, int column, int element) const {
  const clsRowSet* rs = GetQuery(q);
  // Reads the given row directly, leaving the cursor where it is. Row and column swap places on
  // the way to the row set.
  return rs ? rs->GetTextField(column, row, element) : clsString();
}
clsString clsArchivio::SqlGetTextFieldByNameRow(int q, int row, const clsString& name, int element) const {
  const clsRowSet* rs = GetQuery(q);
  return rs ? rs->GetTextField(name, row, element) : clsString();
}

bool clsArchivio::SqlTextLeftInFile(int q, int row, const clsString& name) const {
  // An archive with no texts left in a file takes the null path and answers false without looking
  // up the query.
  const clsRowSet* rs = textsInFile_ ? GetQuery(q) : nullptr;
  if (!rs || !rs->GetRow(row)) return false;
  const clsRowSet* table = rs->GetRoot();
  // Texts in the file are addressed by root table name, object id and root column, so the column
  // of a select result has to be mapped first: column 0 of the result may be column 3 of the
  // table.
  const int field = rs->GetRootColumn(rs->GetFieldIndex(name));
  return table && field >= 0 && textsInFile_->Holds(table->GetName(), rs->GetRowIdObj(row), field);
}

bool clsArchivio::SqlReadTextFieldByNameRow(int q, int row, const clsString& name, clsString& text) {
  // Failure text and output are cleared first, so nothing from an earlier read survives this call.
  textInFileFailure_.clear();
  text.Clear(true);
  const clsRowSet* rs = GetQuery(q);
  if (!rs || !rs->GetRow(row) || rs->GetFieldIndex(name) < 0) {
    textInFileFailure_ = "no such row or field";
    return false;
  }
  // A text that is not in the file is read from the row set as usual, which lets callers use this
  // method for both kinds.
  if (!SqlTextLeftInFile(q, row, name)) {
    text = rs->GetTextField(name, row, -1);
    return true;
  }
  // Reached only after SqlTextLeftInFile was true, which proves that textsInFile_ and the root
  // table exist and that the mapped column is valid.
  return textsInFile_->Read(rs->GetRoot()->GetName(), rs->GetRowIdObj(row),
                            rs->GetRootColumn(rs->GetFieldIndex(name)), text, textInFileFailure_);
}

bool clsArchivio::TextLeftInFile(const clsString& table, int id, const clsString& name) {
  const clsRowSet* rs = textsInFile_ ? FindRowSet(table) : nullptr;
  const int field = rs ? rs->GetFieldIndex(name) : -1;
  // A field of 0 or more implies that rs was found and textsInFile_ is set, so the test on field
  // guards both pointers.
  return field >= 0 && textsInFile_->Holds(rs->GetName(), id, field);
}

bool clsArchivio::ReadTextLeftInFile(const clsString& table, int id, const clsString& name, clsString& text) {
  textInFileFailure_.clear();
  text.Clear(true);
  // Stricter than SqlReadTextFieldByNameRow: a text that is not held in the file is a failure
  // here, not read from the row set.
  if (!TextLeftInFile(table, id, name)) {
    textInFileFailure_ = "no such text left in the file";
    return false;
  }
  const clsRowSet* rs = FindRowSet(table);
  return textsInFile_->Read(rs->GetName(), id, rs->GetFieldIndex(name), text, textInFileFailure_);
}

int clsArchivio::SqlGetIntFieldByNameRow(int q, int row, const clsString& name, int element) {
  clsRowSet* rs = GetQuery(q);
  if (!rs) return 0;
  // SqlGetIntFieldByName reads at the cursor, so the cursor is moved to row for the read and then
  // put back. A row the set refuses gives 0.
  const int kept = rs->GetCurrentRow();
  const int result = rs->SetCurrentRow(row) < 0 ? 0 : SqlGetIntFieldByName(q, name, element);
  rs->SetCurrentRow(kept);
  return result;
}

// Typed setters by column at the current row; by name they also refuse a
// field the result lacks.
#define QARN_SQL_SETTERS(Type, Name)                                                                  \
  int clsArchivio::SqlSet##Name##FieldByColumn(int q, int column, Type value, int element) {          \
    clsRowSet* rs = GetQuery(q);                                                                      \
    if (!rs) return 0;                                                                                \
    SetModified();                                                                                    \
    return rs->Set##Name##Field(column, value, clsRowSet::kCurrentRow, element);                      \
  }                                                                                                   \
  int clsArchivio::SqlSet##Name##FieldByName(int q, const clsString& name, Type value, int element) { \
    clsRowSet* rs = GetQuery(q);                                                                      \
    if (!rs) return 0;                                                                                \
    SetModified();                                                                                    \
    const int column = rs->GetFieldIndex(name);                                                       \
    if (column < 0) return -1;                                                                        \
    return rs->Set##Name##Field(column, value, clsRowSet::kCurrentRow, element);                      \
  }
// Each line defines a ByColumn and a ByName setter that write at the cursor. They return 0 when
// the index has no row set, and ByName returns -1 for an unknown field. SetModified runs before
// the name is checked, so a refused name still marks the archive as modified.
QARN_SQL_SETTERS(unsigned long long, U64)
QARN_SQL_SETTERS(double, Double)
QARN_SQL_SETTERS(const clsCurrency&, Curr)
QARN_SQL_SETTERS(const clsDateTime&, Date)
#undef QARN_SQL_SETTERS

int clsArchivio::SqlSetTextFieldByColumn(int q, int column, const clsString& value, int element) {
  // The current-row marker is passed as the row, so both text setters by column share one path.
  return SqlSetTextFieldByColumnRow(q, clsRowSet::kCurrentRow, column, value, element);
}
int clsArchivio::SqlSetTextFieldByColumnRow(int q, int row, int column, const clsString& value, int element) {
  clsRowSet* rs = GetQuery(q);
  if (!rs) return 0;
  SetModified();
  return rs->SetTextField(column, value, row, element);
}
void clsArchivio::SqlSetTextFieldByName(int q, const clsString& name, const clsString& value, int element) {
  clsRowSet* rs = GetQuery(q);
  if (!rs) return;
  SetModified();
  // With no return value to report it, an unknown field name is passed over silently;
  // SqlSetIntFieldByName does the same.
  if (rs->HasField(name)) rs->SetTextField(name, value, clsRowSet::kCurrentRow, element);
}
int clsArchivio::SqlSetIntFieldByColumn(int q, int column, int value, int element) {
  clsRowSet* rs = GetQuery(q);
  if (!rs) return 0;
  SetModified();
  return rs->SetIntField(column, value, clsRowSet::kCurrentRow, element);
}
void clsArchivio::SqlSetIntFieldByName(int q, const clsString& name, int value, int element) {
  clsRowSet* rs = GetQuery(q);
  if (!rs) return;
  SetModified();
  if (rs->HasField(name)) rs->SetIntField(name, value, clsRowSet::kCurrentRow, element);
}
int clsArchivio::SqlSetIntFieldByNameRow(int q, int row, const clsString& name, int value, int element) {
  clsRowSet* rs = GetQuery(q);
  if (!rs) return 0;
  // The cursor is remembered because SqlSetIntFieldByName writes at the current row. It is put
  // back after the write, and a row the set refuses skips the write.
  const int kept = rs->GetCurrentRow();
  if (rs->SetCurrentRow(row) >= 0) SqlSetIntFieldByName(q, name, value, element);
  return rs->SetCurrentRow(kept);
}

}  // namespace orvante
