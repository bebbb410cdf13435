// Computing a spreadsheet: 100 rows of 100 formula cells, each summing the
// whole row above it (SUM over a range of 100 cells), under a row of ones.
// The argument divides each sum: with 1 the values grow a hundredfold a row
// (to 200-digit texts, so number formatting weighs in); with 100 every value
// stays 1 and the sums and the table scans behind them are what is measured.
// Every iteration starts from empty stored values, so it is a full
// computation: one pass that computes every cell and one that finds nothing
// changed.
#include <benchmark/benchmark.h>

#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

namespace {

using qarnbase::clsString;

constexpr int kSize = 100;

void BM_ComputeSheetSummingRowAbove(benchmark::State& state) {
  const std::string divisor = std::to_string(state.range(0));
  orvante::clsArchivio archive;
  orvante::clsRowSet* sheets = archive.FindRowSet(clsString("ZSYST_SHEETS"));
  const int sheetRow = sheets->NewDataRow(false);
  sheets->SetTextField("Code", clsString("S"), sheetRow);
  const int sheet = sheets->GetIntField("idSheet", sheetRow);
  orvante::clsRowSet* cells = archive.FindRowSet(clsString("ZSYST_CELLS"));
  const clsString last = clsString().SetColumnName(kSize);
  for (int row = 1; row <= kSize + 1; ++row)
    for (int column = 1; column <= kSize; ++column) {
      const int at = cells->NewDataRow(false);
      cells->SetIntField("idSheet", sheet, at);
      cells->SetIntField("Row", row, at);
      cells->SetIntField("Column", column, at);
      if (row == 1) {
        cells->SetTextField("Value", clsString("1"), at);
      } else {
        const std::string above = std::to_string(row - 1);
        const std::string formula = "SUM($S.A" + above + ":" + last.c_str() + above + ")/" + divisor;
        cells->SetTextField("Formula", clsString(formula.c_str()), at);
      }
    }
  const int valueColumn = cells->GetFieldIndex("Value");

  for (auto _ : state) {
    state.PauseTiming();
    for (int i = kSize; i < cells->GetRowCount(); ++i) cells->SetTextField(valueColumn, clsString(), i);
    state.ResumeTiming();
    archive.ComputeSheets();
  }
  // Row 2 sums a hundred ones.
  const std::string second = std::to_string(100 / state.range(0));
  if (cells->GetTextField(valueColumn, kSize).Compare(second.c_str()) != 0)
    state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ComputeSheetSummingRowAbove)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
