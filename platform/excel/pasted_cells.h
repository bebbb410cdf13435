// Pasted text into the cells of a sheet, and what each cell's text is:
// a number, a date or a text, read by the user's separators and date format.
// Internal to the spreadsheet stand-in; pure functions of their input and
// the platform's separator settings.
#pragma once

#include <map>
#include <utility>

#include "platform/vcl/system.h"

namespace excel {

// Cells by (row, column), 0-based, as the texts pasted into them.
using TCells = std::map<std::pair<int, int>, vcl::AnsiString>;

// Splits text at line feeds and tabs into cells from (row, column); a
// cell beyond the sheet's edge fails when the workbook is written.
void PasteText(TCells& cells, int row, int column, const vcl::AnsiString& text);

// What a cell's text is written as.
struct TCellValue {
  enum Kind { kEmpty, kNumber, kDate, kText } kind = kEmpty;
  double number = 0;
};
TCellValue ReadCell(const vcl::AnsiString& text);

}  // namespace excel
