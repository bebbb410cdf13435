// TWPPDFPrinter: a cairo PDF surface written through a file replacement.
#include "platform/pdf/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstring>

#include "platform/text/file_replace.h"
#include "platform/text/text.h"
#include "platform/vcl/vector_device.h"

namespace pdf {

// One open document: the temporary file, the surface writing into it and
// the device that draws on the surface.
class TPdfDocument {
 public:
  // The device draws on the surface, so it goes first. Destroying a surface that was not finished
  // finishes it, which may still call Write; file is a member and is alive until this body ends.
  ~TPdfDocument() {
    device.reset();
    if (surface) cairo_surface_destroy(surface);
  }
  // The closure is the document's own address, which stays the same when its unique_ptr moves into
  // doc_ or out of it. A failed write puts the surface in an error state that EndDoc reads later.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* doc = static_cast<TPdfDocument*>(closure);
    return doc->file.Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }

  qarntext::clsFileReplacement file;
  cairo_surface_t* surface = nullptr;
  std::unique_ptr<vcl::TCairoDevice> device;
  bool pageOpen = false;
};

namespace {

// The component's canvas: draws on the open page's device, nowhere else.
class TPdfCanvas : public vcl::TCanvas {
 public:
  // Null between pages, when EndPage or Abort has cleared the pointer.
  vcl::TVectorDevice* Vector() override { return device; }
  vcl::TVectorDevice* device = nullptr;
};

// An error of 0 leaves the system's reason out of the message.
[[noreturn]] void Fail(const AnsiString& what, const AnsiString& file, int error) {
  AnsiString message = what + " \"" + file + "\"";
  if (error) message += AnsiString(": ") + std::strerror(error);
  throw vcl::Exception(message);
}

}  // namespace

bool PageFits(double width, double height, double xres, double yres) {
  // Written as a negation so that a NaN resolution is refused as well.
  if (!(xres > 0 && yres > 0)) return false;
  // Pixels to points: 120000 pixels at 600 per inch are exactly 14400 points, which still fits.
  const double w = width * 72.0 / xres, h = height * 72.0 / yres;
  return w >= kMinPagePoints && w <= kMaxPagePoints && h >= kMinPagePoints && h <= kMaxPagePoints;
}

TWPPDFPrinter::TWPPDFPrinter(vcl::TComponent* owner) : vcl::TComponent(owner), canvas_(new TPdfCanvas) {
  canvas_->SetDpi(ReferenceDpi(), ReferenceDpi());
}

TWPPDFPrinter::~TWPPDFPrinter() {
  try {
    EndDoc();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; no file is left.
  }
}

vcl::TCanvas* TWPPDFPrinter::Canvas() {
  // With no page open the resolution is set afresh on each call, so a changed CanvasReference
  // shows at once.
  if (!doc_ || !doc_->pageOpen) canvas_->SetDpi(ReferenceDpi(), ReferenceDpi());
  return canvas_.get();
}

void TWPPDFPrinter::BeginDoc() {
  if (doc_) throw vcl::Exception("A PDF document is already open");
  if (filename_.IsEmpty()) throw vcl::Exception("No file name for the PDF document");
  // Held locally until all is set up: a throw on the way leaves doc_ empty and the component ready
  // for another BeginDoc.
  auto doc = std::make_unique<TPdfDocument>();
  if (!doc->file.Begin(qarntext::OsPath(filename_.str())))
    Fail("Cannot create the PDF file", filename_, errno);
  // The size is set again by each page.
  doc->surface = cairo_pdf_surface_create_for_stream(&TPdfDocument::Write, doc.get(), 595, 842);
  if (cairo_surface_status(doc->surface) != CAIRO_STATUS_SUCCESS)
    Fail("Cannot create the PDF file", filename_, ENOMEM);
  cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_CREATOR, "Qarn");
  // Scale and bounds are placeholders until StartPage sets them.
  doc->device = std::make_unique<vcl::TCairoDevice>(doc->surface, 1.0, 1.0, vcl::TRect());
  doc_ = std::move(doc);
  page_count_ = 0;
}

void TWPPDFPrinter::StartPage(int width, int height, int xres, int yres, int /*rotation*/) {
  if (!doc_) throw vcl::Exception("No PDF document is open");
  // The last page must be shown before the size changes, because cairo applies a new size to the
  // current page.
  EndPage();
  // A missing xres takes the reference's and a missing yres takes xres: 0 and 0 on the screen
  // reference give 96 and 96.
  if (xres <= 0) xres = ReferenceDpi();
  if (yres <= 0) yres = xres;
  if (!PageFits(width, height, xres, yres)) {
    // A document with a page that cannot be is no document to keep.
    Abort();
    throw vcl::Exception("A PDF page needs a size from 3 to 14400 points a side");
  }
  cairo_pdf_surface_set_size(doc_->surface, width * 72.0 / xres, height * 72.0 / yres);
  // Callers draw in pixels: at 96 per inch each is 0.75 points, so 800 x 600 pixels make a page of
  // 600 x 450 points.
  doc_->device->SetScale(72.0 / xres, 72.0 / yres);
  doc_->device->SetBounds(vcl::TRect(0, 0, width, height));
  doc_->pageOpen = true;
  ++page_count_;
  auto* canvas = static_cast<TPdfCanvas*>(canvas_.get());
  canvas->SetDpi(xres, yres);
  canvas->Font()->SetPixelsPerInch(yres);
  canvas->device = doc_->device.get();
}

void TWPPDFPrinter::EndPage() {
  if (!doc_ || !doc_->pageOpen) return;
  cairo_show_page(doc_->device->Context());
  doc_->pageOpen = false;
  static_cast<TPdfCanvas*>(canvas_.get())->device = nullptr;
}

void TWPPDFPrinter::EndDoc() {
  if (!doc_) return;
  EndPage();
  // Taken out of doc_ before anything can fail, so that after a throw no document counts as open
  // and unwinding frees this one.
  std::unique_ptr<TPdfDocument> doc = std::move(doc_);
  doc->device.reset();
  // Finishing sends the remaining output through Write, so the status is complete only after it.
  cairo_surface_finish(doc->surface);
  cairo_status_t status = cairo_surface_status(doc->surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    // Read before Discard, whose own system calls may change errno.
    int error = errno;
    doc->file.Discard();
    Fail("Cannot write the PDF file", filename_, status == CAIRO_STATUS_WRITE_ERROR ? error : ENOMEM);
  }
  if (!doc->file.Finish() || !doc->file.Replace()) Fail("Cannot write the PDF file", filename_, errno);
}

void TWPPDFPrinter::Abort() {
  if (!doc_) return;
  // The canvas outlives the document, so its pointer is cleared before the device is destroyed.
  static_cast<TPdfCanvas*>(canvas_.get())->device = nullptr;
  std::unique_ptr<TPdfDocument> doc = std::move(doc_);
  doc.reset();  // the file replacement removes the temporary file
}

}  // namespace pdf
