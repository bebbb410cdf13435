// Reading and writing a page configuration that holds many styles. Each
// style is found by its name as it is read or written, so the time per style
// should stay flat from a thousand styles to a hundred thousand (x1, x10,
// x100): the "ns/style" counter is the one to compare. The first read or
// write is timed apart ("first_ms", the heap still cold), with the memory it
// adds at its peak ("peak_MB").
#include <benchmark/benchmark.h>

#include <string>

#include "QarnBase/xml.h"
#include "bench/peak_memory.h"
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
  const auto read = [&] {
    qarngrafica::TQarnPrinter printer(nullptr);
    benchmark::DoNotOptimize(printer.LoadConfiguration(&config, clsString("Pagine")));
    if (printer.GetStylesCount() != count) state.SkipWithError("styles lost");
  };
  qarnbench::FirstRun(state, read);
  for (auto _ : state) read();
  state.counters["ns/style"] =
      benchmark::Counter(static_cast<double>(count) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadConfigurationStyles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Writing the styles of such a configuration into an empty document.
void BM_ExportConfigurationStyles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  qarnbase::clsXML config(qarnbase::clsXML::xkDocument);
  MakeConfiguration(config, count);
  qarngrafica::TQarnPrinter printer(nullptr);
  printer.LoadConfiguration(&config, clsString("Pagine"));
  const auto write = [&] {
    qarnbase::clsXML written(qarnbase::clsXML::xkDocument);
    benchmark::DoNotOptimize(printer.ExportConfiguration(&written, clsString("Pagine")));
    if (written.GetChild("Module")->GetChild("Styles")->ChildCount() != count)
      state.SkipWithError("styles lost");
  };
  qarnbench::FirstRun(state, write);
  for (auto _ : state) write();
  state.counters["ns/style"] =
      benchmark::Counter(static_cast<double>(count) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportConfigurationStyles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
