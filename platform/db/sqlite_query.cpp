// The SQLite dataset: reading a select, finding its table and key, writing rows back in transactions.
#include "platform/db/sqlite_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/text/text.h"
#include "platform/vcl/forms.h"

namespace vcl {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// A name as SQL writes it: in double quotes, inner quotes doubled. Only
// names the database itself reported reach here.
std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

TFieldType TypeOfDeclared(const std::string& declared, int& size) {
  std::string t = Upper(declared);
  size = 0;
  auto has = [&](const char* part) { return t.find(part) != std::string::npos; };
  if (has("BOOL")) return ftBoolean;
  if (has("DATETIME") || has("TIMESTAMP")) return ftDateTime;
  if (has("DATE")) return ftDate;
  if (has("TIME")) return ftTime;
  if (has("BIGINT") || has("INT8") || has("LONG")) return ftLargeint;
  if (has("SMALLINT") || has("TINYINT") || has("INT2")) return ftSmallint;
  if (has("INT")) return ftInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) {
    size_t open = t.find('(');
    if (open != std::string::npos) size = std::atoi(t.c_str() + open + 1);
    return ftString;
  }
  if (has("BLOB")) return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
  if (has("MONEY") || has("CURRENCY")) return ftCurrency;
  if (has("DEC") || has("NUMERIC")) return ftBCD;
  return ftUnknown;
}

// "2024-02-01", "2024-02-01 12:30[:05[.250]]" (or with a T), "12:30[:05]".
bool ParseIso(const std::string& text, TDateTime& value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  char sep = 0;
  int n = 0;
  try {
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 && n == 10) {
      value = EncodeDate(static_cast<Word>(y), static_cast<Word>(mo), static_cast<Word>(d));
      std::string rest = text.substr(10);
      if (rest.empty()) return true;
      double fraction = 0;
      int m = 0;
      if (std::sscanf(rest.c_str(), "%c%2d:%2d%n", &sep, &h, &mi, &m) < 3 || (sep != ' ' && sep != 'T'))
        return false;
      if (static_cast<size_t>(m) < rest.size() && std::sscanf(rest.c_str() + m, ":%lf", &fraction) == 1) {
        s = static_cast<int>(fraction);
        ms = static_cast<int>((fraction - s) * 1000 + 0.5);
        if (ms > 999) ms = 999;
      }
      value += EncodeTime(static_cast<Word>(h), static_cast<Word>(mi), static_cast<Word>(s),
                          static_cast<Word>(ms));
      return true;
    }
    if (std::sscanf(text.c_str(), "%2d:%2d%n", &h, &mi, &n) == 2) {
      if (static_cast<size_t>(n) < text.size()) std::sscanf(text.c_str() + n, ":%2d", &s);
      value = EncodeTime(static_cast<Word>(h), static_cast<Word>(mi), static_cast<Word>(s), 0);
      return true;
    }
  } catch (const EConvertError&) {
    return false;
  }
  return false;
}

std::string IsoText(TDateTime v, TFieldType type) {
  Word y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, mi, s, ms);
  char buf[48];
  if (type == ftDate)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  else if (type == ftTime)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  std::string text = buf;
  // The milliseconds a value holds are written too: a key read with them
  // must find its row again.
  if (type != ftDate && ms != 0) {
    std::snprintf(buf, sizeof buf, ".%03d", ms);
    text += buf;
  }
  return text;
}

// How many times sql names table as a table: as a whole name (bare or in
// identifier quotes, any letter case), outside string literals, and not as
// the qualifier of a column (table.column). A name twice may be two readings
// of the table however the database reads them (each through an index of
// its own shows nothing twice).
int TableNamings(const std::string& sql, const std::string& table) {
  const std::string name = Upper(table), text = Upper(sql);
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  int count = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\'') {  // a string literal, '' inside it a quote
      size_t j = i + 1;
      while (j < text.size() && !(text[j] == '\'' && (j + 1 >= text.size() || text[j + 1] != '\'')))
        j += text[j] == '\'' ? 2 : 1;
      i = j + 1;
      continue;
    }
    size_t start = i, end = i, next = i + 1;
    if (c == '"' || c == '[' || c == '`') {
      start = i + 1;
      end = text.find(c == '[' ? ']' : c, start);
      if (end == std::string::npos) break;
      next = end + 1;
    } else if (word(c)) {
      while (end < text.size() && word(text[end])) ++end;
      next = end;
    } else {
      ++i;
      continue;
    }
    size_t after = next;
    while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
    if (end - start == name.size() && text.compare(start, name.size(), name) == 0 &&
        !(after < text.size() && text[after] == '.'))
      ++count;
    i = next;
  }
  return count;
}

}  // namespace

