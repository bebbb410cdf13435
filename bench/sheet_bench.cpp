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
#include "bench/peak_memory.h"

namespace {

using qarnbase::clsString;

constexpr int kSize = 100;

// A sheet with the code S; its idSheet.
int AddSheet(orvante::clsArchivio& archive) {
  orvante::clsRowSet* sheets = archive.FindRowSet(clsString("ZSYST_SHEETS"));
  const int row = sheets->NewDataRow(false);
  sheets->SetTextField("Code", clsString("S"), row);
  return sheets->GetIntField("idSheet", row);
}

void BM_ComputeSheetSummingRowAbove(benchmark::State& state) {
  const std::string divisor = std::to_string(state.range(0));
  orvante::clsArchivio archive;
  const int sheet = AddSheet(archive);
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

// Sheets of 1,000, 10,000 and 100,000 formula cells (x1, x10, x100), whose
// computation must grow with the cells, never with their square:
//  0  a chain written backwards, A1 = $S.A2+1, A2 = $S.A3+1, ...
//  1  the same chain beside a cell that refers to itself (B1 = $S.B1+1)
//  2  under a column of ones, B1 = SUM($S.A1:A2), B2 = SUM($S.A2:A3), ...
//  3  the chain written backwards through names, A1 = FV('$S.A2')+1, ...
//  4  the same through names made while computing, FV('$S.A' & '2')+1
// The first computation after the cells are written is timed on its own
// ("first_ms"), with the memory it adds at its peak ("peak_MB"); the
// iterations after it compute again from empty values.
enum SheetKind { kChain, kCircle, kSums, kNamedChain, kMadeNamesChain };

void AddCell(orvante::clsRowSet* cells, int sheet, int row, int column, const std::string& formula,
             const char* value) {
  const int at = cells->NewDataRow(false);
  cells->SetIntField("idSheet", sheet, at);
  cells->SetIntField("Row", row, at);
  cells->SetIntField("Column", column, at);
  cells->SetTextField("Formula", clsString(formula.c_str()), at);
  cells->SetTextField("Value", clsString(value), at);
}

void BM_ComputeSheetGrowth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto kind = static_cast<SheetKind>(state.range(1));
  static const char* const kNames[] = {"chain", "chain and a circle", "sums", "chain by names",
                                       "chain by made names"};
  state.SetLabel(kNames[kind]);
  orvante::clsArchivio archive;
  const int sheet = AddSheet(archive);
  orvante::clsRowSet* cells = archive.FindRowSet(clsString("ZSYST_CELLS"));
  for (int row = 1; row <= n; ++row) {
    const std::string next = std::to_string(row + 1);
    if (kind == kSums) {
      AddCell(cells, sheet, row, 1, "", "1");
      AddCell(cells, sheet, row, 2, "SUM($S.A" + std::to_string(row) + ":A" + next + ")", "");
    } else if (row == n) {
      AddCell(cells, sheet, row, 1, "1", "");
    } else {
      const std::string formula = kind == kNamedChain       ? "FV('$S.A" + next + "')+1"
                                  : kind == kMadeNamesChain ? "FV('$S.A' & '" + next + "')+1"
                                                            : "$S.A" + next + "+1";
      AddCell(cells, sheet, row, 1, formula, "");
    }
  }
  if (kind == kSums) AddCell(cells, sheet, n + 1, 1, "", "1");
  if (kind == kCircle) AddCell(cells, sheet, 1, 2, "$S.B1+1", "");
  const int valueColumn = cells->GetFieldIndex("Value");
  const int formulaColumn = cells->GetFieldIndex("Formula");
  const auto emptyValues = [&] {
    for (int i = 0; i < cells->GetRowCount(); ++i)
      if (!cells->GetTextField(formulaColumn, i).IsEmpty()) cells->SetTextField(valueColumn, clsString(), i);
  };

  qarnbench::FirstRun(state, [&] { archive.ComputeSheets(); });
  for (auto _ : state) {
    state.PauseTiming();
    emptyValues();
    state.ResumeTiming();
    archive.ComputeSheets();
  }
  const std::string expected = kind == kSums ? "2" : std::to_string(n);
  const int checked = kind == kSums ? 1 : 0;
  if (cells->GetTextField(valueColumn, checked).Compare(expected.c_str()) != 0)
    state.SkipWithError("wrong result");
  state.counters["us_per_cell"] =
      benchmark::Counter(static_cast<double>(n) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComputeSheetGrowth)
    ->ArgsProduct({{1000, 10000, 100000}, {kChain, kCircle, kSums, kNamedChain, kMadeNamesChain}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
