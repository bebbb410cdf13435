// TQarnPrinter: construction, properties, pages and the preview, drawing
// and decorating one page, background pictures and the mouse.
#include "print/qarn_printer.h"

#include <cxxabi.h>

#include <filesystem>

#include "QarnBase/variant.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/text/text.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/property.h"
#include "print/qarn_style_editor.h"

namespace qarngrafica {

using namespace vcl;

// Turns a page index into a drawn page. The zoom and frame setters hand Preview on as their
// follow-up; Preview marks the layout stale, and both it and SetPage reach DrawPage through
// DrawShownPage. DrawPage works between SetCanvas and ResetCanvas in a fixed order: geometry, page
// counts if stale, range check, content. Each step reads what the one before it set. The geometry
// fields describe one canvas at a time, so a conversion refers to whichever canvas was prepared
// last.
TQarnPrinter::TQarnPrinter(TComponent* owner) : TImage(owner), remark_font_(new TFont) {}

// The editor may still point at a style from this printer's list, so it is detached here, before
// the members and their styles are destroyed.
TQarnPrinter::~TQarnPrinter() {
  Destroying();
  if (style_editor_) style_editor_->SetQarnStyle(nullptr);
}

void TQarnPrinter::SetRemarkFont(const TFont* font) {
  if (font) remark_font_->Assign(*font);
}

void TQarnPrinter::SetAutoZoom(bool v) {
  SetProperty(auto_zoom_, v, [this] { Preview(); });
}

void TQarnPrinter::SetPageZoomWidth(double v) {
  SetProperty(page_zoom_width_, v, [this] { Preview(); });
}

void TQarnPrinter::SetPageZoomHeight(double v) {
  SetProperty(page_zoom_height_, v, [this] { Preview(); });
}

void TQarnPrinter::SetPageFrame(int v) {
  SetProperty(page_frame_, v, [this] { Preview(); });
}

void TQarnPrinter::SetQarnStyleEditor(TQarnStyleEditor* e) { style_editor_ = Watch(style_editor_, e); }

void TQarnPrinter::Notification(TComponent* component, TOperation operation) {
  TImage::Notification(component, operation);
  if (operation != opRemove) return;
  // The tests are independent because one control may fill more than one of these roles.
  if (component == style_editor_) style_editor_ = nullptr;
  if (component == cell_cursor_) cell_cursor_ = nullptr;
  if (component == caption_label_) caption_label_ = nullptr;
}

void TQarnPrinter::SetFirstPageNumber(int n) {
  if (n > 0) first_page_number_ = n;
}

bool TQarnPrinter::SetDeviceMode(void*&, void*&, bool, bool) const { return true; }

void TQarnPrinter::SetPageRotate(int page) {
  if (page >= 0) rotated_pages_.SetItemValue(page, 1, 0);
}

// ---- Pages and preview ----

TCanvas* TQarnPrinter::OwnCanvas() { return TImage::Canvas(); }

void TQarnPrinter::DrawShownPage() {
  try {
    DrawPage(OwnCanvas(), page_, 0, 0);
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation unwinds through this exception, and the runtime aborts the process if a
    // handler swallows it, so it must travel on.
    throw;
  } catch (const std::exception&) {
    // The page stays as it was drawn.
  }
}

// The index is stored before the event, so a handler already reads the new Page, and it stays
// stored if the handler throws. Before the first layout TotalPages is 0 and even page 0 is refused
// without an event; the drawing below then computes the layout and shows page_, which starts at 0.
void TQarnPrinter::SetPage(int page) {
  try {
    if (page >= 0 && page < TotalPages()) {
      page_ = page;
      if (OnSelectPage) OnSelectPage(this, page);
    }
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
  }
  DrawShownPage();
}

// Answers the page really shown: with three pages, ShowNextPage on index 2 asks for 3, is refused,
// and gets 2 back.
int TQarnPrinter::ShowPage(int page) {
  SetPage(page);
  return page_;
}
int TQarnPrinter::ShowFirstPage() { return ShowPage(0); }
int TQarnPrinter::ShowLastPage() { return ShowPage(TotalPages() - 1); }
int TQarnPrinter::ShowNextPage() { return ShowPage(page_ + 1); }
int TQarnPrinter::ShowPreviousPage() { return ShowPage(page_ - 1); }

bool TQarnPrinter::Preview() {
  needs_compute_ = true;
  DrawShownPage();
  return true;
}

bool TQarnPrinter::DrawPage(TCanvas* canvas, int page, int widthPx, int heightPx) {
  if (computing_ || !canvas) return false;
  bool drawn = false;
  {
    TBrushRecall brush(canvas->Brush());
    try {
      SetCanvas(canvas, widthPx, heightPx);
      if (!printing_to_device_) {
        // The control's picture at the canvas's own resolution, not at the
        // layout's that the canvas holds while it is drawn on.
        const int ppi = canvas == scaled_canvas_ ? scaled_font_ppi_ : canvas->Font()->PixelsPerInch();
        // Page lengths are tenths of a millimetre, 254 to the inch: an A4 sheet of 2100 by 2970 at
        // 96 ppi gives a bitmap of 794 by 1123 pixels.
        Picture()->Bitmap()->SetSize(MulDiv(GetRealPageWidth(), ppi, 254),
                                     MulDiv(GetRealPageHeight(), ppi, 254));
      }
      if (needs_compute_) {
        if (OnExternalCompute) {
          // Zeroed first, so a handler that sets no counts leaves no page in range and nothing is
          // drawn. The event takes the vertical count before the horizontal one, the reverse of
          // SetPageCounts.
          SetPageCounts(0, 0);
          OnExternalCompute(this, canvas, content_width_px_, content_height_px_, vertical_page_count_,
                            horizontal_page_count_);
        } else {
          Compute(canvas);
        }
        // Reached only when the layout succeeded; after an exception the flag stays set and the
        // next draw tries again.
        needs_compute_ = false;
      }
      // Tested after the layout, which may have changed the page count; a shown page that no
      // longer exists is not drawn and the answer is false.
      bool inRange = page >= 0 && page < TotalPages();
      if (inRange) {
        // The content area (not a margin-less box from the corner) is
        // cleared before the page is drawn into it.
        {
          TBrushRecall keep(canvas->Brush());
          canvas->Brush()->SetColor(clWhite);
          canvas->Brush()->SetStyle(bsSolid);
          canvas->FillRect(content_rect_px_);
        }
        canvas->SetTextTransparent();
        if (OnExternalDraw)
          OnExternalDraw(this, canvas, page);
        else
          DrawCustomPage(canvas, page);
        if (page_frame_ != 0)
          DrawFrame(canvas, content_rect_px_, clBlack, DmmToPixels(canvas, page_frame_, 0));
      }
      ResetCanvas(canvas);
      drawn = inRange;
    } catch (const abi::__forced_unwind&) {
      throw;
    } catch (const std::exception&) {
      // The failure path resets the canvas too, or the zoom transform would remain on it for later
      // drawing.
      ResetCanvas(canvas);
    }
  }
  Invalidate();
  return drawn;
}

// Uses the content rectangle and resolution of the last SetCanvas, so it belongs before
// ResetCanvas on that same canvas. The remark band starts at the content's bottom edge and is one
// text line high.
void TQarnPrinter::DecoratePage(TCanvas* canvas) {
  if (!canvas) return;
  const TRect& content = content_rect_px_;
  if (!remark_.IsEmpty()) {
    canvas->SetFont(remark_font_.get());
    int h = canvas->TextHeight("M");
    TRect band(content.Left, content.Bottom, content.Right, content.Bottom + h);
    TextDraw(canvas, clsString(remark_.c_str()), band, 2049, 0, 0, 2, 2, /*measureOnly=*/false, 30, clGray,
             clNone, 0, 0, 0);
  }
  if (!draw_ruler_) return;
  TPen* pen = canvas->Pen();
  // In this mode a line keeps its own colour on white and turns to the inverse on black, so the
  // ruler stays visible over the content.
  pen->SetMode(pmNotXor);
  // A line every 2 mm inside the content area, blue and numbered every
  // centimetre.
  auto line = [&](int i) { pen->SetColor(i % 5 == 0 ? clBlue : clAqua); };
  // Each position is computed from i, not by adding a rounded step. At 96 dpi 2 mm rounds to 8
  // pixels, and five such steps would put the first centimetre at 40 instead of 38.
  for (int i = 0, x = content.Left; x < content.Right; ++i, x = content.Left + DmmToPixelX(20 * i)) {
    if (i % 5 == 0) canvas->TextOut(x, content.Top, IntToStr(i / 5));
    line(i);
    DrawLine(canvas, x, content.Top, x, content.Bottom);
  }
  for (int i = 0, y = content.Top; y < content.Bottom; ++i, y = content.Top + DmmToPixelY(20 * i)) {
    if (i % 5 == 0) canvas->TextOut(content.Left, y, IntToStr(i / 5));
    line(i);
    DrawLine(canvas, content.Left, y, content.Right, y);
  }
  pen->SetMode(pmCopy);
}

// The graphic stays in the cache, so the caller must not delete it. Once loaded it is found by
// name alone, and later changes to the file are not seen.
TGraphic* TQarnPrinter::GetBackground(const clsString& fileName) {
  if (TGraphic* cached = background_cache_.Find(qarnbase::clsVariantString(fileName))) return cached;
  if (fileName.Length() == 0) return nullptr;
  std::unique_ptr<TGraphic> picture;
  std::error_code ignored;
  // With the error code argument, a path that cannot be examined counts as no file instead of
  // throwing.
  if (std::filesystem::is_regular_file(qarntext::OsPath(std::string(fileName.c_str(), fileName.Length())),
                                       ignored)) {
    if (fileName.EndsWith(".jpg") || fileName.EndsWith(".jpeg"))
      picture = std::make_unique<TJPEGImage>();
    else if (fileName.EndsWith(".bmp"))
      picture = std::make_unique<TBitmap>();
    if (picture) {
      try {
        picture->LoadFromFile(AnsiString(std::string(fileName.c_str(), fileName.Length())));
      } catch (const std::exception&) {
        picture.reset();  // a damaged picture is no background
      }
    }
  }
  // The outcome is kept under the name; a name without a picture keeps one
  // entry, looked at again next time.
  TGraphic* result = picture.release();
  background_cache_.Set(fileName, result);
  return result;
}

// ---- Operations of the descendants ----

void TQarnPrinter::SetStyleEditor(TQarnStyle* style, AnsiString text) {
  if (!style_editor_) return;
  style_editor_->SetQarnStyle(style);
  style_editor_->SetText(text);
}

int TQarnPrinter::GetContentWidthDmm() { return 0; }

int TQarnPrinter::DrawCustomPage(TCanvas* canvas, int) {
  if (horizontal_page_count_ != 0 && !computing_) canvas->TextOut(0, 0, Name());
  return 1;
}

void TQarnPrinter::Compute(TCanvas*) {
  SetPageCounts(1, 1);
  ComputeMarginsPx();
}

int TQarnPrinter::ChangeClickedCell() { return 0; }

// ---- Mouse ----

void TQarnPrinter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  mouse_previous_x_ = mouse_x_ = x;
  mouse_previous_y_ = mouse_y_ = y;
  TImage::MouseDown(button, shift, x, y);
}

void TQarnPrinter::MouseMove(TShiftState shift, int x, int y) {
  mouse_x_ = x;
  mouse_y_ = y;
  TImage::MouseMove(shift, x, y);
}

void TQarnPrinter::DblClick() {
  if (!style_editor_) return;
  // Places the editor over the clicked cell. Bounds are relative to the parent, so the two
  // controls need the same parent to coincide; without a cell cursor the editor appears where it
  // last was.
  if (cell_cursor_)
    style_editor_->SetBounds(cell_cursor_->Left(), cell_cursor_->Top(), cell_cursor_->Width(),
                             cell_cursor_->Height());
  style_editor_->SetVisible(true);
  style_editor_->Repaint();
}

}  // namespace qarngrafica