// A prepared statement, finalized when it goes.
class TSQLiteQuery::Statement {
 public:
  Statement(TSQLiteQuery& q, const std::string& sql) : q_(q) {
    if (sqlite3_prepare_v2(q.db_, sql.c_str(), static_cast<int>(sql.size()), &s_, nullptr) != SQLITE_OK)
      q.Fail("");
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return s_; }
  // SQLITE_ROW or SQLITE_DONE; raises on anything else.
  int Step() {
    int rc = sqlite3_step(s_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) q_.Fail("");
    return rc;
  }

 private:
  TSQLiteQuery& q_;
  sqlite3_stmt* s_ = nullptr;
};

TSQLiteQuery::TSQLiteQuery(TComponent* owner) : TDataSet(owner), sql_(new TStringList) {
  sql_->OnChange = [this](TStrings*) { Close(); };
}

TSQLiteQuery::~TSQLiteQuery() {
  Destroying();
  sql_->OnChange = nullptr;
  // Closing runs the dataset's events and its sources' handlers.
  try {
    Close();
  } catch (...) {
    ReportException(this);
  }
}

void TSQLiteQuery::SetDatabaseName(const AnsiString& name) {
  if (name == database_name_) return;
  Close();
  database_name_ = name;
}

void TSQLiteQuery::SetParam(const AnsiString& name, const Variant& value) {
  params_[Upper(name.str())] = value;
}

Variant TSQLiteQuery::Param(const AnsiString& name) const {
  auto it = params_.find(Upper(name.str()));
  return it == params_.end() ? Null : it->second;
}

void TSQLiteQuery::SetUpdateTable(const AnsiString& table) {
  if (table == update_table_) return;
  Close();
  update_table_ = table;
}

void TSQLiteQuery::SetKeyFields(const AnsiString& names) {
  if (names == key_fields_) return;
  Close();
  key_fields_ = names;
}

bool TSQLiteQuery::CanModify() const { return TDataSet::CanModify() && Active() && !key_.empty(); }

void TSQLiteQuery::Fail(const AnsiString& what) {
  AnsiString reason =
      db_ ? AnsiString(qarntext::Utf8ToCp1252(sqlite3_errmsg(db_))) : AnsiString("no database");
  throw EDatabaseError(what.IsEmpty() ? reason : what + ": " + reason);
}

void TSQLiteQuery::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    AnsiString reason(qarntext::Utf8ToCp1252(error ? error : "unknown error"));
    sqlite3_free(error);
    throw EDatabaseError(reason);
  }
}

// ---- opening and reading ----

void TSQLiteQuery::InternalOpen() {
  if (database_name_.IsEmpty()) throw EDatabaseError("No database file named");
  std::string path = qarntext::OsPath(database_name_.str());
  // An existing file only: a mistyped name must not become a new, empty database.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    AnsiString reason(db_ ? qarntext::Utf8ToCp1252(sqlite3_errmsg(db_)) : std::string("out of memory"));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw EDatabaseError("Cannot open database '" + database_name_ + "': " + reason);
  }
  sqlite3_busy_timeout(db_, 5000);
  try {
    ReadRows(/*describe=*/true);
    FindTableAndKey();
  } catch (...) {
    InternalClose();
    throw;
  }
}

