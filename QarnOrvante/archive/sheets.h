// clsSheets: the spreadsheet engine of an archive, whose sheet operations
// it gives clsArchivio; and what its operations share: the compute cell, a
// finder of cells by row and column inside one query, and the scope that
// takes a session's capabilities away while outside formulas run.
//
// Not thread-safe: the archive's callers serialise access.
#pragma once

#include <cstdint>
#include <string>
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
  // The slots of the live cells of a sheet within rows r1..r2 and columns
  // c1..c2, in table order: found through the cells sorted by place, so a
  // sum costs its own range rather than a scan of every cell before it.
  void SlotsIn(int sheet, int r1, int c1, int r2, int c2, std::vector<int>& slots) const;
  // The sheet a code named when a sum first asked for it: the sheets do not
  // change while formulas compute, and a query per sum cost more than the sum.
  const int* SheetOf(const clsString& code) const;
  void RememberSheet(const clsString& code, int idSheet) const;

 private:
  struct Place {
    int32_t sheet;
    int32_t row;
    int32_t column;
    int32_t slot;
    auto operator<=>(const Place&) const = default;
  };
  const clsRowSet* table_;
  std::vector<Key> keys_;
  std::vector<Place> places_;                            // the live cells by sheet, row, column, slot
  mutable std::unordered_map<std::string, int> sheets_;  // code, byte for byte: idSheet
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

// The spreadsheet tables of an archive: clsArchivio is one, so its sheet
// operations are these.
//
// Sheets are rows of ZSYST_SHEETS (code, column widths and row heights as
// integer arrays: element i sizes column or row i, 0 the default size, a
// negative size a hidden one), cells rows of ZSYST_CELLS (row and column
// from 1), styles rows of ZSYST_STYLES. While sheets are computed the cell
// at row r, column c of the sheet with code K is the variable "$K.<address>"
// ($Budget.B3). Every operation needs a current session and otherwise
// returns the value given last in brackets; a missing sheet or style
// changes nothing.
//
// Sheet formulas run with no capabilities (no files, no writes, no
// scripts): cells come from delimited text, XML documents and other
// archives as readily as from the user.
class clsSheets {
 public:
  // The archive these sheets are part of.
  clsArchivio& Archive();

  // Clears the current session's variables, then evaluates every formula cell,
  // each after the formula cells it refers to (cells and ranges; otherwise in
  // (sheet, row, column) order), pass after pass until a pass changes no
  // value; a changed value is written to its cell at once, so ranges summed
  // by later cells see it. The cells of a circle of references (one cell
  // referring to itself included) are computed once in the first pass and
  // get clsArchivio::kSheetCircular in Error. A cell read by a constant name
  // (FV('$S.A1'), FVAR, FVARN) counts as a reference; a cell that reads one
  // named by a text made while computing, before it was computed in the
  // pass, is computed again after it, and the next pass takes the cells in
  // the order they were finished; a cell that so reads one waiting for it in
  // turn closes a circle, whose cells are named as those of references are.
  // After (formula cells + 1) passes, or when a further pass could take the
  // evaluations past clsArchivio::GetSheetEvaluationLimit, a sheet that
  // still changes (a formula that changes with every run) is
  // given up: the cells that changed in the last pass get kSheetUnsettled,
  // the others an empty Error. Every evaluation is spent from the statement
  // budget (clsArchivio::Spend), whose excess throws.
  // 1 (0).
  int ComputeSheets();
  // The drawing flags of a ZSYST_STYLES row (clsArchivio::kStyle...); an identifier
  // below 1 reads style 1. 0 for a missing style.
  int GetSheetFontStyles(int idStyle);
  // The same for the current row of an open query over ZSYST_STYLES (0).
  int SqlGetSheetFontStyles(int query);
  // sizes receives the sheet's column widths (columns) or row heights, a 0
  // replaced by defaultSize; nothing for a negative or missing sheet. The
  // number delivered (0).
  int GetSheetColRowDims(int idSheet, qarnbase::clsCInts& sizes, bool columns, int defaultSize);
  // Element i becomes sizes[i] for each index of sizes (a hidden, negative,
  // element stays with keepHidden); elements beyond are not touched.
  void SetSheetColRowDims(int idSheet, const qarnbase::clsCInts& sizes, bool columns, bool keepHidden);
  // Every element, hidden ones included, becomes size.
  void DefaultSheetColRowDim(int idSheet, bool columns, int size);
  // Makes the missing cells of rows 1..rows and columns 1..columns (both
  // raised to the largest stored), and extends the size arrays to index rows
  // and columns with default sizes. The number of cells made (0); 0 and no
  // change when rows x columns would pass clsArchivio::kMaxSheetCells.
  int FillSheet(int idSheet, int rows, int columns);
  // Negates the existing sizes of rowCount rows from firstRow and
  // columnCount columns from firstColumn: visible ones become hidden and
  // hidden ones visible. true (false, also when both counts are 0).
  bool HideShowSheetElements(int idSheet, int firstRow, int rowCount, int firstColumn, int columnCount);
  // Moves the cells at and beyond (firstRow, firstColumn) by the counts,
  // inserts rowCount row heights and columnCount column widths (non-empty
  // size arrays only), fills the sheet and rewrites every formula of any
  // sheet that refers to the moved cells. A count that is not positive
  // moves nothing. 1 (0, also when neither count is positive or the size
  // arrays would pass the array bound).
  int InsertSheetElements(int idSheet, int firstRow, int rowCount, int firstColumn, int columnCount,
                          int rowHeight, int columnWidth);
  // The same moving back; sizes and cells stay (the caller deletes the
  // removed cells first).
  int RemoveSheetElements(int idSheet, int firstRow, int rowCount, int firstColumn, int columnCount);
  // The formula with every reference prefix + address (or address:address)
  // whose row is at least firstRow and column at least firstColumn moved by
  // the deltas, absolute parts staying and losing their '$'; quoted texts
  // and other references unchanged. Empty for an empty prefix.
  static clsString UpdateSheetFormula(const clsString& formula, const clsString& prefix, int firstRow,
                                      int rowDelta, int firstColumn, int columnDelta);
  // Writes delimited lines into the cells from (firstRow, firstColumn): line
  // k to row firstRow + k, piece i to column firstColumn + i, cut at every
  // separator (quotes do not protect it) and unquoted with quote. A piece
  // beginning with '=' becomes the cell's formula (value emptied), any other
  // its value (formula emptied); missing cells are made. Nothing without a
  // session, for a negative sheet or a first row or column below 1. true.
  bool MergeSheetFromCSV(int idSheet, int firstRow, int firstColumn, const qarnbase::clsCStrings& lines,
                         char separator, char quote);
  // Reads the XML text (never the files its directives name), adds each
  // element with text as the session variable "name:contextRef" holding the
  // text, then sets the Value of every cell with a Reference formula to its
  // result. 1; 0 without a session, or for a text that is not well-formed
  // XML, which changes nothing (the archive's last failure says where it
  // breaks).
  int SheetImportXML(const clsString& xml);

 protected:
  clsSheets() = default;
  ~clsSheets() = default;
};

}  // namespace orvante
