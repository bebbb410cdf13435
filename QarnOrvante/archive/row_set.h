// clsRowSet: one table of an archive or the result of one query.
//
// A table owns its rows: each a clsRowData owning its fields. A result
// derived from another row set (its parent) holds one clsRowReference per
// row, pointing at a row of its source, and shows the source's columns
// through its column map (entry i is the parent's column shown as column i);
// writing through a reference writes the table's row. The table at the end
// of the chain of parents is the root: new rows, the auto-increment counter
// and display widths live there.
//
// Row arguments are a row index, or -3 for the current row. Slots may be
// empty (a removed row that was not the last); operations that walk the rows
// skip them; trailing empty slots are always dropped.
//
// Element arguments pick an element of an array field. A negative element is
// the set's array-index entry for the column when it has one (a derived set
// made by a select with "name[i]"); without one, a text read gives the whole
// value in its text form and every other access uses element 0.
//
// The set is its rows' owner in the record model's sense: it implements
// clsRowOwner, through which rows draw their ids and reach the description.
// It is also a table as formulas read it (clsFormulaTable); those operations
// are final here, so the engine's own calls stay direct.
//
// Invariants (CheckInvariants): the description has one type letter per
// field; the last slot is never empty; the cursor is -2, -1 or an index; the
// chain of parents ends; every linked-field lookup points back at this set
// (clsLinkedField::CheckInvariants).
//
// No operation throws for a bad row, column or element: getters give their
// defaults, row operations -1 or 0. Not thread-safe: the archive's callers
// serialise access.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/file.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/archive/linked_field.h"
#include "QarnOrvante/record/row_arena.h"
#include "QarnOrvante/formula/formula_host.h"
#include "QarnOrvante/record/row_owner.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/table_info.h"

namespace orvante {

using qarnbase::clsCInts;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsPCollection;
using qarnbase::clsString;
using qarnbase::clsStrings;

class clsArchivio;
class clsField;
class clsUser;
class clsRow;
class clsRowData;

// Row arguments with a meaning of their own (kBeforeFirst, kPastLast,
// kCurrentRow) and the element argument that asks for the set's choice
// (kCurrentElement, see above) are clsFormulaTable's.
class clsRowSet : public clsRowOwner, public clsFormulaTable {
 public:
  // An empty set with an empty description owned by it; its object id is
  // the archive's next id (0 without an archive). The caller keeps the
  // archive alive for the set's whole life.
  explicit clsRowSet(clsArchivio* archive);
  clsRowSet(const clsRowSet&) = delete;
  clsRowSet& operator=(const clsRowSet&) = delete;
  virtual ~clsRowSet();

  // Deletes every row object (a derived set's references only), forgets the
  // parent, the column map, the order and array-index lists, replaces the
  // description by an empty one (whose owner is null) and sets the cursor to
  // -1.
  void Clear();

  // Stops the process when an invariant above does not hold (builds with
  // checks on); compiled away otherwise.
  void CheckInvariants() const;

  // ----- Description and columns -----
  int GetColCount() const override { return info_.GetColCount(); }
  // The column of the named field (letter case ignored); -1 when absent.
  int GetFieldIndex(const clsString& name) const final { return info_.GetFieldColumn(name); }
  clsString GetFieldName(int column) const final { return info_.GetFieldName(column); }
  bool HasField(const clsString& name) const { return GetFieldIndex(name) >= 0; }
  clsString GetFields() const { return info_.GetFields(); }
  const clsString& GetFieldTypes() const { return info_.FieldTypes; }
  // The table name held by the description.
  clsString GetName() const override { return info_.TableName; }
  void SetName(const clsString& name) { info_.TableName = name; }
  // The type letter; 'T' out of range.
  char GetFieldType(int column) const final;
  // 'L' for "DummyROWID", else the named column's letter ('T' when absent).
  char GetFieldType(const clsString& name) const;
  bool IsArray(int column) const { return info_.IsArray(column); }
  // The parent's column shown as column: the column itself without a column
  // map, the map's entry inside it, -1 outside it.
  int GetSourceColumn(int column) const override;
  int GetSourceColumn(const clsString& name) const { return GetSourceColumn(GetFieldIndex(name)); }
  // Display widths live in the root table's description; a derived set maps
  // the column first. 80 for a column outside the map.
  int GetColWidth(int column) const;
  // Sets the width in the root table through its first row; 0 when the
  // table has no rows or the column is outside the map.
  int SetColWidth(int column, int width);

  // The array-index entry of the column; 0 when the set has none for it.
  int GetFieldArrayIndex(int column) const final;
  // Changes an existing entry only; returns 1.
  int SetFieldArrayIndex(int column, int index);
  // Replaces the array-index list (a select fills it, one entry a column).
  void SetArrayIndexes(const clsCInts& indexes) { arrayIndexes_ = indexes; }
  const clsCInts& GetArrayIndexes() const { return arrayIndexes_; }
  // The element count of the field in that row; -1 when there is no row.
  int GetFieldArrayCount(int column, int row) const;

