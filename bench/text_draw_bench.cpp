// Grids, the sheet and the printing lay out every cell through TextDraw, so
// laying out a table of 10^4 cells must cost little more than asking cairo
// for the extents of the same texts: the layout itself (line splitting,
// fitting, placement) should add at most half again.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "framework/utilitiesgrafiche.h"
#include "platform/text/text.h"

namespace {

constexpr int kCells = 10000;

std::vector<std::string> CellTexts() {
  static const char* kWords[] = {"Rossi",      "Bianchi",        "Milano",      "fattura",
                                 "1.234,56",   "0,00",           "Totale",      "Via Roma 12",
                                 "31/12/2021", "codice ABC-123", "quantit\xE0", "n. 42"};
  std::vector<std::string> texts;
  texts.reserve(kCells);
  for (int i = 0; i < kCells; ++i) texts.push_back(std::string(kWords[i % 12]) + " " + std::to_string(i));
  return texts;
}

void BM_TextDrawTableCells(benchmark::State& state) {
  const std::vector<std::string> texts = CellTexts();
  std::vector<qarnbase::clsString> cells;
  for (const std::string& t : texts) cells.emplace_back(t.c_str());
  vcl::TBitmap bitmap;
  bitmap.SetSize(200, 40);
  vcl::TCanvas* canvas = bitmap.Canvas();
  canvas->Font()->SetName("Tahoma");
  canvas->Font()->SetSize(9);
  const vcl::TRect cell(0, 0, 160, 20);
  for (auto _ : state) {
    int total = 0;
    for (const qarnbase::clsString& text : cells)
      total += TextDraw(canvas, text, cell, SF_OUTLINE | TD_LEFT, 1, 1, 1, 1, true, 0, vcl::clGray,
                        vcl::clNone, 0, 0, 0);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_TextDrawTableCells)->Unit(benchmark::kMillisecond);

// The floor: one extents call a text with a font made once, the texts
// already in UTF-8.
void BM_CairoTextExtents(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const std::string& t : CellTexts()) texts.push_back(qarntext::Cp1252ToUtf8(t));
  vcl::TBitmap bitmap;
  bitmap.SetSize(200, 40);
  cairo_t* cr = cairo_create(bitmap.Surface());
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  for (auto _ : state) {
    double total = 0;
    for (const std::string& t : texts) {
      cairo_text_extents_t te;
      cairo_scaled_font_text_extents(font, t.c_str(), &te);
      total += te.x_advance;
    }
    benchmark::DoNotOptimize(total);
  }
  cairo_destroy(cr);
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_CairoTextExtents)->Unit(benchmark::kMillisecond);

}  // namespace
