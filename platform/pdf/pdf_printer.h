// The PDF export component: pages drawn on its canvas become the pages of a
// PDF file, through a cairo PDF surface. Text stays text (readers can search
// and copy it), lines and shapes stay vectors, pictures are embedded.
//
// A document is written to a temporary file beside Filename and moved into
// place only by EndDoc, so an aborted or failed export never leaves a
// damaged PDF under that name (and never half-overwrites an older one).
//
// GUI thread only, like the canvas.
#pragma once

#include <memory>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

namespace pdf {

using vcl::AnsiString;

// What a PDF page can be: readers refuse a side outside 3 to 14,400 points
// (1/72 inch; 1 mm to 5.08 m).
inline constexpr double kMinPagePoints = 3;
inline constexpr double kMaxPagePoints = 14400;
// Whether a page of width x height pixels at xres x yres pixels per inch
// is one a PDF file can hold.
bool PageFits(double width, double height, double xres, double yres);

// The device whose resolution the canvas reports before the first page: a
// printer's (600 pixels per inch) or the screen's (96).
enum TWPCanvasReference { wprefScreen, wprefPrinter };

class TPdfDocument;

class TWPPDFPrinter : public vcl::TComponent {
 public:
  explicit TWPPDFPrinter(vcl::TComponent* owner);
  // A document still open is ended (as EndDoc, errors swallowed).
  ~TWPPDFPrinter() override;

  // The file the next BeginDoc writes (a library path).
  const AnsiString& Filename() const { return filename_; }
  void SetFilename(const AnsiString& name) { filename_ = name; }
  TWPCanvasReference CanvasReference() const { return reference_; }
  void SetCanvasReference(TWPCanvasReference r) { reference_ = r; }
  // The reference device's resolution: 600 for wprefPrinter, 96 for the screen.
  int ReferenceDpi() const { return reference_ == wprefPrinter ? 600 : 96; }

  // Opens a new document for Filename. Throws vcl::Exception when a
  // document is already open, the name is empty or the file cannot be
  // created.
  void BeginDoc();
  // Starts a page of width x height pixels at xres x yres pixels per inch
  // (rotation is accepted and ignored: pages are drawn as they are meant to
  // be seen). A page still open is ended first. Throws without a document;
  // a size no PDF page can have (PageFits) drops the document, so that
  // nothing of it replaces the file, and throws.
  void StartPage(int width, int height, int xres, int yres, int rotation);
  // The canvas of the current page: it draws nowhere between pages. Its
  // resolution is that of the last page started, else the reference's.
  vcl::TCanvas* Canvas();
  void EndPage();
  // Ends the document and moves the file into place. Throws vcl::Exception
  // when it cannot be written (no file is left then). Nothing without an
  // open document.
  void EndDoc();
  // Drops the open document: the file is not written. Nothing without one.
  void Abort();

  bool Printing() const { return doc_ != nullptr; }
  // Pages begun in the open document (or the last one ended).
  int PageCount() const { return page_count_; }

 private:
  AnsiString filename_;
  TWPCanvasReference reference_ = wprefScreen;
  std::unique_ptr<TPdfDocument> doc_;
  std::unique_ptr<vcl::TCanvas> canvas_;
  int page_count_ = 0;
};

}  // namespace pdf
