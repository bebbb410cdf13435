// Clipboard text of any shape pasted into a grid: cutting it into lines and
// cells never crashes, and cells written back with the grid's quoting read
// back as the same cells.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "controls/clipboard_cells.h"

namespace {
std::string_view View(const qarnbase::clsString& s) { return std::string_view(s.c_str(), s.Length()); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qarnbase::clsString text;
  text.SetBytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (const qarnbase::clsString& line : clipboardcells::SplitLines(text)) {
    const std::vector<qarnbase::clsString> cells = clipboardcells::SplitCells(line);
    qarnbase::clsString again;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) again.Append('\t');
      again.Append(clipboardcells::QuoteCell(cells[i]));
    }
    const std::vector<qarnbase::clsString> back = clipboardcells::SplitCells(again);
    if (back.size() != cells.size()) __builtin_trap();
    for (size_t i = 0; i < cells.size(); ++i)
      if (View(back[i]) != View(cells[i])) __builtin_trap();
  }
  return 0;
}
