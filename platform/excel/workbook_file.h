// The .xlsx file of one sheet's cells. Internal to the stand-in.
#pragma once

#include <string>

#include "platform/excel/pasted_cells.h"

namespace excel {

// Writes the cells as the one sheet of a workbook at path (an OS path),
// through a temporary file beside it renamed into place. EOleError with
// the reason when it fails; path is then as it was.
void WriteWorkbook(const std::string& path, const TCells& cells);

}  // namespace excel
