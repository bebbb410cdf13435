// The cells of one sheet and their .xlsx file. Internal to the stand-in.
#pragma once

#include <map>
#include <string>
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

// Writes the cells as the one sheet of a workbook at path (an OS path),
// through a temporary file beside it renamed into place. EOleError with
// the reason when it fails; path is then as it was.
void WriteWorkbook(const std::string& path, const TCells& cells);

}  // namespace excel
