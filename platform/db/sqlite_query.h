// TSQLiteQuery: a dataset over a SQLite database file. Opening runs the
// select of SQL on the file named by DatabaseName and holds its rows; a
// posted row is written back to the table the select reads, found by its
// key, inside a transaction; a deleted row is deleted the same way.
//
// The select must be a query (anything that changes the database is
// refused). Values reach SQLite only through bound parameters: the select's
// own parameters (":name", "?1") take the values given with SetParam, and
// the statements that write rows bind every value. The table and the names
// of the key fields are taken from the database's own description of the
// select, or, when given, checked against it.
//
// The row is written to the table of the select's first column that comes
// from a table (or UpdateTable), found by its primary key (or KeyFields);
// the columns of that table are writable, all others (expressions, columns
// of joined tables) read-only. A select without that key is read-only.
// A failed write rolls back, leaves the dataset as it was (in edit state
// with the user's values) and raises EDatabaseError with SQLite's reason.
//
// Text is Windows-1252 in the dataset and UTF-8 in the database; dates are
// stored as ISO text ("2024-02-01", "2024-02-01 12:30:00", "12:30:00").
//
// GUI thread only; each query keeps its own connection to the file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db.h"

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace vcl {

class TSQLiteQuery : public TDataSet {
 public:
  explicit TSQLiteQuery(TComponent* owner);
  ~TSQLiteQuery() override;

  // The database file, a library path; it must exist. Changing it closes
  // the query.
  const AnsiString& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const AnsiString& name);
  // The select. Changing it closes the query.
  TStrings* SQL() const { return sql_.get(); }
  // A value for the select's parameter name (without its ':' or '?').
  void SetParam(const AnsiString& name, const Variant& value);
  Variant Param(const AnsiString& name) const;
  void ClearParams() { params_.clear(); }
  // The table rows are written to; found from the select when empty.
  const AnsiString& UpdateTable() const { return update_table_; }
  void SetUpdateTable(const AnsiString& table);
  // The fields that find a row in it (';' between names); the table's
  // primary key when empty.
  const AnsiString& KeyFields() const { return key_fields_; }
  void SetKeyFields(const AnsiString& names);

  // Open, and the select has the key of its table.
  bool CanModify() const override;
  // Asks the database, in one statement, when both fields are columns of
  // the table rows are written to; the plain pass otherwise.
  std::vector<long long> LinkedKeys(const TField* keyField, const TField* linkField, long long key) override;
  std::vector<long long> AncestorKeys(const TField* keyField, const TField* linkField,
                                      long long key) override;
  bool ChildKeys(const TField* keyField, const TField* linkField, long long key,
                 std::vector<long long>& keys) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalPost(const std::vector<Variant>* old, std::vector<Variant>& values,
                    const std::vector<bool>& assigned) override;
  void InternalDelete(const std::vector<Variant>& values) override;
  void InternalDeleteRows(const std::vector<const std::vector<Variant>*>& rows) override;
  void InternalRefresh() override;

 private:
  // A column of the select: where it comes from in the update table.
  struct Column {
    std::string origin;  // column name in the table (UTF-8), empty for others
    bool writable = false;
  };
  class Statement;
  void ReadRows(bool describe);
  void FindTableAndKey();
  // Whether sql reads table (its rows or one of its indexes) more than once,
  // as a table joined to itself does: its columns then cannot be told apart.
  bool ReadsTableTwice(const std::string& sql, const std::string& table);
  void Exec(const char* sql);
  // The column of field when it is one of the update table's, else -1.
  int TableColumn(const TField* field) const;
  // Steps st (its ?1 bound to key), adding each whole-number value of its
  // one column to keys, and counts the rows read.
  void KeysOf(Statement& st, long long key, std::vector<long long>& keys);
  // Runs body inside a transaction; rolls back and raises on failure.
  template <class F>
  void InTransaction(F&& body);
  // Reads the row of the update table with these key values back into values.
  void Reread(std::vector<Variant>& values);
  std::string KeyCondition() const;
  void BindValue(Statement& s, int index, const Variant& value, int column);
  Variant ReadValue(sqlite3_stmt* s, int column, TFieldType type);
  [[noreturn]] void Fail(const AnsiString& what);

  AnsiString database_name_;
  std::unique_ptr<TStrings> sql_;
  std::map<std::string, Variant> params_;
  AnsiString update_table_;
  AnsiString key_fields_;

  sqlite3* db_ = nullptr;
  std::vector<Column> columns_;
  // The update table (UTF-8) and the select columns that form its key.
  std::string table_;
  std::vector<int> key_;
  int autoinc_ = -1;
};

}  // namespace vcl
