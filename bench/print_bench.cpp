// A report page printed to PDF, drawn for the preview and written as a
// metafile. A page of 40 framed lines should print in a few milliseconds of
// processor time: the vector path of the canvas, with the PDF file's fonts
// and compression, should cost no more than twice the drawing of the same
// page in pixels for the preview.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "framework/utilitiesgrafiche.h"
#include "platform/pdf/pdf_printer.h"
#include "print/qarn_printer.h"

namespace {

using namespace vcl;

class ReportPrinter : public qarngrafica::TQarnPrinter {
 public:
  explicit ReportPrinter(int pages) : TQarnPrinter(nullptr), pages_(pages) {
    SetPageWidthDmm(2100);
    SetPageHeightDmm(2970);
    SetPageLeftMargin(150);
    SetPageRightMargin(150);
    SetPageTopMargin(150);
    SetPageBottomMargin(150);
    CreateStyle("Riga", 340, 0);
  }
  void Compute(TCanvas* canvas) override {
    TQarnPrinter::Compute(canvas);
    SetPageCounts(1, pages_);
  }
  int DrawCustomPage(TCanvas* canvas, int page) override {
    qarngrafica::TQarnStyle* style = GetStyleP(0);
    canvas->SetFont(style->Font.get());
    canvas->SetPen(style->Pen.get());
    const TRect& c = ContentRectPx();
    int h = c.Height() / 40;
    for (int i = 0; i < 40; ++i) {
      TRect row(c.Left, c.Top + i * h, c.Right, c.Top + (i + 1) * h);
      std::string text = "Pagina " + std::to_string(page + 1) + ", riga " + std::to_string(i + 1) +
                         ": fattura n. " + std::to_string(1000 + i) + " del 31/12/2021, totale 1.234,56";
      TextDraw(canvas, clsString(text.c_str()), row, style->Frame, 0, 0, 4, 2, /*measureOnly=*/false, 0,
               clGray, clNone, 0, 0, 0);
    }
    return 1;
  }

 private:
  int pages_;
};

void BM_PrintPagesToPdf(benchmark::State& state) {
  const int pages = 10;
  ReportPrinter printer(pages);
  printer.Preview();
  std::string file = "/tmp/qarn_print_bench_" + std::to_string(getpid()) + ".pdf";
  for (auto _ : state) {
    pdf::TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(AnsiString(file));
    benchmark::DoNotOptimize(printer.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false,
                                              /*progress=*/nullptr, /*data=*/nullptr));
  }
  unlink(file.c_str());
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PrintPagesToPdf)->Unit(benchmark::kMillisecond);

void BM_DrawPreviewPage(benchmark::State& state) {
  ReportPrinter printer(1);
  TBitmap sheet;
  sheet.SetSize(794, 1123);
  printer.DrawPage(sheet.Canvas(), 0, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(printer.DrawPage(sheet.Canvas(), 0, 0, 0));
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawPreviewPage)->Unit(benchmark::kMillisecond);

void BM_SaveEmfPage(benchmark::State& state) {
  ReportPrinter printer(1);
  printer.Preview();
  std::string base = "/tmp/qarn_print_bench_" + std::to_string(getpid()) + "_";
  for (auto _ : state)
    benchmark::DoNotOptimize(printer.SaveEmf(1, clsString(base.c_str()), clsString("bench")));
  unlink((base + "1.emf").c_str());
}
BENCHMARK(BM_SaveEmfPage)->Unit(benchmark::kMillisecond);

}  // namespace
