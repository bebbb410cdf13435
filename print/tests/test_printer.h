// A page printer with a fixed number of pages for the tests: page i writes
// "Pagina i+1" at the top left of its content area, and the layout gives
// each page the document number listed for it. It notes the pages it draws.
#pragma once

#include <vector>

#include "print/qarn_printer.h"
#include "print/tests/fixture.h"

namespace qarngrafica::test {

class TTestPrinter : public TQarnPrinter {
 public:
  explicit TTestPrinter(int pages = 1, std::vector<int> documents = {})
      : TQarnPrinter(nullptr), pages_(pages), documents_(std::move(documents)) {
    SetName("Printer1");
    // An A4 sheet with 5 mm margins.
    SetSheetDmm(*this, 2100, 2970, 50);
  }

  int GetContentWidthDmm() override { return content_width_dmm; }
  void Compute(TCanvas* canvas) override {
    ++computed;
    TQarnPrinter::Compute(canvas);
    SetPageCounts(1, pages_);
    for (size_t i = 0; i < documents_.size(); ++i)
      PageDocuments().SetItemValue(static_cast<int>(i), documents_[i], 0);
  }
  int DrawCustomPage(TCanvas* canvas, int page) override {
    drawn.push_back(page);
    if (canvas != Picture()->Bitmap()->Canvas()) printed.push_back(page);
    canvas->Font()->SetName("Verdana");
    canvas->Font()->SetSize(12);
    canvas->TextOut(ContentRectPx().Left, ContentRectPx().Top, "Pagina " + vcl::IntToStr(page + 1));
    return 1;
  }

  int content_width_dmm = 0;
  int computed = 0;
  // Every page drawn, and those drawn elsewhere than on the preview.
  std::vector<int> drawn;
  std::vector<int> printed;

 private:
  int pages_;
  std::vector<int> documents_;
};

}  // namespace qarngrafica::test
