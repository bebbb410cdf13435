// clsRowSet: one table of an archive or the result of one query.
//
// A table owns its rows: each a clsRowData owning its fields. A result
// derived from another row set (its parent) holds one clsRowReference per
// row, pointing at a row of its source, and shows the source's columns
// through its column map (entry i is the parent's column shown as column i).
//
// Row arguments are a row index, or -3 for the current row. Slots may be
// empty (a removed row that was not the last); operations that walk the rows
// skip them; trailing empty slots are always dropped.
//
// The set is its rows' owner in the record model's sense: it implements
// clsRowOwner, through which rows draw their ids and reach the description.
//
// No operation throws for a bad row, column or element: getters give their
// defaults, row operations -1 or 0. Not thread-safe: the archive's callers
// serialise access.
#pragma once

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/record/row_owner.h"
#include "QarnOrvante/record/table_info.h"

namespace orvante {

using qarnbase::clsCInts;
using qarnbase::clsPCollection;
using qarnbase::clsString;

class clsArchivio;
class clsRow;
class clsRowData;

class clsRowSet : public clsRowOwner {
 public:
  // Row arguments with a meaning of their own.
  enum : int { kBeforeFirst = -1, kPastLast = -2, kCurrentRow = -3 };

  // An empty set with an empty description owned by it; its object id is
  // the archive's next id (0 without an archive). The caller keeps the
  // archive alive for the set's whole life.
  explicit clsRowSet(clsArchivio* archive);
  clsRowSet(const clsRowSet&) = delete;
  clsRowSet& operator=(const clsRowSet&) = delete;
  virtual ~clsRowSet();

  // Deletes every row object (a derived set's references only), forgets the
  // parent and the column map, empties the description and sets the cursor
  // to -1.
  void Clear();

  // ----- Description and columns -----
  int GetColCount() const override { return info_.GetColCount(); }
  // The column of the named field (letter case ignored); -1 when absent.
  int GetFieldIndex(const clsString& name) const { return info_.GetFieldColumn(name); }
  clsString GetFieldName(int column) const { return info_.GetFieldName(column); }
  bool HasField(const clsString& name) const { return GetFieldIndex(name) >= 0; }
  clsString GetFields() const { return info_.GetFields(); }
  const clsString& GetFieldTypes() const { return info_.FieldTypes; }
  // The table name held by the description.
  clsString GetName() const override { return info_.TableName; }
  void SetName(const clsString& name) { info_.TableName = name; }
  // The type letter; 'T' out of range.
  char GetFieldType(int column) const;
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

  // The description itself (rows make their fields from it).
  clsTableInfo& GetTableInfo() override { return info_; }
  const clsTableInfo& GetTableInfo() const override { return info_; }
  // Copies the description out (owner included); returns 1.
  int GetTableInfo(clsTableInfo& out) const;
  // Copies the given description's properties in (the owner stays this set;
  // the rows are not touched); 0 when its field count differs from its
  // number of type letters.
  int SetTableInfo(const clsTableInfo& info);

  int GetTableId() const { return id_; }
  // The owning archive; null for a set without archive.
  clsArchivio* GetArchive() const { return archive_; }
  int GetQueryIndex() const { return queryIndex_; }
  void SetQueryIndex(int index) { queryIndex_ = index; }

  // ----- Derivation -----
  // Makes this set a derived view of parent showing columnMap's columns of
  // it (an empty map shows every column as it is). The parent is not owned
  // and must outlive this set's rows.
  void SetParent(clsRowSet* parent, const clsCInts& columnMap);
  clsRowSet* GetParent() const { return parent_; }
  const clsCInts& GetColumnMap() const { return columnMap_; }
  // The table at the end of the chain of parents (this set for a table).
  clsRowSet* GetRoot();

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
  int GetRowCount() const { return rows_.Count(); }
  // The row object; null for a negative index, an empty slot or past the end
  // (-3 is the current row).
  clsRow* GetRow(int row) const;

  // ----- Typed field access -----
  // The field's text (element -1: the whole value of an array field as its
  // text form); empty for a missing row, column or field.
  clsString GetTextField(int column, int row = kCurrentRow, int element = -1) const;
  clsString GetTextField(const clsString& name, int row = kCurrentRow, int element = -1) const override;
  // The field as an int; 0 for a missing row, column or field. A negative
  // element reads element 0.
  int GetIntField(int column, int row = kCurrentRow, int element = 0) const;
  int GetIntField(const clsString& name, int row = kCurrentRow, int element = 0) const;

  // ----- Adding and removing rows -----
  // A new row of the root table with one field per column, the
  // auto-increment column filled; appended there, the table's cursor on it.
  // Null when it cannot be appended.
  clsRowData* NewRow();
  // A new row (for a derived set: in the root table plus a reference here),
  // its temporary flag set or cleared, this set's cursor on it. Its index,
  // or -1.
  int NewDataRow(bool transient = false);
  // Appends a new reference to row; its index, -1 when it cannot be made.
  int AddReference(clsRowData* row);
  // Deletes the row object and empties its slot; returns 1 (0 for no row).
  int RemoveRow(int row);

  // ----- Object ids and the auto-increment column -----
  // The archive's next object id (0 without an archive).
  int NextId() override;
  // Raises the archive's counter to id (unsigned comparison); false when it
  // was already there or there is no archive.
  bool RaiseNextId(unsigned id) override;
  // The row's object id; 0 when there is no such row.
  int GetRowIdObj(int row) const;
  // The first row with that id; -1 when none.
  int FindRowByIdObj(int id) const;
  // Adds 1 to the description's AutoIncValue and returns it.
  int NewAutoIncValue() { return ++info_.AutoIncValue; }
  // The root table's auto-increment column; -1 when none.
  int GetAutoIncIndex();

 private:
  // The row index for a row argument (-3 resolved to the cursor).
  int ResolveRow(int row) const { return row == kCurrentRow ? cursor_ : row; }
  // Appends a row; the set takes ownership. Its index, or -1 (the row is
  // then deleted).
  int AppendRow(clsRow* row);

  clsPCollection<clsRow> rows_{1};
  clsCInts columnMap_;
  int cursor_ = kBeforeFirst;
  clsArchivio* archive_;
  clsRowSet* parent_ = nullptr;
  int id_ = 0;
  clsTableInfo info_;
  int queryIndex_ = -1;
};

}  // namespace orvante
