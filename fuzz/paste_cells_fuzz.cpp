// Pastes arbitrary text into a sheet's cells as the spreadsheet stand-in does and reads every cell as a
// number, a date or a text, with the first byte choosing the user's separators: always a value, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/excel/pasted_cells.h"
#include "platform/vcl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool italian = data[0] & 1;
  vcl::DecimalSeparator = italian ? ',' : '.';
  vcl::ThousandSeparator = italian ? '.' : ',';
  vcl::DateSeparator = data[0] & 2 ? '-' : '/';
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  excel::TCells cells;
  excel::PasteText(cells, data[0] >> 4, data[0] & 0x0F, vcl::AnsiString(text));
  for (const auto& [place, cell] : cells) {
    excel::TCellValue value = excel::ReadCell(cell);
    if (value.kind == excel::TCellValue::kEmpty) __builtin_trap();  // empty cells are never kept
  }
  return 0;
}
