// What formulas reach of an archive beyond its query facade: the stored
// tables they search, the sheet cells they sum and the formula log.
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sheets.h"
#include "QarnOrvante/archive/user.h"

namespace orvante {

// Lists the tables of the base user only, so a table registered just for the current session is
// not offered. Without a base user the list is empty. The pointers are to the registered tables,
// not copies, and must not be used after a table is removed.
std::vector<const clsFormulaTable*> clsArchivio::StoredTables(const clsParser& asker) const {
  std::vector<const clsFormulaTable*> tables;
  const clsUser* base = GetBaseUser();
  if (!base) return tables;
  const clsNamedRowSets& sets = base->GetRowSets();
  for (int i = 0; i < sets.Count(); ++i) {
    const clsRowSet* table = sets.GetItem(i);
    if (table && CanSee(*table, &asker)) tables.push_back(table);
  }
  return tables;
}

// Sums Value over the cells of one sheet, both corners of the range included. A negative count
// sets no limit, and 0 sums nothing. Either path moves the cursor of ZSYST_CELLS.
double clsArchivio::SumSheetCells(const clsString& code, int r1, int c1, int r2, int c2, long long count) {
  clsRowSet* cells = FindRowSet(clsString("ZSYST_CELLS"));
  const clsSheetCellKeys* keys = GetSheetCellKeys();
  // The keys stand in for the table only while they belong to this very row set and match its row
  // count; otherwise the slower walk runs.
  if (keys &&
      (!cells || keys->Table() != cells || keys->Keys().size() != static_cast<size_t>(cells->GetRowCount())))
    keys = nullptr;
  const int* known = keys ? keys->SheetOf(code) : nullptr;
  int idSheet = 0;
  if (known) {
    idSheet = *known;
  } else {
    clsString sql("select idSheet from ZSYST_SHEETS where Code=");
    sql.Append(code.Quote('\''));
    idSheet = QueryInt(sql, 0, /*store=*/false);
    if (keys) keys->RememberSheet(code, idSheet);
  }
  if (!cells) return 0.0;
  const int sheetColumn = cells->GetFieldIndex("idSheet");
  const int columnColumn = cells->GetFieldIndex("Column");
  const int rowColumn = cells->GetFieldIndex("Row");
  const int valueColumn = cells->GetFieldIndex("Value");
  const auto inRange = [&](int sheet, int row, int column) {
    return sheet == idSheet && row >= r1 && row <= r2 && column >= c1 && column <= c2;
  };
  double sum = 0.0;
  if (keys) {
    // What the walk over the table below gives: the first count cells of the
    // range in table order, summed in that order, and the cursor where that
    // walk would have stopped.
    const std::vector<clsSheetCellKeys::Key>& all = keys->Keys();
    const int slots = static_cast<int>(all.size());
    const auto nextSlot = [&](int at) {
      while (at < slots && !all[at].slot) ++at;
      return at;
    };
    std::vector<int> slotsInRange;
    if (count != 0) keys->SlotsIn(idSheet, r1, c1, r2, c2, slotsInRange);
    size_t taken = slotsInRange.size();
    // The sign is tested first: a negative count cast to unsigned would be huge.
    if (count > 0 && static_cast<unsigned long long>(count) < taken) taken = static_cast<size_t>(count);
    for (size_t k = 0; k < taken; ++k)
      sum += cells->GetTextField(valueColumn, slotsInRange[k]).ToDouble(0.0, /*dotIsThousands=*/false);
    int at = slots;
    // With count 2 and matches in slots 3, 5 and 9, slots 3 and 5 are summed and the cursor goes
    // to the first filled slot from 6 on. With fewer matches than count it ends past the last row.
    if (count == 0)
      at = nextSlot(0);
    else if (count > 0 && taken == static_cast<unsigned long long>(count))
      at = nextSlot(slotsInRange[taken - 1] + 1);
    cells->SetCurrentRow(at < slots ? at : clsRowSet::kPastLast);
    return sum;
  }
  for (cells->First(); count != 0 && !cells->Eof(); cells->Next()) {
    // Skipped before the count drops, so a deleted row uses up none of it.
    if (cells->GetDeleted(clsRowSet::kCurrentRow)) continue;
    if (!inRange(cells->GetIntField(sheetColumn), cells->GetIntField(rowColumn),
                 cells->GetIntField(columnColumn)))
      continue;
    --count;
    sum += cells->GetTextField(valueColumn).ToDouble(0.0, /*dotIsThousands=*/false);
  }
  return sum;
}

// Passing through Log, a long formula is cut like any other line.
void clsArchivio::LogFormula(const clsString& formula) {
  if (GetDebugLog() & kLogFormulas) Log(formula);
}

}  // namespace orvante