  // The description itself (rows make their fields from it).
  clsTableInfo& GetTableInfo() override { return info_; }
  const clsTableInfo& GetTableInfo() const override { return info_; }
  // Copies the description out (owner included); returns 1.
  int GetTableInfo(clsTableInfo& out) const;
  // Copies the given description's properties in (the owner stays this set;
  // the rows are not touched); 0 when its field count differs from its
  // number of type letters.
  int SetTableInfo(const clsTableInfo& info);
  // The same on the root table.
  int GetSourceTableInfo(clsTableInfo& out) { return GetRoot()->GetTableInfo(out); }
  int SetSourceTableInfo(const clsTableInfo& info) { return GetRoot()->SetTableInfo(info); }

  int GetTableId() const { return id_; }
  // The owning archive; null for a set without archive.
  clsArchivio* GetArchive() const { return archive_; }
  int GetQueryIndex() const { return queryIndex_; }
  void SetQueryIndex(int index) { queryIndex_ = index; }
  // The statement that built the set.
  const clsString& GetQuery() const { return query_; }
  void SetQuery(const clsString& query) { query_ = query; }
  // Why the last statement run in this set failed, in words for the user;
  // empty when the failing step gave no reason of its own.
  const clsString& GetFailure() const { return failure_; }
  // The condition added by the last reload from master sources.
  const clsString& GetQueryWhere() const { return masterCondition_; }
  void SetQueryWhere(const clsString& condition) { masterCondition_ = condition; }
  int GetFolderId() const { return info_.FolderId; }
  // The keys of the last ORDER BY: column + 1 ascending, -(column + 1)
  // descending.
  const clsCInts& GetOrderList() const { return orderList_; }
  void SetOrderList(const clsCInts& keys) { orderList_ = keys; }
  // Linked-field specifications added to this set ("name=spec", ",").
  const clsString& GetOwnLinkFields() const { return ownLinkFields_; }
  void SetOwnLinkFields(const clsString& text) { ownLinkFields_ = text; }

  // ----- Derivation -----
  // Makes this set a derived view of parent showing columnMap's columns of
  // it (an empty map shows every column as it is). The parent is not owned
  // and must outlive this set's rows. A parent that would close a cycle is
  // refused (false).
  bool SetParent(clsRowSet* parent, const clsCInts& columnMap);
  clsRowSet* GetParent() const { return parent_; }
  const clsCInts& GetColumnMap() const { return columnMap_; }
  // The table at the end of the chain of parents (this set for a table).
  clsRowSet* GetRoot();
  const clsRowSet* GetRoot() const;
  // The column of the root table that column shows through every column
  // map on the way; -1 when it shows none.
  int GetRootColumn(int column) const;

  // ----- Rows as variables -----
  // Defines the row's values as variables of the current session's current
  // level: prefix (with "." unless it is empty or ends with one) + "$ROW_INDEX"
  // holds the row index, then prefix + each field name (formula columns
  // aside) its text at the field's array index (empty for a missing row).
  // Returns the column count; 0 without an archive or current session.
  int AddVariables(const clsString& prefix, int row) override;

  // ----- Master sources -----
  // Appends a master source (owned by the set): every new row's detail
  // field takes the master query's current value of the master field.
  void AddMaster(const clsMaster& master);
  const clsPCollection<clsMaster>& GetMasters() const { return masters_; }
  // Sets the row's detail field of every master source to the master
  // query's current value of the master field (0 when the master query is
  // not open). Nothing for a missing row.
  void ApplyMasters(int row);
  void ClearMasters() { masters_.Clear(); }

  // ----- Cursor and navigation (each returns the new cursor) -----
  // The current row: an index, -1 before the first row, -2 past the last.
  int GetCurrentRow() const override { return cursor_; }
  int First();
  int Next();
  int Last();
  int Previous();
  // -1 and -2 are stored; -3 keeps an existing current row; an index is
  // stored when a row exists there; else -1 (negative) or -2.
  int SetCurrentRow(int row);
  bool Eof() const { return cursor_ == kPastLast || rows_.Count() == 0; }
  bool Bof() const { return cursor_ == kBeforeFirst || rows_.Count() == 0; }
  // Number of slots, empty ones included.
  int GetRowCount() const final { return rows_.Count(); }
  // What the set holds in memory of its own: its row slots, the chunks its
  // rows (a table's) or references (a result's) come from, and its columns.
  // A result's references count here, the rows they stand for in their
  // table.
  long long MemoryBytes() const;
  // What a result keeps for each of its columns besides the name's bytes:
  // the description's entry (a keyed node, its key and its name), the type
  // letter, the column map's and the element list's entries. A select list
  // names any column any number of times, so that a list of megabytes would
  // be millions of columns: each is charged with this to the statement's
  // budget as the list is read.
  static constexpr long long kColumnBytes = 160;
  // The row object; null for a negative index, an empty slot or past the end
  // (-3 is the current row).
  clsRow* GetRow(int row) const final;