void TSQLiteQuery::InternalClose() {
  columns_.clear();
  key_.clear();
  table_.clear();
  autoinc_ = -1;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void TSQLiteQuery::InternalRefresh() { ReadRows(/*describe=*/false); }

void TSQLiteQuery::ReadRows(bool describe) {
  std::string sql = qarntext::Cp1252ToUtf8(sql_->Text().Trim().str());
  if (sql.empty()) throw EDatabaseError("No select to run");
  Statement st(*this, sql);
  sqlite3_stmt* s = st.get();
  if (!s || sqlite3_column_count(s) == 0 || !sqlite3_stmt_readonly(s))
    throw EDatabaseError("The statement of a query must be a select");
  // The select's own parameters, always bound.
  for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
    const char* raw = sqlite3_bind_parameter_name(s, i);
    std::string name = raw ? raw + 1 : std::to_string(i);
    auto it = params_.find(Upper(qarntext::Utf8ToCp1252(name)));
    if (it == params_.end()) throw EDatabaseError("No value for parameter '" + AnsiString(name) + "'");
    BindValue(st, i, it->second, -1);
  }
  int n = sqlite3_column_count(s);
  if (describe) {
    FieldDefs()->Clear();
    columns_.assign(n, Column{});
    for (int c = 0; c < n; ++c) {
      TFieldDef def;
      // Two columns of one name (a join) keep apart as name_1, name_2, ...
      AnsiString base(qarntext::Utf8ToCp1252(sqlite3_column_name(s, c)));
      def.Name = base;
      for (int k = 1; FieldDefs()->IndexOf(def.Name) >= 0; ++k) def.Name = base + "_" + IntToStr(k);
      const char* declared = sqlite3_column_decltype(s, c);
      def.DataType = TypeOfDeclared(declared ? declared : "", def.Size);
      FieldDefs()->Add(def);
    }
  }
  ClearRows();
  long long delivered = 0;
  std::vector<bool> undecided(n);
  for (int c = 0; c < n; ++c) undecided[c] = FieldDefs()->Items(c).DataType == ftUnknown;
  while (st.Step() == SQLITE_ROW) {
    std::vector<Variant> row(n);
    for (int c = 0; c < n; ++c) {
      if (undecided[c] && sqlite3_column_type(s, c) != SQLITE_NULL) {
        // A column without a declared type takes the kind of its first value.
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER: FieldDefs()->Items(c).DataType = ftLargeint; break;
          case SQLITE_FLOAT: FieldDefs()->Items(c).DataType = ftFloat; break;
          case SQLITE_BLOB: FieldDefs()->Items(c).DataType = ftBlob; break;
          default: FieldDefs()->Items(c).DataType = ftString; break;
        }
        undecided[c] = false;
      }
      row[c] = ReadValue(s, c, FieldDefs()->Items(c).DataType);
    }
    AddRow(std::move(row));
    ++delivered;
  }
  // Rows the database passed over in a scan that the select did not keep
  // (no index to find them by).
  CountRowsRead(
      std::max(0LL, sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, /*reset=*/0) - delivered));
  if (describe) {
    for (int c = 0; c < n; ++c)
      if (undecided[c]) FieldDefs()->Items(c).DataType = ftString;
    // Where each column comes from, for writing rows back.
    for (int c = 0; c < n; ++c) {
      const char* table = sqlite3_column_table_name(s, c);
      const char* origin = sqlite3_column_origin_name(s, c);
      const char* database = sqlite3_column_database_name(s, c);
      if (table && origin && database && std::string(database) == "main") {
        columns_[c].origin = origin;
        if (table_.empty() && update_table_.IsEmpty()) table_ = table;
        columns_[c].writable =
            SameName(table, update_table_.IsEmpty() ? table_ : qarntext::Cp1252ToUtf8(update_table_.str()));
      }
    }
    // A column is written only where the row it came from is the one the
    // key finds. SQLite names a column's table, not which instance of it:
    // with the table read twice (joined to itself), or one column shown
    // twice, a write could land on the other side's row, so such columns
    // are read-only.
    const std::string written =
        update_table_.IsEmpty() ? table_ : qarntext::Cp1252ToUtf8(update_table_.str());
    const bool twice = !written.empty() && ReadsTableTwice(sql, written);
    std::vector<bool> shared(static_cast<size_t>(n), twice);
    for (int c = 0; c < n; ++c)
      for (int d = 0; d < n; ++d)
        if (d != c && columns_[c].writable && columns_[d].writable &&
            SameName(columns_[d].origin, columns_[c].origin))
          shared[static_cast<size_t>(c)] = true;
    for (int c = 0; c < n; ++c)
      if (shared[static_cast<size_t>(c)]) columns_[c].writable = false;
  }
}

