// What the formula language may ask of the archive its formulas work on.
//
// The archive engine is a layer above the formula language: its conditions,
// linked fields and sheets evaluate formulas. Formulas in turn read tables,
// run queries, load the stored variables and write to the log; they reach
// all of that only through the two interfaces below, which the engine
// implements (clsArchivio is a clsFormulaHost, clsRowSet a clsFormulaTable).
// The formula language's tests therefore stand on the whole engine, while
// the formula language itself needs none of it to build or link.
//
// Neither interface owns what it hands out: a table found by name belongs to
// the archive, a query index is closed with SqlClose. Not thread-safe: the
// archive's callers serialise access.
#pragma once

#include <vector>

#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/record/table_info.h"

namespace orvante {

class clsField;
class clsParser;
class clsRow;

// One table of the archive, or one query result, as formulas read it: its
// description and the text of its fields.
class clsFormulaTable {
 public:
  // Row arguments with a meaning of their own.
  enum : int { kBeforeFirst = -1, kPastLast = -2, kCurrentRow = -3 };
  // The element argument that asks for the table's choice: its array-index
  // entry for the column, else the whole value in its text form.
  static constexpr int kCurrentElement = -1;

  // The table name held by the description.
  virtual clsString GetName() const = 0;
  virtual const clsTableInfo& GetTableInfo() const = 0;
  virtual int GetColCount() const = 0;
  // The column of the named field (letter case ignored); -1 when absent.
  virtual int GetFieldIndex(const clsString& name) const = 0;
  bool HasField(const clsString& name) const { return GetFieldIndex(name) >= 0; }
  virtual clsString GetFieldName(int column) const = 0;
  // The type letter; 'T' out of range.
  virtual char GetFieldType(int column) const = 0;
  // The array-index entry of the column; 0 when the table has none for it.
  virtual int GetFieldArrayIndex(int column) const = 0;
  // Number of row slots, empty ones included.
  virtual int GetRowCount() const = 0;
  // The row object; null for an empty slot or an index outside the table.
  virtual clsRow* GetRow(int row) const = 0;
  // The row's flags; true when there is no such row.
  virtual bool GetDeleted(int row) const = 0;
  virtual bool IsTransient(int row) const = 0;
  // The field's text in row (kCurrentRow: the cursor's row); empty for a
  // missing row or column.
  virtual clsString GetTextField(int column, int row = kCurrentRow, int element = kCurrentElement) const = 0;

 protected:
  clsFormulaTable() = default;
  clsFormulaTable(const clsFormulaTable&) = default;
  clsFormulaTable& operator=(const clsFormulaTable&) = default;
  // Not public: formulas never delete a table.
  ~clsFormulaTable() = default;
};

// The archive as formulas reach it. Query indexes are those of the archive's
// query facade: every operation on an index that names no open result
// answers with its neutral value and changes nothing.
class clsFormulaHost {
 public:
  // ----- Queries of the current session -----
  // Runs a statement and registers its result: its query index, -1 on
  // failure. mode 1 stops a select without "order by " at its first match;
  // mode 2 registers a named result in the current session.
  virtual int SqlQuery(const clsString& sql, int mode, const clsString& name) = 0;
  // Closes a query result; false when the index names none.
  virtual bool SqlClose(int query) = 0;
  // The cursor operations give the new cursor (-1 for a bad index).
  virtual int SqlFirst(int q) = 0;
  virtual int SqlNext(int q) = 0;
  virtual bool SqlEof(int q) const = 0;
  virtual int SqlGetCurrentRow(int q) const = 0;
  virtual int SqlSetCurrentRow(int q, int row) = 0;
  virtual int SqlGetRowCount(int q) const = 0;
  // The column of the named field; -1 when absent.
  virtual int SqlGetFieldColumn(int q, const clsString& name) const = 0;
  // Fields of the current row.
  virtual clsString SqlGetTextFieldByColumn(int q, int column, int element) const = 0;
  virtual clsString SqlGetTextFieldByName(int q, const clsString& name, int element) const = 0;
  virtual int SqlGetIntFieldByName(int q, const clsString& name, int element) const = 0;
  virtual void SqlSetTextFieldByName(int q, const clsString& name, const clsString& value, int element) = 0;
  // A new row (its index, -1 for a bad index); a copy of row after it.
  virtual int SqlNewDataRow(int q, bool transient) = 0;
  virtual int SqlDuplicateRow(int q, int row, bool transient) = 0;
  // Marks the archive changed, so that it is saved.
  virtual void SetModified() = 0;
  // The current row's fields as variables of the current session, each
  // name behind prefix; the column count, -1 for a bad index.
  virtual int SqlAddVariables(int q, const clsString& prefix) = 0;
  // The first row from the cursor whose range lowField..highField holds
  // value (with move, the cursor goes there); -1 for a bad index, -2 when
  // no row has it.
  virtual int SqlFindRowByRange(int q, const clsString& lowField, const clsString& highField,
                                const clsField* value, int unused, bool move) = 0;

  // ----- Tables -----
  // The table of that name for a formula run by asker (may be null): null
  // when there is none or asker may not see it.
  virtual clsFormulaTable* FindRowSetFor(const clsString& name, const clsParser* asker) = 0;
  // Adds the names of the tables the current session may see to names (not
  // emptied first): only those in folder (or below it with
  // includeSubfolders) unless folder is -1, without corrupted ones with
  // skipCorrupted. The count of names.
  virtual int ListTables(clsStrings& names, int folder, bool skipCorrupted, bool includeSubfolders) = 0;
  // The tables stored in the archive that asker may see, in the order the
  // archive keeps them.
  virtual std::vector<const clsFormulaTable*> StoredTables(const clsParser& asker) const = 0;
  // The table's folders from the outermost, joined with "."; empty for a
  // missing table or one outside every folder.
  virtual clsString GetFolderPath(const clsString& table) = 0;
  // The sum of the stored values of the cells of the sheet with that code
  // (sheet 0 when none has it) inside rows r1..r2 and columns c1..c2,
  // deleted cells aside, found by walking the cells in table order until
  // count of them were met; the cells' cursor ends where the walk stopped.
  virtual double SumSheetCells(const clsString& code, int r1, int c1, int r2, int c2, long long count) = 0;

  // ----- Stored variables and the log -----
  // Defines the built-in and the stored variables in the parser's bottom
  // level.
  virtual void LoadVariablesInto(clsParser& parser) = 0;
  // Writes the formula to the log when the archive logs formulas.
  virtual void LogFormula(const clsString& formula) = 0;

 protected:
  clsFormulaHost() = default;
  clsFormulaHost(const clsFormulaHost&) = default;
  clsFormulaHost& operator=(const clsFormulaHost&) = default;
  // Not public: formulas never delete their archive.
  ~clsFormulaHost() = default;
};

}  // namespace orvante