  // ----- Typed field access -----
  // Getters give the type's default for a missing row, column or field:
  // empty text, 0, 0 with 2 decimals, the empty date.
  clsString GetTextField(int column, int row = kCurrentRow, int element = kCurrentElement) const final;
  clsString GetTextField(const clsString& name, int row = kCurrentRow,
                         int element = kCurrentElement) const override;
  int GetIntField(int column, int row = kCurrentRow, int element = kCurrentElement) const;
  int GetIntField(const clsString& name, int row = kCurrentRow, int element = kCurrentElement) const;
  unsigned long long GetU64Field(int column, int row = kCurrentRow, int element = kCurrentElement) const;
  unsigned long long GetU64Field(const clsString& name, int row = kCurrentRow,
                                 int element = kCurrentElement) const;
  double GetDoubleField(int column, int row = kCurrentRow, int element = kCurrentElement) const;
  double GetDoubleField(const clsString& name, int row = kCurrentRow, int element = kCurrentElement) const;
  clsCurrency GetCurrField(int column, int row = kCurrentRow, int element = kCurrentElement) const;
  clsCurrency GetCurrField(const clsString& name, int row = kCurrentRow, int element = kCurrentElement) const;
  clsDateTime GetDateField(int column, int row = kCurrentRow, int element = kCurrentElement) const;
  clsDateTime GetDateField(const clsString& name, int row = kCurrentRow, int element = kCurrentElement) const;

  // Setters: 0, or -1 when the row does not exist; a column outside the
  // description changes nothing. The row's modified flag is set.
  int SetTextField(int column, const clsString& value, int row = kCurrentRow, int element = kCurrentElement);
  int SetTextField(const clsString& name, const clsString& value, int row = kCurrentRow,
                   int element = kCurrentElement);
  int SetIntField(int column, int value, int row = kCurrentRow, int element = kCurrentElement);
  int SetIntField(const clsString& name, int value, int row = kCurrentRow, int element = kCurrentElement);
  int SetU64Field(int column, unsigned long long value, int row = kCurrentRow, int element = kCurrentElement);
  int SetU64Field(const clsString& name, unsigned long long value, int row = kCurrentRow,
                  int element = kCurrentElement);
  int SetDoubleField(int column, double value, int row = kCurrentRow, int element = kCurrentElement);
  int SetDoubleField(const clsString& name, double value, int row = kCurrentRow,
                     int element = kCurrentElement);
  int SetCurrField(int column, const clsCurrency& value, int row = kCurrentRow,
                   int element = kCurrentElement);
  int SetCurrField(const clsString& name, const clsCurrency& value, int row = kCurrentRow,
                   int element = kCurrentElement);
  int SetDateField(int column, const clsDateTime& value, int row = kCurrentRow,
                   int element = kCurrentElement);
  int SetDateField(const clsString& name, const clsDateTime& value, int row = kCurrentRow,
                   int element = kCurrentElement);

  // The row's height; 0 when there is no such row.
  int GetRowHeight(int row) const;
  // 0, or -1 when there is no such row.
  int SetRowHeight(int height, int row);

  // ----- Adding, copying and removing rows -----
  // A new row of the root table with one field per column, the
  // auto-increment column filled; appended there, the table's cursor on it.
  // Null when it cannot be appended.
  clsRowData* NewRow();
  // A new row read from one row record of length bytes in memory (the form
  // the table blocks hold, unscrambled). The reader never goes past length:
  // a record cut short or damaged leaves no row and gives false.
  bool AddRow(const char* record, int length);
  // A new row (for a derived set: in the root table plus a reference here),
  // its transient flag set or cleared, this set's cursor on it, the detail
  // fields of the master sources filled. Its index, or -1.
  int NewDataRow(bool transient = false);
  // Appends a new reference to row; its index, -1 when it cannot be made.
  int AddReference(clsRowData* row);
  // The target row takes the source's values (a deleted source makes it
  // deleted) but keeps its own auto-increment value. 0, or -1 when either
  // row does not exist.
  int CopyRow(int from, int to);
  // A new row holding a copy of row; its index, or -1.
  int DuplicateRow(int row, bool transient = false);
  // Marks the row deleted (through a reference: the table's row); a table
  // whose description removes at once removes it instead. 1, or 0 for no
  // row.
  int DeleteRow(int row);
  // DeleteRow for each listed index; returns 1.
  int DeleteRows(const clsCInts& rows);
  // On a query result: stops listing the rows flagged deleted (and empty
  // slots), closing up, so that it shows what a new select would without
  // running one. The cursor stays on its row; on a dropped one it goes to
  // the row that took its place, or to the new last row. A table keeps its
  // rows. How many were dropped.
  int DropDeleted();
  // The rows that are there and not flagged deleted. Counted once, then kept
  // while no row is deleted or undeleted elsewhere and no slot is emptied:
  // rows added since are counted alone, and a row deleted through a set of
  // this table (DeleteRow) takes one off.
  int LiveRowCount() const;
  // Deletes the row object and empties its slot (on a derived set only the
  // reference goes); returns 1 (0 for no row). A row that the set owns is
  // freed only after the open results referring to it are closed.
  int RemoveRow(int row);
  // RemoveRow for each slot index listed (not rows through a cursor), with
  // one pass over the open results for them all: linear in the rows, however
  // many. Returns how many rows went.
  int RemoveRows(const std::vector<int>& indexes);
  // The row's flags; true when there is no such row.
  bool GetDeleted(int row) const final;
  bool IsTransient(int row) const final;

