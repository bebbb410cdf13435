// The .xlsx file of one sheet's cells. Internal to the stand-in.
#pragma once

#include <string>
#include <vector>

#include "platform/excel/pasted_cells.h"

namespace excel {

// The most characters a cell of a workbook holds.
constexpr size_t kMaxCellText = 32767;

// Writes the cells as the one sheet of a workbook at path (an OS path),
// through a temporary file beside it renamed into place. A text longer
// than kMaxCellText is cut to it (one long cell must not cost the whole
// workbook); the names of the cells cut ("B7") are returned, in row order.
// EOleError with the reason when it fails; path is then as it was.
std::vector<std::string> WriteWorkbook(const std::string& path, const TCells& cells);

// The A1 name of a 0-based cell ("A1", "XFD1048576").
std::string CellName(int row, int column);

}  // namespace excel