bool TSQLiteQuery::ReadsTableTwice(const std::string& sql, const std::string& table) {
  if (TableNamings(sql, table) > 1) return true;
  std::vector<int> pages;
  {
    Statement st(*this,
                 "SELECT rootpage FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND rootpage > 0");
    sqlite3_bind_text(st.get(), 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    while (st.Step() == SQLITE_ROW) pages.push_back(sqlite3_column_int(st.get(), 0));
  }
  // The program of the select opens a cursor on a root page for each read
  // of the table or of an index of it. One instance opens the table, an
  // index, or an index and the table; a second one opens a page again.
  Statement st(*this, "EXPLAIN " + sql);
  std::vector<int> opened;
  while (st.Step() == SQLITE_ROW) {
    const char* opcode = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    if (!opcode || std::string(opcode) != "OpenRead") continue;
    const int page = sqlite3_column_int(st.get(), 3);
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) continue;
    if (std::find(opened.begin(), opened.end(), page) != opened.end()) return true;
    opened.push_back(page);
  }
  return opened.size() > 2;
}

Variant TSQLiteQuery::ReadValue(sqlite3_stmt* s, int c, TFieldType type) {
  switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL: return Null;
    case SQLITE_INTEGER: {
      long long v = sqlite3_column_int64(s, c);
      if (type == ftBoolean) return v != 0;
      if (type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd)
        return static_cast<double>(v);
      if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp)
        return Variant::Date(static_cast<double>(v));
      return v;
    }
    case SQLITE_FLOAT: {
      double v = sqlite3_column_double(s, c);
      if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp)
        return Variant::Date(v);
      return v;
    }
    case SQLITE_BLOB: {
      const char* bytes = static_cast<const char*>(sqlite3_column_blob(s, c));
      return AnsiString(std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(s, c))));
    }
    default: {
      const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                  static_cast<size_t>(sqlite3_column_bytes(s, c)));
      if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp) {
        TDateTime v = 0;
        if (ParseIso(std::string(text), v)) return Variant::Date(v);
      }
      if (type == ftBlob) return AnsiString(text);
      return AnsiString(qarntext::Utf8ToCp1252(text));
    }
  }
}

