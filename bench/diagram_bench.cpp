// A box diagram read from its text form and computed: a chain of boxes,
// each linked to the next, as a file from someone else may hold one. Load
// time should grow in proportion to the boxes (100,000 in well under 2 s),
// never with their square, and the compute walk likewise.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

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

// Groups nested 30 deep, with boxes spread over the levels: every level's
// block is read in place, so time and the memory the load takes grow with
// the boxes, not with the boxes times the depth.
clsConfig NestedLines(int levels, int boxesPerLevel) {
  clsConfig lines;
  auto add = [&lines](const std::string& line) { lines.AddCopy(clsString(line.c_str())); };
  add("{");
  add("clsGraf=");
  add("Title=");
  for (int level = 0; level < levels; ++level) {
    for (int i = 0; i < boxesPerLevel; ++i) {
      add("clsBox.Type=clsBoxRectangle");
      add("{");
      add("Name=B" + std::to_string(level) + "_" + std::to_string(i));
      add("Frame=0,0,10,10");
      add("}");
    }
    add("clsBox.Type=clsBoxGroup");
    add("{");
    add("{");
    add("Name=G" + std::to_string(level));
    add("Graf=");
    add("{");
  }
  for (int level = 0; level < levels; ++level) {
    add("}");
    add("}");
    add("}");
  }
  add("}");
  return lines;
}

void BM_LoadNestedGroups(benchmark::State& state) {
  qarngrafica::RegisterBoxTypes();
  const clsConfig lines = NestedLines(30, static_cast<int>(state.range(0)) / 30);
  long long heap = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    qarngrafica::clsGraf g(nullptr);
    g.LoadChecked(lines);
    heap = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(before);
    benchmark::DoNotOptimize(g.GetBoxCount());
  }
  state.counters["heap_B_per_box"] = static_cast<double>(heap) / static_cast<double>(state.range(0));
  // The process's peak so far: the sizes run in rising order, so it is
  // this size's peak, copies made during the load included.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadNestedGroups)->Arg(900)->Arg(9000)->Arg(90000)->Unit(benchmark::kMillisecond);
