// The drawing target of one page: the canvas to draw on, the printer whose
// page it is (for its conversions, styles and page numbers) and the page's
// content rectangle. Cells and tables receive one from the printer that
// prepared the canvas (TQarnPrinter::SetCanvas) and reach the page only
// through it.
#pragma once

#include "platform/vcl/graphics.h"

namespace qarngrafica {

class TQarnPrinter;

// The abstract target: a content rectangle and inside margins in pixels.
class clsCanvas {
 public:
  // ContentRect 0, 0, 0, 0; InsideMargins 7 on every side.
  clsCanvas();
  virtual ~clsCanvas() = default;

  void Set(const vcl::TRect& rect, const vcl::TRect& margins);

  // The canvas to draw on.
  virtual vcl::TCanvas* GetCanvas() = 0;
  // The canvas of the control that shows the page on screen.
  virtual vcl::TCanvas* GetControlCanvas() = 0;
  // Where the output goes.
  virtual vcl::TCanvas* GetOutputCanvas() = 0;
  virtual bool IsPageTarget() = 0;
  virtual bool IsPrinterTarget() = 0;

  // The page's content rectangle, pixels.
  vcl::TRect ContentRect;
  // Left, top, right and bottom inside margins, pixels (not a rectangle).
  vcl::TRect InsideMargins;
};

// The target of a page printer's page. Holds neither the printer nor the
// canvas: the printer owns the target, and the canvas belongs to whoever
// asked for the page.
class clsCanvasQarnPrinter : public clsCanvas {
 public:
  // Printer is the owner when it is a page printer, else null.
  explicit clsCanvasQarnPrinter(vcl::TObject* owner);

  void Set(vcl::TCanvas* canvas, const vcl::TRect& rect, const vcl::TRect& margins);

  vcl::TCanvas* GetCanvas() override { return Canvas; }
  // The canvas of the printer's own picture; null without a printer.
  vcl::TCanvas* GetControlCanvas() override;
  vcl::TCanvas* GetOutputCanvas() override { return GetCanvas(); }
  bool IsPageTarget() override { return true; }
  bool IsPrinterTarget() override { return true; }

  TQarnPrinter* Printer = nullptr;
  vcl::TCanvas* Canvas = nullptr;
};

}  // namespace qarngrafica