  // ----- Object ids and the auto-increment column -----
  // The archive's next object id (0 without an archive).
  int NextId() override;
  // Raises the archive's counter to id (unsigned comparison); false when it
  // was already there or there is no archive.
  bool RaiseNextId(int id) override;
  // The row's object id; 0 when there is no such row.
  int GetRowIdObj(int row) const;
  // The first row with that id; -1 when none.
  int FindRowByIdObj(int id) const;
  // Adds 1 to the description's AutoIncValue and returns it. At the top of
  // the range (a file may set the counter there) it wraps round to the
  // bottom rather than overflow.
  int NewAutoIncValue() {
    return info_.AutoIncValue = static_cast<int>(static_cast<uint32_t>(info_.AutoIncValue) + 1u);
  }
  // Refused (false) below -1.
  bool SetAutoIncValue(int value);
  // Refused (false) outside the columns.
  bool SetAutoIncIndex(int column);
  // Both; 1 only when both succeed.
  int SetAutoInc(int column, int value);
  // The root table's auto-increment column; -1 when none.
  int GetAutoIncIndex() const { return GetRoot()->info_.AutoIncIndex; }

  // ----- Columns with their values (row_set_fields.cpp) -----
  // Adds a column to the description and a field of that type to every row
  // owning its fields, set to the formula's text result for that row (empty
  // for an empty formula). The new column's index; -1 when the name exists.
  int AddField(const clsString& name, char type, const clsString& formula, bool temporary = false);
  // Removes the named column of the root table from every row and from the
  // description; false when the root table has no such field.
  bool RemoveField(const clsString& name);

  // ----- Row formulas and field changes (row_formulas.cpp) -----
  // Row formulas see the row's fields as variables (AddVariables with the
  // Table Name as prefix) and count as true when their text result begins
  // with a non-zero integer ("0.9" is false).
  //
  // The number of rows for which the formula is true; with stopAtFirst 0 or 1.
  int CountIf(const clsString& formula, bool stopAtFirst);
  // Removes every row for which the formula is false (a result loses its
  // references, a table its rows, after closing the open results that show
  // them) and closes up the slots; the remaining row count.
  int FilterRows(const clsString& formula);
  // Sets the named field of each row (every row, or the listed indexes) to
  // the formula's result, or with rowNumber to the row's position in the
  // walk; with quote the text is stored as it is, unevaluated. A formula that
  // fails on any row changes nothing and gives 0; otherwise 1.
  int UpdateField(const clsString& name, const clsString& formula, bool allRows, bool quote, bool rowNumber,
                  const clsCInts& rows);
  // Cuts the named field's text at separator: the row keeps the first piece,
  // each further piece goes into a copy of the row appended at the end
  // (copies are not split again). Returns 1.
  int SplitColumn(const clsString& name, char separator, bool allRows, const clsCInts& rows);
  // Every row drops the trailing blanks of its text fields; true.
  bool TrimAll();
  // Renames a field in the root table's description (false when oldName is
  // absent or newName exists).
  bool RenameField(const clsString& oldName, const clsString& newName);
  // Swap or move two fields of the root table, in its description and in
  // every row; a derived set maps the columns first. False for a column
  // outside the set or the table.
  bool ExchangeFields(int a, int b);
  bool MoveField(int from, int to);

  // ----- Table file form (clsTableFileWriter, clsTableFileReader) -----
  // clsTableFileWriter(file, key).Write(*this, structureOnly, modifiedOnly).
  int SaveTable(clsFile& file, int key, bool structureOnly, bool modifiedOnly);
  // clsTableFileReader(file, key, formatVersion).Load(*this, recover), the
  // archive's key widened to 64 bits and split in halves. Never throws.
  int LoadTable(clsFile& file, int keyLow, int keyHigh, int formatVersion, bool recover);
  // clsTableFileReader(file, key, any version).LoadRowChanges(*this).
  bool LoadRowChanges(clsFile& file, int keyLow, int keyHigh);
  // Set by a load that met a damaged block.
  bool IsCorrupted() const { return info_.Corrupted != 0; }

