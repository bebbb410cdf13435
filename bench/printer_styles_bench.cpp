// Reading a page configuration that holds many styles. Each style is found
// by its name as it is read, so the time per style should stay flat from a
// thousand styles to a hundred thousand (x1, x10, x100): the "ns/style"
// counter is the one to compare.
#include <benchmark/benchmark.h>

#include <string>

#include "QarnBase/xml.h"
#include "print/qarn_printer.h"

namespace {

using qarnbase::clsString;

// A configuration of the module "Pagine" with count named styles, as text
// read once (writing one through the printer is not what is measured).
void MakeConfiguration(qarnbase::clsXML& config, int count) {
  std::string text = "<Module Name=\"Pagine\"><Styles>";
  for (int i = 0; i < count; ++i)
    text += "<Style Name=\"Stile" + std::to_string(i) +
            "\"><Frame>340</Frame><Font><Size>10</Size></Font></Style>";
  text += "</Styles></Module>";
  config.Parse(clsString(text.c_str()));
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
