// The text of grid cells on the clipboard: one line a row, the cells of a
// line separated by tabs. A cell holding a tab, a line break or a leading
// double quote is written in double quotes with inner quotes doubled, so
// that reading the text back gives the same cells. Plain functions over
// the library's text, free of any window: the grids use them, and so does
// the fuzz target of the reader.
#pragma once

#include <vector>

#include "QarnBase/string.h"

namespace clipboardcells {

// text, quoted when it must be.
qarnbase::clsString QuoteCell(const qarnbase::clsString& text);
// The text cut into lines at line feeds outside quoted cells; a carriage
// return before a line feed is dropped; a final line break adds no line.
std::vector<qarnbase::clsString> SplitLines(const qarnbase::clsString& text);
// One line cut into its cells at tabs outside quoted cells, empty cells
// kept; quoted cells unquoted.
std::vector<qarnbase::clsString> SplitCells(const qarnbase::clsString& line);

}  // namespace clipboardcells