  // ----- SQL dialect (select.cpp, where.cpp, ordering.cpp, statements.cpp) -----
  // Runs a select into this set: the row count, -1 on failure, -3 for a join
  // without "on". deleteMode flags the matching table rows deleted instead of
  // collecting them; firstOnly stops at the first match when there is no
  // order by clause. A failed select leaves the set cleared or partly built.
  // The text becomes the set's query: a caller that has no further use for
  // it moves it in (a statement may be megabytes, and each copy of it lives
  // as long as the statement runs).
  int Select(clsString sql, bool deleteMode, bool firstOnly);
  // Records why the statement failed and returns -1.
  int Fail(const clsString& why) {
    failure_ = why;
    return -1;
  }
  // The single-table select over clauses split by SplitSelect; the row
  // count, or -1.
  int SelectTable(const clsStrings& clauses, bool deleteMode, bool firstOnly);
  // Sort-merge join of this set's rows with table; kind 1 left, 2 right,
  // 3 inner. The new row count, or -1 (the set cleared) when the key lists
  // differ in length, a key is absent or the right-hand query fails.
  int Join(int kind, const clsString& selectList, const clsString& leftFields, const clsString& rightFields,
           const clsString& table);
  // Runs the set's select again (a query text beginning with lower-case
  // 's'); -1 otherwise or on failure. The cursor is -1 first.
  int Reload();
  // Compacts the statement in place; clauses receives its select, from,
  // where, order by and having clauses keyed by their keywords. The reading
  // spends the archive's budget (a statement's text may be megabytes):
  // after the compaction and after the split.
  void SplitSelect(clsString& sql, clsStrings& clauses) const;

  // Applies a condition of the engine's condition language to the parent
  // (or, inPlace, to this set): 1 when applied, 0 when it cannot be parsed or
  // there is no source.
  int Filter(const clsString& condition, bool deleteMode, bool firstOnly, bool inPlace);

  // Orders the rows by an ORDER BY text; false (rows unmoved) when a key
  // names no column. The cursor is 0 whenever it returns true.
  bool Sort(const clsString& ordering);
  // The sort's comparison under the order list of the set owning a.
  int CompareRows(const clsRow* a, const clsRow* b) const;
  // Stores the ordering as the root table's Order By; nothing is sorted.
  void SetOrderBy(const clsString& ordering) { GetRoot()->info_.OrderBy = ordering; }
  // Sorts by fields ("*" or empty: all columns) then mergeField, and flags
  // deleted every considered row equal to the kept row before it in every
  // listed column; with a merge column the kept row gathers the duplicates'
  // texts joined by separator. Only the listed rows are considered unless
  // allRows. The number of row slots afterwards.
  int DistinctRows(const clsString& fields, const clsString& mergeField, const clsString& separator,
                   bool allRows, const clsCInts& rows);
  // DistinctRows over every column but field, gathering field.
  int MergeColumn(const clsString& field, const clsString& separator, bool allRows, const clsCInts& rows);
  // Renumbers orderField so that sorting by it moves the row at from to to;
  // always true.
  bool MoveRow(int from, int to, const clsString& orderField);

  // Statements. Insert: 1 when its rows were added, -1 otherwise. Update: the
  // number of rows updated, -1 on failure (no row changes when any formula
  // fails). Delete: the row count of the carrying select (0), -1 on failure.
  // On an ODBC-attached table each sends its statement to the table's link
  // and gives 1 when the link ran it (also when it changed no row), -1 when
  // it failed or the link is missing. Every failure records its reason
  // (GetFailure).
  //
  // An insert adds every row of its values, "values(1,'a'),(2,'b')", or
  // none: it fails, adding nothing, when a field it names is not in the
  // table, when a row gives more values than fields, or, with a list of
  // fields, fewer (without one, the fields left over stay empty), or when
  // anything but further rows follows the values.
  int Insert(const clsString& statement);
  int Insert(const clsString& table, const clsString& fields, const clsString& values);
  int Update(const clsString& statement);
  int Delete(const clsString& statement);
  // True when the statement's word at wordIndex names an ODBC-attached table
  // whose link exists and the statement, as written, went to it; result is
  // then 1 when the link ran it, -1 when it failed.
  bool PassToOdbc(const clsString& statement, int wordIndex, int& result);

