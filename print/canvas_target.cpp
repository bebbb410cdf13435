// The drawing target of one page of a page printer.
#include "print/canvas_target.h"

#include "print/qarn_printer.h"

namespace qarngrafica {

clsCanvas::clsCanvas() : InsideMargins(7, 7, 7, 7) {}

void clsCanvas::Set(const vcl::TRect& rect, const vcl::TRect& margins) {
  ContentRect = rect;
  InsideMargins = margins;
}

// dynamic_cast gives null both for a null owner and for an owner of another class, so the
// constructor accepts either.
clsCanvasQarnPrinter::clsCanvasQarnPrinter(vcl::TObject* owner)
    : Printer(dynamic_cast<TQarnPrinter*>(owner)) {}

void clsCanvasQarnPrinter::Set(vcl::TCanvas* canvas, const vcl::TRect& rect, const vcl::TRect& margins) {
  // The call is qualified because this three-argument Set hides the base class's two-argument one.
  clsCanvas::Set(rect, margins);
  Canvas = canvas;
}

vcl::TCanvas* clsCanvasQarnPrinter::GetControlCanvas() {
  return Printer ? Printer->Picture()->Bitmap()->Canvas() : nullptr;
}

}  // namespace qarngrafica
