// What the spreadsheet operations of clsArchivio (sheets.cpp,
// sheet_import.cpp) share: the compute cell, a finder of cells by row and
// column inside one query, and the scope that takes a session's
// capabilities away while outside formulas run.
//
// Not thread-safe: the archive's callers serialise access.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "QarnBase/string.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

// One formula cell while ComputeSheets runs; owned by its compute array.
class clsComputeCell {
 public:
  int32_t IdCell = 0;
  clsString VarName;
  clsString Formula;
  clsString Value;  // starts as the stored value
  clsString Error;
  bool Changed = false;
  // The cell's row in ComputeSheets' cells query.
  int32_t QueryRow = -1;
  // The last pass that changed the value (0: none).
  int32_t LastChange = 0;
};

// The cells of one sheet inside a query, found by (row, column): the first
// row of the query that holds the pair wins, as a scan from the top would
// find it. Rows added through Add are found afterwards. The query must
// outlive the index.
class clsSheetCellIndex {
 public:
  // Indexes the rows of query; sheetColumn, rowColumn and columnColumn are
  // the query's columns of idSheet, Row and Column.
  clsSheetCellIndex(clsRowSet& query, int sheetColumn, int rowColumn, int columnColumn);
  // The query row of the cell; -1 when there is none.
  int Find(int row, int column) const;
  // A new cell of idSheet at (row, column), added to the query (and so to
  // its table) and made current; its query row, or -1.
  int Add(int idSheet, int row, int column);
  // Find, then Add when there is none; newCell tells which happened.
  int FindOrAdd(int idSheet, int row, int column, bool& newCell);

 private:
  static uint64_t Key(int row, int column) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(column);
  }
  clsRowSet& query_;
  int sheetColumn_;
  int rowColumn_;
  int columnColumn_;
  std::unordered_map<uint64_t, int> rows_;
};

// Clears a parser's capabilities for its lifetime and gives them back
// afterwards: formulas that come from outside (imported cells, XML facts,
// sheets of any origin) may compute but not reach files or run anything.
// Clearing every bit also covers bits added later.
class clsUntrustedScope {
 public:
  explicit clsUntrustedScope(clsParser& parser) : parser_(parser), saved_(parser.GetCapabilities()) {
    parser_.SetCapabilities(0);
  }
  ~clsUntrustedScope() { parser_.SetCapabilities(saved_); }
  clsUntrustedScope(const clsUntrustedScope&) = delete;
  clsUntrustedScope& operator=(const clsUntrustedScope&) = delete;

 private:
  clsParser& parser_;
  uint32_t saved_;
};

// The sheet, row and column of every slot of ZSYST_CELLS in table order,
// taken once by ComputeSheets and lent to sums over ranges: a sum scans the
// table from its first row, and reading three fields of every row through
// the record model costs far more than comparing plain integers. The
// formulas that run meanwhile have no capabilities, and ComputeSheets itself
// writes only values and errors, so the keys stay true; a sum still checks
// that the table has as many slots as were taken.
class clsSheetCellKeys {
 public:
  struct Key {
    int32_t sheet = 0;
    int32_t row = 0;
    int32_t column = 0;
    bool slot = false;     // the slot holds a row (the cursor stops there)
    bool deleted = false;  // a deleted row is not a cell
  };
  explicit clsSheetCellKeys(const clsRowSet& table);
  const clsRowSet* Table() const { return table_; }
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  const clsRowSet* table_;
  std::vector<Key> keys_;
};

// "select * from ZSYST_CELLS where idSheet=<id> and Row>=<firstRow> and
// Column>=<firstColumn> order by Row,Column": the cells of a sheet from a
// corner on.
clsString SheetRegionQuery(int idSheet, int firstRow, int firstColumn);

// A query that the archive closes when the scope ends (also on an
// exception); Index() is -1 when it did not open.
class clsScopedQuery {
 public:
  clsScopedQuery(clsArchivio& archive, const clsString& sql);
  ~clsScopedQuery();
  clsScopedQuery(const clsScopedQuery&) = delete;
  clsScopedQuery& operator=(const clsScopedQuery&) = delete;
  int Index() const { return index_; }
  // The result; null when it did not open.
  clsRowSet* Rows() const;

 private:
  clsArchivio& archive_;
  int index_;
};

}  // namespace orvante