  // ----- Text import and export (text_io.cpp) -----
  // A row's line is its fields' text forms (array elements joined by the
  // array separator) separated by a tab (mode 0) or ";" (mode 1); other
  // modes give empty lines. The header line holds the column names, each in
  // double quotes, separated by tabs.
  //
  // Appends the header line when header is set, then one line per row: every
  // slot in order, or with listed the listed row indexes in list order.
  // Empty slots and transient rows are skipped; deleted rows are written.
  // Returns 1.
  int SaveToList(clsStrings& out, bool trim, int mode, const clsString& arraySeparator, bool listed,
                 const clsCInts& rows, bool header);
  // The same lines handed to sink one at a time. Each counts as a row
  // against the statement budget as it is made; what sink keeps of it
  // counts as sink counts it.
  int SaveToLines(const std::function<void(const clsString&)>& sink, bool trim, int mode,
                  const clsString& arraySeparator, bool listed, const clsCInts& rows, bool header);
  // SaveToList, then writes the lines to path (created or replaced), each
  // ended by CR LF. 1 when the file was written, 0 when it could not be.
  int SaveToTxt(const clsString& path, bool trim, int mode, const clsString& arraySeparator, bool listed,
                const clsCInts& rows, bool header);
  // Merges tab-separated lines into the table behind the set: a line whose
  // auto-increment value names a row of the set updates it, any other line
  // adds a row; the master sources are applied to each row filled. With
  // header line 0 names the columns of the values; with clearFirst every row
  // of the table and the set is removed first; with crossTable the next line
  // holds labels and each data line (key, value 1, value 2 ...) gives one
  // row per value: label i, key, [label 0,] value i through the header's
  // columns. Then runs the set's statement again and returns Reload's
  // result.
  //
  // Every line is checked before anything changes: a line holding more
  // values than there are columns to take them, a key value that is not a
  // whole number, or a value its field cannot take (read as the field's
  // type reads it, ReadTextLine) stops the merge with nothing changed and
  // -1; the reason, with the line's number, is the archive's last failure,
  // and badLine (when given) receives the number from 1, 0 otherwise.
  int MergeFromList(const qarnbase::clsCStrings& lines, bool trim, const clsString& arraySeparator,
                    bool header, bool clearFirst, bool crossTable, int* badLine = nullptr);
  // Reads the text file's lines, then MergeFromList. A file that cannot be
  // opened or read to its end changes nothing: -1, badLine 0, and the
  // reason (the system's) is the archive's last failure.
  int MergeFromTxt(const clsString& path, bool trim, const clsString& arraySeparator, bool header,
                   bool clearFirst, bool crossTable, int* badLine = nullptr);
  // GetFieldValues: see "Current row values" below.
  // Appends the current row's field texts (element 0) in column order.
  void GetAllFieldValues(qarnbase::clsCStrings& out) const;
  // Sets every field of the current row but the detail fields of the master
  // sources from the text at its column's position; an auto-increment value
  // of 0 then takes the table's current counter value (none is drawn). A
  // value its field cannot take (ReadFieldText) changes nothing and is the
  // archive's last failure, with the reason and the field.
  void SetAllFieldValues(const qarnbase::clsCStrings& values);

  // ----- Finding, comparing and merging rows (find_rows.cpp) -----
  // The searches walk the row slots in order, skip empty slots and do not
  // skip deleted or transient rows. With fromNext a search starts after the
  // cursor (from -1 or -2 at row 0); with move the cursor takes the result.
  // Each returns the first matching row, or -2 (with move the cursor is then
  // -2). A row's field matches a value when the field's kind-checked
  // comparison gives 0: a value of another kind never matches, and the text
  // and int searches make their probe of the column's own type.
  //
  // Every listed column holds the listed int (a missing value counts as 0).
  int FindRowByColumns(const clsCInts& columns, const clsCInts& values, bool fromNext, bool move);
  int FindRowByField(int column, const clsField* value, bool fromNext, bool move);
  int FindRowByStrColumn(int column, const clsString& text, bool fromNext, bool move);
  int FindRowByIntColumn(int column, int value, bool fromNext, bool move);
  int FindRowByIntName(const clsString& name, int value, bool fromNext, bool move);
  // Columns of type H, I or L search for the text's decimal value.
  int FindRowByStrName(const clsString& name, const clsString& text, bool fromNext, bool move);
  // The first row (from row 0) whose low field is at most value and whose
  // high field is at least value.
  int FindRowByRange(const clsString& lowName, const clsString& highName, const clsField* value, int unused,
                     bool move);
  // Empties rowIds, then appends for each value the object id of the first
  // row holding it: with an empty fieldName any column's text (at its
  // array index) matching the value under mode, else the value matching the
  // named column's text. False at the first value found nowhere, for a
  // fieldName naming no column and for a set without row slots.
  bool SearchByValues(const clsString& fieldName, const clsStrings& values, clsCInts& rowIds,
                      qarnbase::tagStringCompare mode);
  // The first row index at which both sets have a row and the rows differ
  // in a column of this set's description; -2 when there is none.
  int CompareTables(const clsRowSet& other) const;
  // Each row of other overwrites the row of this set with the same object
  // id, or a new row (NewRow) when none has it; copyId is passed to the
  // row copy. False when a failure was raised.
  bool MergeRows(const clsRowSet& other, bool copyId);
  // The longest text (element 0) of the column over the rows; 0 for none.
  int GetMaxColumnWidth(int column) const;