void TSQLiteQuery::BindValue(Statement& st, int index, const Variant& value, int column) {
  sqlite3_stmt* s = st.get();
  TFieldType type = column >= 0 ? FieldDefs()->Items(column).DataType : ftUnknown;
  int rc = SQLITE_OK;
  switch (value.Type()) {
    case varNull: rc = sqlite3_bind_null(s, index); break;
    case varInteger:
    case varBoolean: rc = sqlite3_bind_int64(s, index, value.AsInteger()); break;
    case varDouble: rc = sqlite3_bind_double(s, index, value.AsDouble()); break;
    case varDate: {
      std::string iso = IsoText(value.AsDateTime(), type == ftUnknown ? ftDateTime : type);
      rc = sqlite3_bind_text(s, index, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case varString: {
      const AnsiString held = value.AsString();
      const std::string& raw = held.str();
      if (type == ftBlob) {
        rc = sqlite3_bind_blob(s, index, raw.data(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
      } else {
        std::string text = qarntext::Cp1252ToUtf8(raw);
        rc = sqlite3_bind_text(s, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
      break;
    }
    case varArray: throw EDatabaseError("An array cannot be stored in a column");
  }
  if (rc != SQLITE_OK) Fail("");
}

// ---- the table and its key ----

void TSQLiteQuery::FindTableAndKey() {
  key_.clear();
  autoinc_ = -1;
  if (!update_table_.IsEmpty()) {
    // The program's table name, checked against the database's own.
    Statement st(*this, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    std::string wanted = qarntext::Cp1252ToUtf8(update_table_.str());
    sqlite3_bind_text(st.get(), 1, wanted.c_str(), static_cast<int>(wanted.size()), SQLITE_TRANSIENT);
    if (st.Step() != SQLITE_ROW)
      throw EDatabaseError("Table '" + update_table_ + "' not found in the database");
    table_ = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  }
  if (table_.empty()) return;
  // The table's columns: primary key order, integer key, not-null without default.
  struct TableColumn {
    std::string name;
    int pk;
    std::string type;
    bool notNull;
    bool hasDefault;
  };
  std::vector<TableColumn> table;
  {
    Statement st(*this,
                 "SELECT name, pk, type, \"notnull\", dflt_value IS NOT NULL FROM pragma_table_info(?1)");
    sqlite3_bind_text(st.get(), 1, table_.c_str(), static_cast<int>(table_.size()), SQLITE_TRANSIENT);
    while (st.Step() == SQLITE_ROW) {
      sqlite3_stmt* s = st.get();
      table.push_back(
          {reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_int(s, 1),
           sqlite3_column_text(s, 2) ? reinterpret_cast<const char*>(sqlite3_column_text(s, 2)) : "",
           sqlite3_column_int(s, 3) != 0, sqlite3_column_int(s, 4) != 0});
    }
  }
  auto columnOf = [&](const std::string& origin) {
    for (size_t c = 0; c < columns_.size(); ++c)
      if (columns_[c].writable && SameName(columns_[c].origin, origin)) return static_cast<int>(c);
    return -1;
  };
  int pkCount = 0;
  for (const TableColumn& t : table) pkCount += t.pk > 0;
  for (const TableColumn& t : table) {
    int c = columnOf(t.name);
    if (c < 0) continue;
    TFieldDef& def = FieldDefs()->Items(c);
    bool rowid = t.pk > 0 && pkCount == 1 && Upper(t.type) == "INTEGER";
    if (rowid) {
      def.DataType = ftAutoInc;
      autoinc_ = c;
    }
    def.Required = t.notNull && !t.hasDefault && !rowid;
  }
  for (size_t c = 0; c < columns_.size(); ++c)
    FieldDefs()->Items(static_cast<int>(c)).ReadOnly = !columns_[c].writable;
  if (!key_fields_.IsEmpty()) {
    // The program's key, each name a column of the table in the select.
    std::string names = key_fields_.str();
    size_t start = 0;
    while (start <= names.size()) {
      size_t end = names.find(';', start);
      if (end == std::string::npos) end = names.size();
      AnsiString name = AnsiString(names.substr(start, end - start)).Trim();
      start = end + 1;
      if (name.IsEmpty()) continue;
      int def = FieldDefs()->IndexOf(name);
      bool known = false;
      for (const TableColumn& t : table)
        if (def >= 0 && columns_[def].writable && SameName(t.name, columns_[def].origin)) known = true;
      if (!known) throw EDatabaseError("Key field '" + name + "' is not a column of the table written");
      key_.push_back(def);
    }
    return;
  }
  std::vector<std::pair<int, int>> pk;
  for (const TableColumn& t : table)
    if (t.pk > 0) pk.emplace_back(t.pk, columnOf(t.name));
  std::sort(pk.begin(), pk.end());
  for (auto& [order, c] : pk) {
    if (c < 0) {
      // The select lacks part of the key: its rows cannot be found again.
      key_.clear();
      return;
    }
    key_.push_back(c);
  }
}

std::string TSQLiteQuery::KeyCondition() const {
  std::string where;
  for (size_t k = 0; k < key_.size(); ++k) {
    const std::string column = Quoted(columns_[key_[k]].origin);
    const std::string value = "?" + std::to_string(k + 1);
    const TFieldType type = FieldDefs()->Items(key_[k]).DataType;
    // A date key is found by its moment, not its spelling: the file may
    // write it with a 'T' or without, and the value bound is written anew.
    if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp)
      where += (k ? " AND " : "") + std::string("julianday(") + column + ") = julianday(" + value + ")";
    else
      where += (k ? " AND " : "") + column + " = " + value;
  }
  return where;
}

// ---- records linked to a record ----

int TSQLiteQuery::TableColumn(const TField* field) const {
  const int c = field && field->DataSet() == this && !field->Lookup() ? field->FieldNo() - 1 : -1;
  return c >= 0 && c < static_cast<int>(columns_.size()) && columns_[c].writable ? c : -1;
}

void TSQLiteQuery::KeysOf(Statement& st, long long key, std::vector<long long>& keys) {
  sqlite3_bind_int64(st.get(), 1, key);
  const size_t before = keys.size();
  while (st.Step() == SQLITE_ROW) {
    // A key that is not a whole number has nothing under it here either.
    if (sqlite3_column_type(st.get(), 0) == SQLITE_INTEGER) keys.push_back(sqlite3_column_int64(st.get(), 0));
  }
  CountRowsRead(static_cast<long long>(keys.size() - before) +
                sqlite3_stmt_status(st.get(), SQLITE_STMTSTATUS_FULLSCAN_STEP, /*reset=*/0));
}

bool TSQLiteQuery::ChildKeys(const TField* keyField, const TField* linkField, long long key,
                             std::vector<long long>& keys) {
  const int keyColumn = TableColumn(keyField), linkColumn = TableColumn(linkField);
  if (!db_ || keyColumn < 0 || linkColumn < 0) return false;
  // Only the key is asked for: an index on the link holds it (a key that is
  // the rowid is in every index), so the table's own rows are not read.
  Statement st(*this, "SELECT " + Quoted(columns_[keyColumn].origin) + " FROM " + Quoted(table_) + " WHERE " +
                          Quoted(columns_[linkColumn].origin) + " = ?1");
  KeysOf(st, key, keys);
  return true;
}

std::vector<long long> TSQLiteQuery::LinkedKeys(const TField* keyField, const TField* linkField,
                                                long long key) {
  const int keyColumn = TableColumn(keyField), linkColumn = TableColumn(linkField);
  if (!db_ || keyColumn < 0 || linkColumn < 0) return TDataSet::LinkedKeys(keyField, linkField, key);
  // Each level is found through the link column (its index, where the
  // table has one); UNION takes each key once, so a loop in the data ends.
  const std::string table = Quoted(table_), keyName = Quoted(columns_[keyColumn].origin),
                    linkName = Quoted(columns_[linkColumn].origin);
  Statement st(*this, "WITH RECURSIVE under(k) AS (SELECT " + keyName + " FROM " + table + " WHERE " +
                          linkName + " = ?1 UNION SELECT t." + keyName + " FROM " + table +
                          " AS t JOIN under ON t." + linkName +
                          " = under.k WHERE under.k <> ?1) SELECT k FROM under WHERE k <> ?1");
  std::vector<long long> keys;
  KeysOf(st, key, keys);
  return keys;
}

std::vector<long long> TSQLiteQuery::AncestorKeys(const TField* keyField, const TField* linkField,
                                                  long long key) {
  const int keyColumn = TableColumn(keyField), linkColumn = TableColumn(linkField);
  if (!db_ || keyColumn < 0 || linkColumn < 0) return TDataSet::AncestorKeys(keyField, linkField, key);
  // Each step finds a record by its key (the table's key, or an index on
  // it); UNION takes each link once, so a loop in the data ends. A record
  // hangs under nothing when its link is 0 or null.
  const std::string table = Quoted(table_), keyName = Quoted(columns_[keyColumn].origin),
                    linkName = Quoted(columns_[linkColumn].origin);
  Statement st(*this, "WITH RECURSIVE up(k) AS (SELECT " + linkName + " FROM " + table + " WHERE " + keyName +
                          " = ?1 UNION SELECT t." + linkName + " FROM " + table + " AS t JOIN up ON t." +
                          keyName + " = up.k WHERE up.k <> 0 AND up.k <> ?1) SELECT k FROM up WHERE k <> 0");
  std::vector<long long> keys;
  KeysOf(st, key, keys);
  return keys;
}

// ---- writing ----

template <class F>
void TSQLiteQuery::InTransaction(F&& body) {
  if (!db_) throw EDatabaseError("The database is not open");
  Exec("BEGIN IMMEDIATE");
  try {
    body();
    Exec("COMMIT");
  } catch (...) {
    // Nothing of a failed write stays; the error that caused it is raised.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void TSQLiteQuery::InternalPost(const std::vector<Variant>* old, std::vector<Variant>& values,
                                const std::vector<bool>& assigned) {
  if (key_.empty()) throw EDatabaseError("Cannot modify a read-only dataset");
  InTransaction([&] {
    std::vector<int> cols;
    if (!old) {
      for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].writable && c < assigned.size() && assigned[c]) cols.push_back(static_cast<int>(c));
      std::string sql = "INSERT INTO " + Quoted(table_);
      if (cols.empty()) {
        sql += " DEFAULT VALUES";
      } else {
        std::string names, marks;
        for (size_t i = 0; i < cols.size(); ++i) {
          names += (i ? ", " : "") + Quoted(columns_[cols[i]].origin);
          marks += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
      }
      Statement st(*this, sql);
      for (size_t i = 0; i < cols.size(); ++i)
        BindValue(st, static_cast<int>(i) + 1, values[cols[i]], cols[i]);
      st.Step();
      if (autoinc_ >= 0 && values[autoinc_].IsNull())
        values[autoinc_] = static_cast<long long>(sqlite3_last_insert_rowid(db_));
    } else {
      for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].writable && !(values[c].Equals((*old)[c]) && values[c].Type() == (*old)[c].Type()))
          cols.push_back(static_cast<int>(c));
      if (cols.empty()) return;
      std::string sql = "UPDATE " + Quoted(table_) + " SET ";
      for (size_t i = 0; i < cols.size(); ++i)
        sql +=
            (i ? ", " : "") + Quoted(columns_[cols[i]].origin) + " = ?" + std::to_string(key_.size() + i + 1);
      sql += " WHERE " + KeyCondition();
      Statement st(*this, sql);
      for (size_t k = 0; k < key_.size(); ++k)
        BindValue(st, static_cast<int>(k) + 1, (*old)[key_[k]], key_[k]);
      for (size_t i = 0; i < cols.size(); ++i)
        BindValue(st, static_cast<int>(key_.size() + i) + 1, values[cols[i]], cols[i]);
      st.Step();
      if (sqlite3_changes(db_) != 1) throw EDatabaseError("The row was changed or deleted by another user");
    }
    Reread(values);
  });
}

void TSQLiteQuery::Reread(std::vector<Variant>& values) {
  // What the database made of the row (defaults, conversions), by its key.
  for (int k : key_)
    if (values[k].IsNull()) return;
  std::vector<int> cols;
  std::string names;
  for (size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].writable) {
      names += (cols.empty() ? "" : ", ") + Quoted(columns_[c].origin);
      cols.push_back(static_cast<int>(c));
    }
  Statement st(*this, "SELECT " + names + " FROM " + Quoted(table_) + " WHERE " + KeyCondition());
  for (size_t k = 0; k < key_.size(); ++k) BindValue(st, static_cast<int>(k) + 1, values[key_[k]], key_[k]);
  if (st.Step() != SQLITE_ROW) return;
  for (size_t i = 0; i < cols.size(); ++i)
    values[cols[i]] = ReadValue(st.get(), static_cast<int>(i), FieldDefs()->Items(cols[i]).DataType);
}

void TSQLiteQuery::InternalDelete(const std::vector<Variant>& values) { InternalDeleteRows({&values}); }

void TSQLiteQuery::InternalDeleteRows(const std::vector<const std::vector<Variant>*>& rows) {
  if (key_.empty()) throw EDatabaseError("Cannot modify a read-only dataset");
  InTransaction([&] {
    Statement st(*this, "DELETE FROM " + Quoted(table_) + " WHERE " + KeyCondition());
    for (const auto* values : rows) {
      sqlite3_reset(st.get());
      for (size_t k = 0; k < key_.size(); ++k)
        BindValue(st, static_cast<int>(k) + 1, (*values)[key_[k]], key_[k]);
      st.Step();
      if (sqlite3_changes(db_) != 1) throw EDatabaseError("The row was changed or deleted by another user");
    }
  });
}

}  // namespace vcl
