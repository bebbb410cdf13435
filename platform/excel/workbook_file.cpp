// Pasted text into cells, cells into numbers, dates and texts, and the .xlsx file they make.
#include "platform/excel/workbook_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/excel/excel.h"
#include "platform/text/text.h"
#include "platform/vcl/sysutils.h"

namespace excel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without its thousands separators, which must stand between
// groups of three digits of the whole part; empty when they stand
// elsewhere.
std::string WithoutThousands(const std::string& text) {
  size_t begin = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  size_t end = text.find(vcl::DecimalSeparator);
  if (end == std::string::npos) end = text.size();
  std::string whole;
  size_t group = 0;
  bool first = true;
  for (size_t i = begin; i <= end; ++i) {
    if (i == end || text[i] == vcl::ThousandSeparator) {
      if (group == 0 || group > 3 || (!first && group != 3)) return std::string();
      first = false;
      group = 0;
    } else {
      whole += text[i];
      ++group;
    }
  }
  return text.substr(0, begin) + whole + text.substr(end);
}

}  // namespace

void PasteText(TCells& cells, int row, int column, const vcl::AnsiString& text) {
  const std::string& s = text.str();
  int r = row, c = column;
  size_t start = 0;
  auto put = [&](size_t end) {
    std::string cell = s.substr(start, end - start);
    if (cell.empty())
      cells.erase({r, c});
    else
      cells[{r, c}] = vcl::AnsiString(cell);
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\t') {
      put(i);
      ++c;
      start = i + 1;
    } else if (s[i] == '\n') {
      put(i > start && s[i - 1] == '\r' ? i - 1 : i);
      ++r;
      c = column;
      start = i + 1;
    }
  }
  // A text that does not end with a line feed still has a last row.
  if (start < s.size()) put(s.size());
}

TCellValue ReadCell(const vcl::AnsiString& text) {
  TCellValue value;
  std::string s = text.Trim().str();
  if (text.IsEmpty()) return value;
  value.kind = TCellValue::kText;
  if (s.empty()) return value;
  double number = 0;
  bool plain = true;
  for (char c : s)
    plain = plain && (IsDigit(c) || c == '-' || c == '+' || c == vcl::DecimalSeparator ||
                      c == vcl::ThousandSeparator || c == 'e' || c == 'E');
  if (plain) {
    std::string digits = s.find(vcl::ThousandSeparator) == std::string::npos ? s : WithoutThousands(s);
    if (!digits.empty() && vcl::TryStrToFloat(vcl::AnsiString(digits), number) && std::isfinite(number)) {
      value.kind = TCellValue::kNumber;
      value.number = number;
      return value;
    }
  }
  vcl::TDateTime date = 0;
  if (s.find(vcl::DateSeparator) != std::string::npos && IsDigit(s[0]) &&
      vcl::TryStrToDateTime(vcl::AnsiString(s), date) && date >= 1) {
    value.kind = TCellValue::kDate;
    value.number = date;
  }
  return value;
}

void WriteWorkbook(const std::string& path, const TCells& cells) {
  // libxlsxwriter writes to a name: a private temporary one beside the
  // target, renamed over it once the workbook is whole.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw EOleError(vcl::AnsiString("Cannot write the workbook: ") + strerror(errno));
  close(fd);
  lxw_workbook* book = workbook_new(temp.c_str());
  if (!book) {
    unlink(temp.c_str());
    throw EOleError("Cannot write the workbook");
  }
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
    else if (value.kind == TCellValue::kText)
      e = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                                 qarntext::Cp1252ToUtf8(text.str()).c_str(), nullptr);
    if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) error = e;
  }
  lxw_error closed = workbook_close(book);
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    unlink(temp.c_str());
    throw EOleError(vcl::AnsiString("Cannot write the workbook: ") + lxw_strerror(error));
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(temp.c_str());
    throw EOleError(vcl::AnsiString("Cannot write the workbook: ") + strerror(e));
  }
}

}  // namespace excel
