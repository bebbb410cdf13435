// An archive with its system tables and helpers that make sheets and cells
// and read cells back by (sheet, row, column).
#pragma once

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

struct SheetFixture {
  orvante::clsRowSet* Table(const char* name) { return archive.FindRowSet(qarnbase::clsString(name)); }

  // A new sheet with that code; its idSheet. widths and heights, when given,
  // are stored as the size arrays ("0,80,-30").
  int Sheet(const char* code, const char* widths = "", const char* heights = "") {
    orvante::clsRowSet* sheets = Table("ZSYST_SHEETS");
    const int row = sheets->NewDataRow(false);
    sheets->SetTextField("Code", qarnbase::clsString(code), row);
    SetSizes(sheets, "ColumnWidths", row, widths);
    SetSizes(sheets, "RowHeights", row, heights);
    return sheets->GetIntField("idSheet", row);
  }

  // A cell; a formula or a value (or both, for a stale stored value).
  int Cell(int sheet, int row, int column, const std::string& formula, const std::string& value = "") {
    orvante::clsRowSet* cells = Table("ZSYST_CELLS");
    const int at = cells->NewDataRow(false);
    cells->SetIntField("idSheet", sheet, at);
    cells->SetIntField("Row", row, at);
    cells->SetIntField("Column", column, at);
    cells->SetTextField("Formula", qarnbase::test::C(formula), at);
    cells->SetTextField("Value", qarnbase::test::C(value), at);
    return at;
  }

  // The table row of the first live cell at (sheet, row, column); -1.
  int Find(int sheet, int row, int column) {
    orvante::clsRowSet* cells = Table("ZSYST_CELLS");
    for (int i = 0; i < cells->GetRowCount(); ++i)
      if (cells->GetRow(i) && !cells->GetDeleted(i) && cells->GetIntField("idSheet", i) == sheet &&
          cells->GetIntField("Row", i) == row && cells->GetIntField("Column", i) == column)
        return i;
    return -1;
  }

  // A field of the cell; "missing" when there is no such cell.
  std::string Get(int sheet, int row, int column, const char* field = "Value") {
    const int at = Find(sheet, row, column);
    if (at < 0) return "missing";
    return qarnbase::test::S(Table("ZSYST_CELLS")->GetTextField(qarnbase::clsString(field), at));
  }

  // A sheet's size array as "a,b,c".
  std::string Sizes(int sheet, bool columns, int defaultSize = 0) {
    qarnbase::clsCInts sizes;
    archive.GetSheetColRowDims(sheet, sizes, columns, defaultSize);
    return qarnbase::test::S(sizes.GetText(","));
  }

  orvante::clsArchivio archive;

 private:
  static void SetSizes(orvante::clsRowSet* sheets, const char* field, int row, const char* text) {
    qarnbase::clsCInts sizes;
    sizes.SetText(qarnbase::clsString(text), ',');
    for (int i = 0; i < sizes.Count(); ++i) sheets->SetIntField(field, sizes.GetValue(i), row, i);
  }
};
