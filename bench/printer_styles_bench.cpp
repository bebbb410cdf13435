// Reading a page configuration that holds many styles. Each style is found
// by its name as it is read, so the time per style should stay flat from a
// thousand styles to a hundred thousand (x1, x10, x100): the "ns/style"
// counter is the one to compare.
#include <benchmark/benchmark.h>

#include <string>

#include "QarnBase/xml.h"
#include "print/qarn_printer.h"

namespace {

// A configuration of the module "Pagine" with count named styles.
void MakeConfiguration(qarnbase::clsXML& config, int count) {
  qarngrafica::TQarnPrinter source(nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string name = "Stile" + std::to_string(i);
    source.CreateStyle(clsString(name.c_str()), 340, 0);
  }
  source.ExportConfiguration(&config, clsString("Pagine"));
}

void BM_LoadConfigurationStyles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  qarnbase::clsXML config(qarnbase::clsXML::xkDocument);
  MakeConfiguration(config, count);
  for (auto _ : state) {
    qarngrafica::TQarnPrinter printer(nullptr);
    benchmark::DoNotOptimize(printer.LoadConfiguration(&config, clsString("Pagine")));
    if (printer.GetStylesCount() != count) state.SkipWithError("styles lost");
  }
  state.counters["ns/style"] =
      benchmark::Counter(static_cast<double>(count) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadConfigurationStyles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
