// A box diagram read from its text form and computed: a chain of boxes,
// each linked to the next, as a file from someone else may hold one. Load
// time should grow in proportion to the boxes (100,000 in well under 2 s),
// never with their square, and the compute walk likewise.
#include <benchmark/benchmark.h>

#include <string>

#include "print/box_diagram.h"

namespace {

using qarnbase::clsConfig;
using qarnbase::clsString;

clsConfig ChainLines(int boxes) {
  clsConfig lines;
  auto add = [&lines](const std::string& line) { lines.AddCopy(clsString(line.c_str())); };
  add("{");
  add("clsGraf=");
  add("Title=");
  for (int i = 0; i < boxes; ++i) {
    add("clsBox.Type=clsBoxRectangle");
    add("{");
    add("Name=B" + std::to_string(i));
    add("Frame=0,0,10,10");
    if (i + 1 < boxes) add("Link=B" + std::to_string(i + 1));
    add("}");
  }
  add("}");
  return lines;
}

void BM_LoadChainChecked(benchmark::State& state) {
  qarngrafica::RegisterBoxTypes();
  const clsConfig lines = ChainLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qarngrafica::clsGraf diagram(nullptr);
    diagram.LoadChecked(lines);
    benchmark::DoNotOptimize(diagram.GetBoxCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadChainChecked)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ComputeChain(benchmark::State& state) {
  qarngrafica::RegisterBoxTypes();
  qarngrafica::clsGraf diagram(nullptr);
  diagram.LoadChecked(ChainLines(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(diagram.Compute("B0", /*upstream=*/false, /*reset=*/false));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ComputeChain)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