  // ----- Linked fields and master sources (linked_fields.cpp) -----
  // Rebuilds the lookups: one clsLinkedField per non-empty item of the root
  // table's LinkFields text and of the set's own linked-field text (items
  // cut at ",").
  void BuildLinkedFields();
  // The root table's LinkFields text; the setter replaces it (lookups that
  // sets built before stay as they are).
  clsString GetLinkedFields() const;
  void SetLinkedFields(const clsString& text);
  // Replaces the set's own linked-field text and rebuilds; returns 0.
  int MergeLinkedFields(const clsString& text);
  // The first lookup of that field name; null when there is none.
  clsLinkedField* FindLinkedField(const clsString& field) const;
  // The display text of key / the key of a display text; empty when the
  // set has no linked field of that name.
  clsString GetLinkedFieldValue(const clsString& field, const clsString& key);
  clsString GetLinkedFieldKey(const clsString& field, const clsString& value);
  // Reloads the lookup for row; its pair count, 0 without such a field.
  int ReloadLinkedField(const clsString& field, int row);
  // Empties out, then copies the lookup's pairs (display texts under their
  // keys); the count of out.
  int GetLinkedFieldValues(const clsString& field, clsStrings& out);

  void ClearMasterSources() { ClearMasters(); }
  // Appends a copy; its position, -1 when the list cannot grow.
  int AddMasterSource(const clsMaster& master);
  // Appends this set's column of each master's detail field (-1 when
  // absent); the count of out.
  int GetMasterDestFields(clsCInts& out) const;
  // Runs statement again restricted to the masters' current keys: its
  // select clause, then " where " condition and each detail field = master
  // value joined by " and ", then its order by clause (its own where clause
  // is dropped). The reloaded row count; -1 when the statement has no
  // clause, is no select, fails, or a master's detail field is not a column
  // of the set (a field name is never spliced unchecked).
  int ReloadFromMasterSources(const clsString& statement, const clsString& condition);

  // ----- Current row values (query_rows.cpp) -----
  // For the current row (nothing when the cursor is on none), appends one
  // item per name of the comma-separated list under that name: the field's
  // text at its array index; "DummyROWID" gives the row's object id; a name
  // written "=name" has its value evaluated as a formula by the archive's
  // current session. The count of out.
  int GetFieldValues(const clsString& names, clsStrings& out);

  // ----- Formulas of the set's rows (row_set_session.cpp) -----
  // The current session's Solve (both flags false); -1 and an empty result
  // without an archive or a session.
  int SolveFormula(const clsString& formula, clsString& result) override;

 private:
  // The table file's reader and writer fill and read the description and
  // the row slots as the file holds them.
  friend class clsTableFileReader;
  friend class clsTableFileWriter;

  // ExchangeFields (exchange) or MoveField on the root table: its
  // description, then every row the same way.
  bool RearrangeColumns(int a, int b, bool exchange);
  // How many rows ahead of the cursor Next fetches the bytes of a row's
  // texts (and its block twice as far): far enough for the fetch to arrive
  // before the reader does.
  static constexpr int kReadAhead = 8;
  // The row index for a row argument (-3 resolved to the cursor).
  int ResolveRow(int row) const { return row == kCurrentRow ? cursor_ : row; }
  // The element for an element argument (see the header comment).
  int ResolveElement(int column, int element) const {
    return element >= 0 ? element : GetFieldArrayIndex(column);
  }
  // The row and column for a typed access; null for a missing row or a
  // column outside the description.
  const clsRow* FieldRow(int column, int row) const;
  template <class T>
  int SetTyped(int column, const T& value, int row, int element);
  // Appends a row; the set takes ownership. Its index, or -1 (the row is
  // then deleted).
  int AppendRow(clsRow* row);
  // The root's auto-increment column when it holds integers; -1 otherwise.
  int IntegerAutoIncColumn() const;

