// Grid cells as clipboard text: quoting, and reading lines and cells back.
#include "controls/clipboard_cells.h"

namespace clipboardcells {

using qarnbase::clsString;

// Writes cell text in its clipboard form and cuts clipboard text back into lines and cells.
// Reading takes two passes: SplitLines finds the row ends but leaves the quotes in each line,
// because SplitCells needs them to tell a tab inside a cell from a separator. Both let a quote
// open a cell only at its start, which is why QuoteCell quotes a text that begins with one.
clsString QuoteCell(const clsString& text) {
  bool quote = false;
  for (int i = 0; i < text.Length() && !quote; ++i)
    quote = text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || (i == 0 && text[i] == '"');
  if (!quote) return text;
  clsString out("\"");
  for (int i = 0; i < text.Length(); ++i) {
    if (text[i] == '"') out.Append('"');
    out.Append(text[i]);
  }
  out.Append('"');
  return out;
}

std::vector<clsString> SplitLines(const clsString& text) {
  std::vector<clsString> lines;
  clsString line;
  bool quoted = false;
  bool cellStart = true;
  for (int i = 0; i < text.Length(); ++i) {
    const char c = text[i];
    if (c == '"' && (quoted || cellStart)) quoted = !quoted;
    cellStart = c == '\t';
    if (!quoted && c == '\n') {
      if (line.Length() > 0 && line[line.Length() - 1] == '\r') line = line.Left(line.Length() - 1);
      lines.push_back(line);
      line = clsString();
      cellStart = true;
      continue;
    }
    line.Append(c);
  }
  // "a\n" gives one line and "a\n\n" gives two, the second one empty.
  if (line.Length() > 0) lines.push_back(line);
  return lines;
}

std::vector<clsString> SplitCells(const clsString& line) {
  std::vector<clsString> cells;
  int i = 0;
  const int n = line.Length();
  while (true) {
    clsString cell;
    if (i < n && line[i] == '"') {
      // A quoted cell: up to the quote that is not doubled.
      for (++i; i < n; ++i) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            cell.Append('"');
            ++i;
          } else {
            // Text between the closing quote and the next tab still joins the cell: "a"b reads as
            // ab.
            ++i;
            break;
          }
        } else {
          cell.Append(line[i]);
        }
      }
    }
    while (i < n && line[i] != '\t') cell.Append(line[i++]);
    cells.push_back(cell);
    // Tested after the push, so an empty line gives one empty cell and a trailing tab adds an
    // empty last cell.
    if (i >= n) break;
    ++i;  // the tab
  }
  return cells;
}

}  // namespace clipboardcells
