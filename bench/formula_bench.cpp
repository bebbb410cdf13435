// Evaluating formulas: a short one with two variables, and a 200-byte one
// with ten operators and three function calls.
#include <benchmark/benchmark.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/formula/parser.h"

namespace {

void BM_ComputeShortWithVariables(benchmark::State& state) {
  orvante::clsArchivio archive;
  // The parser is reached through the archive, which is declared first and so outlives its use
  // here. The variables are added once, before the timing, and serve every Compute call.
  orvante::clsParser& parser = *archive.GetCurrentUser();
  parser.AddVariable(qarnbase::clsString("a=21"));
  parser.AddVariable(qarnbase::clsString("b=0.5"));
  const qarnbase::clsString formula("a*2+b");
  qarnbase::clsString result;
  for (auto _ : state) {
    // Zero means success; the value comes back as text in result, which the calls reuse.
    if (parser.Compute(formula, result, false) != 0) state.SkipWithError("formula failed");
    benchmark::DoNotOptimize(result.Data());
  }
  // 21 * 2 + 0.5 is 42.5. Only the last result is checked, after the loop, so the comparison adds
  // nothing to the measured time.
  if (result.Compare("42.5") != 0) state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeShortWithVariables);

void BM_ComputeLongWithFunctions(benchmark::State& state) {
  orvante::clsArchivio archive;
  orvante::clsParser& parser = *archive.GetCurrentUser();
  parser.AddVariable(qarnbase::clsString("quantity=12"));
  parser.AddVariable(qarnbase::clsString("price=3.75"));
  parser.AddVariable(qarnbase::clsString("discount=0.1"));
  // Ten operators and a word operator, three function calls, padded with
  // blanks to 200 bytes.
  qarnbase::clsString formula(
      "(FRADD(quantity * price, 1) - FRMAX(price * discount, 2) + FRMIN(quantity / 4, 3) ^ 2 & 'EUR' = "
      "'x') OR ((0x0C #& 0x0A) > 1)");
  while (formula.Length() < 200) formula.Append(" ");
  qarnbase::clsString result;
  for (auto _ : state) {
    if (parser.Compute(formula, result, false) != 0) state.SkipWithError("formula failed");
    benchmark::DoNotOptimize(result.Data());
  }
  // The right half of the OR decides: 0x0C and 0x0A combined bit by bit give 8, and 8 > 1 is true,
  // so the outcome is 1 even with a false left half.
  if (result.Compare("1") != 0) state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations());
  // This reports 200, as the padding adds one blank at a time to a shorter text.
  state.counters["bytes"] = formula.Length();
}
BENCHMARK(BM_ComputeLongWithFunctions);

}  // namespace
