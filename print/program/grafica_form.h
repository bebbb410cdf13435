// The "grafica" program's window: a chart of two series, a zoomable
// drawing with its scroll bars, and a design surface with a palette of
// controls to drag onto it. The same chart and drawing print on one A4
// page (TGraficaPage), which the window and the command line export as PDF.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/vcl.h"
#include "print/qarn_designer.h"
#include "print/qarn_graphic.h"
#include "print/qarn_image.h"
#include "print/qarn_printer.h"

namespace qarngrafica {

// Fills chart with the program's sample: monthly sales and costs, with
// value labels in five steps.
void FillSampleChart(TQarnGraphic& chart);
// Draws the program's sample drawing (a floor plan, with small print that
// rewards zooming) into metafile.
void DrawSampleDrawing(vcl::TMetafile& metafile);

// One A4 page: the chart in the upper half of the content, the picture
// below it. Neither is owned.
class TGraficaPage : public TQarnPrinter {
 public:
  TGraficaPage(vcl::TComponent* owner, TQarnGraphic* chart, TQarnImage* image);
  int DrawCustomPage(vcl::TCanvas* canvas, int page) override;
  // Writes the page to a PDF file; throws vcl::Exception when it cannot.
  void SavePdf(const vcl::AnsiString& path);

 private:
  TQarnGraphic* chart_;
  TQarnImage* image_;
};

class TGraficaForm : public vcl::TForm {
 public:
  // pdfPath is where the P key writes the page.
  TGraficaForm(vcl::TComponent* owner, const vcl::AnsiString& pdfPath);

  TQarnGraphic* Chart() const { return chart_; }
  TQarnImage* Image() const { return image_; }
  QarnDesigner* Designer() const { return designer_; }
  // The prototypes to drag onto the surface, one under the other.
  vcl::TPanel* Palette() const { return palette_; }
  TGraficaPage* Page() const { return page_; }
  // Shows a picture file (BMP, JPEG or PNG) in the zoomable picture;
  // throws vcl::EInvalidGraphic for a file it cannot read.
  void LoadPicture(const vcl::AnsiString& path);
  // Delete removes the control the sizer holds; P writes the PDF page.
  void KeyPressed(vcl::Word& key);
  const vcl::AnsiString& Status() const { return status_->Caption(); }
  // Whether closing would lose work: controls placed, moved or removed on
  // the surface (which no file keeps), or a page that P failed to write.
  bool Modified() const;

 private:
  void Layout();
  std::string SurfaceLayout() const;
  // True when nothing would be lost, or the person chose to lose it.
  bool MayClose();

  vcl::AnsiString pdf_path_;
  TQarnGraphic* chart_;
  TQarnImage* image_;
  vcl::TScrollBar* vertical_;
  vcl::TScrollBar* horizontal_;
  vcl::TPanel* palette_;
  QarnDesigner* designer_;
  vcl::TLabel* status_;
  TGraficaPage* page_;
  std::string layout_;  // the surface as the window opened
  bool page_failed_ = false;
};

}  // namespace qarngrafica
