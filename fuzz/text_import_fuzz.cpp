// Merges arbitrary text lines into a table through a query, as a text import
// does: a line the merge refuses must leave the table exactly as it was, and
// no input may crash the engine or break a row set's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QarnBase/strings.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

using qarnbase::clsString;

namespace {

// Every row of the table as its text line, with its flags.
std::string Dump(orvante::clsRowSet& table) {
  std::string out;
  for (int r = 0; r < table.GetRowCount(); ++r) {
    const orvante::clsRow* row = table.GetRow(r);
    if (!row) continue;
    clsString line;
    row->ToText(line, false, 0, clsString("\n"));
    out += std::to_string(row->IsDeleted()) + std::string(line.c_str(), static_cast<size_t>(line.Length())) +
           "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 14)) return 0;
  // The first byte chooses the merge's options; the rest are the lines.
  const uint8_t options = data[0];
  orvante::clsArchivio archive;
  archive.Clear();
  // A refused line is logged: keep the log in memory, out of the fuzzer's
  // folder (a log file that cannot be written is skipped).
  archive.SetLogFolder(clsString("/nonexistent/qarn_fuzz"));
  orvante::clsTableInfo info(nullptr, "Frames", "idFrame,Timer,Name,Tags", "LLTt");
  archive.CreateTable(info);
  orvante::clsRowSet* table = archive.FindRowSet(clsString("Frames"));
  if (!table) std::abort();
  table->SetAutoInc(0, 0);
  for (int i = 0; i < 3; ++i) table->SetTextField(2, clsString("row"), table->NewDataRow(false));
  const int query = archive.SqlQuery(clsString("select * from Frames"), 0, clsString());
  orvante::clsRowSet* result = archive.GetQuery(query);
  if (!result) std::abort();

  clsString text;
  text.Assign(static_cast<int>(size - 1), reinterpret_cast<const char*>(data + 1));
  qarnbase::clsCStrings lines;
  lines.SetText(text, '\n');
  const std::string before = Dump(*table);
  int badLine = -1;
  const int merged = result->MergeFromList(lines, options & 1, clsString("\n"), options & 2, options & 4,
                                           options & 8, &badLine);
  if (badLine > 0 && (merged != -1 || Dump(*table) != before)) std::abort();
  table->CheckInvariants();
  result->CheckInvariants();
  return 0;
}
