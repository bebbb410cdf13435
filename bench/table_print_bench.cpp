// A table of 10,000 rows and 8 columns laid out over pages and printed to
// PDF by the table printer, beside cairo writing the same cells' texts
// straight onto a PDF surface at the same rows per page. The ratio shows
// what measuring, framing and paging every cell costs over bare text.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <string>

#include "platform/pdf/pdf_printer.h"
#include "print/qarn_grid.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 8;

std::string CellText(int r, int c) {
  return "R" + std::to_string(r) + " C" + std::to_string(c) + " 1.234,56";
}

class BenchGrid : public qarngrafica::TQarnGrid {
 public:
  BenchGrid() : TQarnGrid(nullptr) {
    SetPageWidthDmm(2100);
    SetPageHeightDmm(2970);
    SetPageLeftMargin(100);
    SetPageRightMargin(100);
    SetPageTopMargin(100);
    SetPageBottomMargin(100);
    int style = CreateStyle("Cella", 340, 0);
    SetColumnsStyle(kColumns, style);
    SetColumnsWidthDmm(kColumns, 1900 / kColumns);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) SetCellText(r, c, CellText(r, c).c_str());
    SetHeader("Tabella, pagina #N#", style, "", qarngrafica::ppStretch, 0, 0);
  }
};

std::string TempPdf(const char* name) {
  return "/tmp/qarn_" + std::string(name) + std::to_string(getpid()) + ".pdf";
}

void BM_TablePrinterToPdf(benchmark::State& state) {
  BenchGrid grid;
  grid.Preview();
  std::string file = TempPdf("table_bench_");
  for (auto _ : state) {
    pdf::TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(vcl::AnsiString(file));
    benchmark::DoNotOptimize(grid.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false,
                                           /*progress=*/nullptr, /*data=*/nullptr));
  }
  state.counters["pages"] = grid.TotalPages();
  state.counters["rows/page"] = static_cast<double>(kRows) / grid.VerticalPages();
  unlink(file.c_str());
}
BENCHMARK(BM_TablePrinterToPdf)->Unit(benchmark::kMillisecond);

// The same texts placed by hand: rows per page as the table printer lays
// them out at its first run.
void BM_CairoTextsToPdf(benchmark::State& state) {
  BenchGrid grid;
  grid.Preview();
  const int rowsPerPage = (kRows + grid.VerticalPages() - 1) / grid.VerticalPages();
  std::string file = TempPdf("cairo_bench_");
  const double width = 595.28, height = 841.89, margin = 28.35;
  const double columnWidth = (width - 2 * margin) / kColumns;
  const double rowHeight = (height - 2 * margin) / rowsPerPage;
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Verdana", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (int r = 0; r < kRows; ++r) {
      int onPage = r % rowsPerPage;
      if (r > 0 && onPage == 0) cairo_show_page(cr);
      for (int c = 0; c < kColumns; ++c) {
        cairo_move_to(cr, margin + c * columnWidth + 2, margin + (onPage + 1) * rowHeight - 3);
        cairo_show_text(cr, CellText(r, c).c_str());
      }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  unlink(file.c_str());
}
BENCHMARK(BM_CairoTextsToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
