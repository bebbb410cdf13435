// Feeds arbitrary bytes to the spreadsheet importers: as delimited lines
// merged into a sheet and then computed (the lines' formulas run), and as an
// XML instance document whose facts fill a reference cell. Every formula
// line is also rewritten as a row insertion would, rows and columns are
// removed and the sheet computed again. Nothing may crash, hang
// or read a file; the session must get its capabilities back.
#include <cstddef>
#include <cstdint>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

// Lines merged per input: computing follows the references, so a long
// chain (a seed holds one of 3,000 cells) costs no more than its cells.
constexpr int kMaxLines = 4096;
// A sheet that never settles (a cell counting its own runs) is computed
// until this many evaluations: the limit's own path, at a length that keeps
// each input within the run's time-out.
constexpr long long kEvaluationLimit = 20000;

int AddSheet(clsArchivio& archive, const char* code) {
  clsRowSet* sheets = archive.FindRowSet(clsString("ZSYST_SHEETS"));
  const int row = sheets->NewDataRow(false);
  sheets->SetTextField("Code", clsString(code), row);
  return sheets->GetIntField("idSheet", row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  clsString text;
  text.SetBytes(data + 1, static_cast<int>(size - 1));

  clsArchivio archive;
  archive.SetSheetEvaluationLimit(kEvaluationLimit);
  const int sheet = AddSheet(archive, "S");
  if (mode & 1) {
    clsRowSet* cells = archive.FindRowSet(clsString("ZSYST_CELLS"));
    const int cell = cells->NewDataRow(false);
    cells->SetIntField("idSheet", sheet, cell);
    cells->SetIntField("Row", 1, cell);
    cells->SetIntField("Column", 1, cell);
    cells->SetTextField("Reference", clsString("FV('a:b')"), cell);
    // A document it cannot read whole is refused (0) and changes nothing.
    const int before = cells->LiveRowCount();
    const int imported = archive.SheetImportXML(text);
    if (imported != 0 && imported != 1) __builtin_trap();
    if (imported == 0 && cells->LiveRowCount() != before) __builtin_trap();
  } else {
    qarnbase::clsCStrings lines;
    for (int pos = 0; pos >= 0 && lines.Count() < kMaxLines;) lines.AddCopy(text.GetToken('\n', pos));
    const char separator = (mode & 2) ? ',' : ';';
    const char quote = (mode & 4) ? '"' : '\'';
    archive.MergeSheetFromCSV(sheet, 1 + (mode >> 4), 1, lines, separator, quote);
    archive.ComputeSheets();
    for (int i = 0; i < lines.Count(); ++i)
      clsArchivio::UpdateSheetFormula(lines.GetValue(i), clsString("$S."), 1, (mode & 8) ? -1 : 1, 1, 1);
    archive.InsertSheetElements(sheet, 2, 1, 0, 0, 20, 0);
    archive.RemoveSheetElements(sheet, 1 + (mode >> 5), 2, (mode & 8) ? 1 : 0, (mode & 8) ? 1 : 0);
    archive.ComputeSheets();
  }
  if (archive.GetCurrentUser()->GetCapabilities() != clsParser::pcAll) __builtin_trap();
  return 0;
}