  // One "name=formula" of an update; column is the set's column of name, -1
  // when it names none (the formula still runs and sets the variable).
  struct clsAssignment {
    clsString name;
    clsString formula;
    int column;
    // A formula that is a value written as it stands (a quoted text, a
    // number): the field reads that value as an insert's, once, and
    // stored is what it writes.
    bool literal = false;
    clsString stored;
  };
  // An update may carry millions of assignments: they are kept in blocks,
  // so that no step of reading them moves them all to a larger array.
  using clsAssignments = std::deque<clsAssignment>;
  // The update's assignments over the selected rows, each formula compiled
  // once into reads of the row's columns (statements.cpp). False, with
  // nothing changed, when a formula or the session's state needs the
  // formula language itself; the update then evaluates each row's formulas.
  // True with refused set, and nothing changed, when a result is one its
  // field cannot take (ReadFieldText's reason and the field's name).
  // Which assignments write their column last: an earlier one's value is
  // overwritten in the same row, so only the last is written (an update of
  // millions of assignments writes each row's columns once). Found before
  // anything is written, the budget looked at as a list's reading does.
  std::vector<char> WrittenAssignments(const clsAssignments& pairs) const;
  // written: WrittenAssignments(pairs).
  bool UpdateCompiled(const clsAssignments& pairs, const std::vector<char>& written, clsUser& user,
                      std::string& refused);
  // What an insert of rows rows into table (fields: its field list, empty
  // for all), whose values' texts take texts bytes in the statement, keeps
  // while it runs: each value's text and end, and each row's place (the
  // rows it makes in the table stay there). 0 for a table the archive lacks.
  long long ExpectedInsertBytes(const clsString& table, const clsString& fields, long long rows,
                                long long texts);
  // Insert of rows whose values lists are already found (statements.cpp):
  // valueList(r) gives the list of row r, r below rows, each read from where
  // it stands (a statement may carry millions of rows, and a text of its own
  // for each would take many times the statement's memory).
  int InsertRows(const clsString& table, const clsString& fields, size_t rows,
                 const std::function<const clsString&(size_t)>& valueList);

  // Filter over an explicit source set whose column names the condition
  // uses (where.cpp). With selected, the rows a select would reference are
  // listed there (their data, in table order) and no reference is made.
  int FilterSource(clsRowSet* source, const clsString& condition, bool deleteMode, bool firstOnly,
                   bool inPlace, std::vector<clsRow*>* selected = nullptr);
  // Orders rows (none null) by an ORDER BY text as Sort orders the set's
  // rows, and sets the order list. False (rows unmoved) when a key names no
  // column; reordered tells whether any key was read.
  bool OrderRows(const clsString& ordering, std::vector<clsRow*>& rows, bool& reordered);
  // Appends a reference to each selected row in the order of the ORDER BY
  // text: the references then lie in memory in the order they are read. False
  // as Sort, the references then made in the given order.
  bool AddOrdered(const clsString& ordering, std::vector<clsRow*>& selected);
  // Replaces this set's rows by copies of the rows the link of the
  // ODBC-attached table sends for this set's columns (SelectLinkedRows with
  // the set's query text and where); the set then owns them and is no
  // longer derived. The row count; -1 when the link is missing or the
  // statement failed.
  int SelectOdbc(clsRowSet* table, const clsString& where);
  // Replaces the row slots by rows, in that order (the set takes ownership).
  void ReplaceRows(const std::vector<clsRow*>& rows);
  // An estimate of what a copy of row, one of this set's, takes in memory:
  // the row, a field per column and the bytes of its texts.
  long long RowBytes(const clsRow& row) const;
  // The search loop of the FindRowBy operations (find_rows.cpp).
  template <class Test>
  int FindRowWhere(int start, bool move, Test&& test);
  // The start row of a search: after the cursor with fromNext, else 0.
  int SearchStart(bool fromNext) const { return fromNext && cursor_ >= 0 ? cursor_ + 1 : 0; }
  // Makes room for more row slots beyond the count, when memory allows.
  void ReserveRows(size_t more);
  // The arena a table's new rows and a result's references come from, made
  // on first use.
  clsRowArena* RowArena();

  clsPCollection<clsRow> rows_{1};
  // What LiveRowCount last counted: the rows not deleted among the first
  // `listed`, under the deletion epoch and the slot changes it saw.
  struct clsLiveCount {
    int listed = -1;
    int live = 0;
    unsigned epoch = 0;
    unsigned slots = 0;
  };
  mutable clsLiveCount liveCount_;
  // Moves on whenever a slot of rows_ is emptied or the list is rebuilt.
  unsigned slotChanges_ = 0;
  // What DropDeleted knows without a pass: under this deletion epoch and
  // these slot changes the set listed no deleted row and no empty slot but
  // the one at `pending` (-1: none), deleted through it.
  struct clsDropState {
    bool known = false;
    unsigned epoch = 0;
    unsigned slots = 0;
    int pending = -1;
  };
  clsDropState drop_;
  // The memory of the rows this table made, or of the references this result
  // holds; let go on Clear, and freed once the last of them is deleted.
  clsRowArena* rowArena_ = nullptr;
  clsCInts orderList_;
  clsCInts columnMap_;
  clsCInts arrayIndexes_;
  int cursor_ = kBeforeFirst;
  clsArchivio* archive_;
  clsRowSet* parent_ = nullptr;
  clsString query_;
  clsString failure_;
  clsString masterCondition_;
  clsPCollection<clsMaster> masters_{1};
  clsString ownLinkFields_;
  int id_ = 0;
  clsTableInfo info_;
  int queryIndex_ = -1;
  // The built linked-field lookups (BuildLinkedFields), owned.
  clsPCollection<clsLinkedField> linkedFields_{1};
};

}  // namespace orvante
