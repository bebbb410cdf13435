// The .xlsx file of a sheet's cells, written with libxlsxwriter and put in place safely.
#include "platform/excel/workbook_file.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/excel/excel.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace excel {

std::string CellName(int row, int column) {
  std::string letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

std::vector<std::string> WriteWorkbook(const std::string& path, const TCells& cells) {
  std::vector<std::string> cut;
  // libxlsxwriter writes to a name: the safe replacement's temporary file
  // beside the target, synced and renamed over it once the workbook is
  // whole, so a full disk or a crash leaves the old workbook.
  qarntext::clsFileReplacement out;
  if (!out.Begin(path)) throw EOleError(vcl::AnsiString("Cannot write the workbook: ") + strerror(errno));
  lxw_workbook* book = workbook_new(out.TemporaryPath().c_str());
  if (!book) throw EOleError("Cannot write the workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* dateFormat = workbook_add_format(book);
  format_set_num_format(dateFormat, "dd/mm/yyyy");
  lxw_error error = LXW_NO_ERROR;
  for (const auto& [place, text] : cells) {
    auto [row, column] = place;
    TCellValue value = ReadCell(text);
    lxw_error e = LXW_NO_ERROR;
    if (value.kind == TCellValue::kNumber)
      e = worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), value.number, nullptr);
    else if (value.kind == TCellValue::kDate)
      e = worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), value.number, dateFormat);
    else if (value.kind == TCellValue::kText) {
      // One byte of the program's text is one character of the cell.
      std::string bytes = text.str();
      if (bytes.size() > kMaxCellText) {
        bytes.resize(kMaxCellText);
        cut.push_back(CellName(row, column));
      }
      e = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                                 qarntext::Cp1252ToUtf8(bytes).c_str(), nullptr);
    }
    if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) error = e;
  }
  errno = 0;
  lxw_error closed = workbook_close(book);
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    // lxw_strerror names only the library's step; the system says why.
    const int e = errno;
    std::string why = lxw_strerror(error);
    if (e != 0) why += std::string(": ") + strerror(e);
    throw EOleError(vcl::AnsiString("Cannot write the workbook: ") + why.c_str());
  }
  // libxlsxwriter wrote the temporary file through a name of its own: the
  // replacement's descriptor is of the same file, so Finish syncs it.
  if (!out.Finish() || !out.Replace())
    throw EOleError(vcl::AnsiString("Cannot write the workbook: ") + strerror(errno));
  return cut;
}

}  // namespace excel
