// Splitting pasted text into cells, and reading each cell as a number, a date or a text.
#include "platform/excel/pasted_cells.h"

#include <cmath>
#include <string>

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

}  // namespace excel
