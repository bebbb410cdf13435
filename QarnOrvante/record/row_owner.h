// clsRowOwner: what a row needs from the row set that owns it.
//
// Rows live in row sets of the archive engine, a layer above the record
// model. The record model reaches its owner only through this interface, so
// it never depends on the engine: the engine's clsRowSet implements it, and
// the record model's tests use a small stand-in of their own.
//
// Rows hold plain pointers to their owner and never delete it; the owner
// outlives its rows. Not thread-safe: the owner's callers serialise access.
#pragma once

#include "QarnBase/string.h"
#include "QarnOrvante/record/table_info.h"

namespace orvante {

class clsRowOwner {
 public:
  // The archive's object counter advanced by one; every new row takes its
  // id from it.
  virtual int NextId() = 0;
  // Raises the archive's object counter to id when the counter is lower
  // (ids compare as the unsigned values the file stores) and returns true;
  // otherwise false, nothing changes.
  virtual bool RaiseNextId(int id) = 0;
  // The number of fields of the owner's table description.
  virtual int GetColCount() const = 0;
  // The column of the source row set that column stands for: column itself
  // without a column map, the map's entry inside it, -1 outside it.
  virtual int GetSourceColumn(int column) const = 0;
  // The table description: rows make their fields from its type letters and
  // formulas, and read and set their display widths in it.
  virtual clsTableInfo& GetTableInfo() = 0;
  virtual const clsTableInfo& GetTableInfo() const = 0;
  // The table name held by the description.
  virtual clsString GetName() const = 0;
  // The cursor: a row index, -1 before the first row, -2 past the last.
  virtual int GetCurrentRow() const = 0;
  // The text of the named field (letter case ignored) in row (-3: the
  // current row); element -1 is the whole value. Empty when the field or
  // the row is absent.
  virtual clsString GetTextField(const clsString& name, int row, int element) const = 0;

  // ----- Formula services (the owner reaches the archive's session) -----
  // Defines the variables of one row (-3: the current row) in the parser of
  // the archive's current session: prefix, "." unless the prefix is empty
  // or already ends with one, then "$ROW_INDEX" holds the row index and each
  // column name (formula columns aside) the column's text in that row.
  // Returns the column count; 0 when there is no session.
  virtual int AddVariables(const clsString& prefix, int row) = 0;
  // Evaluates formula with the current session's parser into result (its
  // text, whatever the outcome); the parser's result code, 0 for success,
  // -1 when there is no session (result empty).
  virtual int SolveFormula(const clsString& formula, clsString& result) = 0;

 protected:
  clsRowOwner() = default;
  clsRowOwner(const clsRowOwner&) = default;
  clsRowOwner& operator=(const clsRowOwner&) = default;
  // Not public: a row never deletes its owner.
  ~clsRowOwner() = default;
};

}  // namespace orvante
