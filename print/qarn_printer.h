// TQarnPrinter: the page printer, base of every page-producing control. It
// is a picture control that lays a document out as a grid of pages through
// virtual operations its descendants fill in (Compute, DrawCustomPage),
// shows one page at a time in its own picture as the preview, moves between
// pages, and prints or exports ranges of pages to a printer, to PDF files
// (split by document when asked) or to any canvas (a metafile).
//
// Lengths of the page model are in dmm (tenths of a millimetre, 254 to the
// inch; A4 is 2100 by 2970). Every canvas a page is drawn on is first
// prepared by SetCanvas, which derives the geometry of that canvas (its
// resolution, the margins and content rectangle in its pixels, the zoom)
// and a drawing target for cells and tables; the conversions then refer to
// that canvas. Page indexes are 0-based; print ranges and the page numbers
// given to progress reports are 1-based.
//
// The printer also keeps the named drawing styles of its content and the
// text variables that reports read as parameters, and reads and writes both
// with its page setup as an XML configuration.
//
// GUI thread only: printing runs on the caller's thread and repaints the
// progress label as it goes.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "QarnBase/collection.h"
#include "QarnBase/currency.h"
#include "QarnBase/strings.h"
#include "QarnBase/xml.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "print/canvas_target.h"
#include "print/qarn_style.h"

namespace pdf {
class TWPPDFPrinter;
}
namespace vcl {
class TPrinter;
}

namespace qarngrafica {

using qarnbase::clsCInts;
using qarnbase::clsCollection;
using qarnbase::clsStrings;
using vcl::AnsiString;
using vcl::TCanvas;
using vcl::TRect;

class TQarnStyleEditor;

// What a print hands its progress function with each page.
struct clsPrintRecord {
  // The document number seen last before the current page; -1 before any.
  int DocumentNumber = -1;
  // The full name of the PDF file the page goes into; empty for other outputs.
  clsString FileName;
};

// A progress function: the text "page/last" (with " -> file.pdf" for a
// PDF), the page (1-based), the last page of the range, the caller's data
// and the record above. Answering false stops the print.
using TPrintProgress = bool (*)(const clsString& text, int page, int lastPage, void* data,
                                const clsPrintRecord* record);

// The answer of a print that could not start: no layout yet, or a print to
// a device already running, or no canvas to draw on.
constexpr int kPrintRefused = INT_MIN;

using TPrintEvent = std::function<void(vcl::TObject* sender, bool& print)>;
using TPrintPageEvent =
    std::function<void(vcl::TObject* sender, const int page, bool& print, bool& stop, bool& abort)>;
using TSelectPageEvent = std::function<void(vcl::TObject* sender, const int page)>;
using TExternalComputeEvent =
    std::function<void(vcl::TObject* sender, TCanvas* destCanvas, const int widthPixels,
                       const int heightPixels, int& verticalPages, int& horizontalPages)>;
using TExternalDrawEvent = std::function<void(vcl::TObject* sender, TCanvas* destCanvas, int pageNumber)>;
using TAfterPrintEvent =
    std::function<void(vcl::TObject* sender, const int firstPage, const int lastPage, bool aborted)>;

class TQarnPrinter : public vcl::TImage {
 public:
  explicit TQarnPrinter(vcl::TComponent* owner);
  ~TQarnPrinter() override;

  // ---- Events (called only when set) ----
  // At the start of every print or export; clearing the flag cancels it.
  TPrintEvent OnPrint;
  // Before each page of a print. The flags start as Print = true, Stop =
  // true, Abort = false for the whole print and are not reset between
  // pages: a handler that does not clear Stop ends the print before its
  // first page. Print = false skips the page; Abort ends a printer's job
  // without printing it.
  TPrintPageEvent OnPrintPage;
  // When SetPage accepts a page index (also the same one again).
  TSelectPageEvent OnSelectPage;
  // At the end of every print or export: the range and whether it was aborted.
  TAfterPrintEvent OnAfterPrint;
  // Lays the pages out in place of Compute, for the preview (it must set
  // both counts; the page count stays 0 otherwise).
  TExternalComputeEvent OnExternalCompute;
  // Draws a page in place of DrawCustomPage.
  TExternalDrawEvent OnExternalDraw;

  // ---- Published properties ----
  // The page shown, 0-based.
  int Page() const { return page_; }
  // Stored for the form; nothing here reads them.
  const AnsiString& PrintTitle() const { return print_title_; }
  void SetPrintTitle(const AnsiString& v) { print_title_ = v; }
  const AnsiString& IniSection() const { return ini_section_; }
  void SetIniSection(const AnsiString& v) { ini_section_ = v; }
  const AnsiString& IniSectionDefault() const { return ini_section_default_; }
  void SetIniSectionDefault(const AnsiString& v) { ini_section_default_ = v; }
  const AnsiString& IniFileName() const { return ini_file_name_; }
  void SetIniFileName(const AnsiString& v) { ini_file_name_ = v; }

  // The sheet in portrait terms and its margins, dmm; 0 until a form, a
  // configuration or SetPageFromDefaultPrinter gives them values.
  int PageWidthDmm() const { return page_width_dmm_; }
  void SetPageWidthDmm(int v) { page_width_dmm_ = v; }
  int PageHeightDmm() const { return page_height_dmm_; }
  void SetPageHeightDmm(int v) { page_height_dmm_ = v; }
  int PageLeftMargin() const { return page_left_margin_; }
  void SetPageLeftMargin(int v) { page_left_margin_ = v; }
  int PageRightMargin() const { return page_right_margin_; }
  void SetPageRightMargin(int v) { page_right_margin_ = v; }
  int PageTopMargin() const { return page_top_margin_; }
  void SetPageTopMargin(int v) { page_top_margin_ = v; }
  int PageBottomMargin() const { return page_bottom_margin_; }
  void SetPageBottomMargin(int v) { page_bottom_margin_ = v; }
  // 0 portrait; any other value landscape, which swaps width and height.
  int PageOrientation() const { return page_orientation_; }
  void SetPageOrientation(int v) { page_orientation_ = v; }
  // Kept and carried by the configuration; no drawing reads them.
  int PageVerticalBands() const { return page_vertical_bands_; }
  void SetPageVerticalBands(int v) { page_vertical_bands_ = v; }
  int PageVerticalBandDmm() const { return page_vertical_band_dmm_; }
  void SetPageVerticalBandDmm(int v) { page_vertical_band_dmm_ = v; }
  int RealPageWidth() const { return GetRealPageWidth(); }
  int RealPageHeight() const { return GetRealPageHeight(); }
  // Descendants draw their cells without frames when set.
  bool NoFrames() const { return no_frames_; }
  void SetNoFrames(bool v) { no_frames_ = v; }
  // Inner margins handed to the drawing target, dmm (4 each at first).
  int InsideMarginLeft() const { return inside_margin_left_; }
  void SetInsideMarginLeft(int v) { inside_margin_left_ = v; }
  int InsideMarginTop() const { return inside_margin_top_; }
  void SetInsideMarginTop(int v) { inside_margin_top_ = v; }
  int InsideMarginRight() const { return inside_margin_right_; }
  void SetInsideMarginRight(int v) { inside_margin_right_ = v; }
  int InsideMarginBottom() const { return inside_margin_bottom_; }
  void SetInsideMarginBottom(int v) { inside_margin_bottom_ = v; }
  // A remark line written below the content of each page (DecoratePage);
  // a non-empty remark takes one line of RemarkFont from the content height.
  const AnsiString& Remark() const { return remark_; }
  void SetRemark(const AnsiString& v) { remark_ = v; }
  vcl::TFont* RemarkFont() const { return remark_font_.get(); }
  // Copies font into the printer's own remark font.
  void SetRemarkFont(const vcl::TFont* font);
  // With AutoZoom each SetCanvas fits the content width to the sheet.
  bool AutoZoom() const { return auto_zoom_; }
  void SetAutoZoom(bool v);
  // Content zoom factors (1.0 at first); below 1 more content fits a sheet.
  double PageZoomWidth() const { return page_zoom_width_; }
  void SetPageZoomWidth(double v);
  double PageZoomHeight() const { return page_zoom_height_; }
  void SetPageZoomHeight(double v);
  // The resolution every page is laid out at; 0 (the default) lays it out
  // at the resolution of each canvas drawn on. With one set, a canvas of
  // another resolution (the preview, a printer, a metafile) draws the same
  // layout scaled, so every output breaks lines and pages at the same
  // places, and the page count shown is the count printed. Takes effect at
  // the next layout.
  int LayoutDpi() const { return layout_dpi_; }
  void SetLayoutDpi(int dpi);
  // Width in dmm of a black frame drawn around the content; 0 none.
  int PageFrame() const { return page_frame_; }
  void SetPageFrame(int v);
  // A control that shows the clicked cell; not owned (forgotten when it
  // goes).
  vcl::TControl* CellCursor() const { return cell_cursor_; }
  void SetCellCursor(vcl::TControl* c) { cell_cursor_ = Watch(cell_cursor_, c); }
  // The style sample shown by a double click; not owned.
  TQarnStyleEditor* QarnStyleEditor() const { return style_editor_; }
  void SetQarnStyleEditor(TQarnStyleEditor* e);
  // DecoratePage draws a 2 mm ruler when set.
  bool DrawRuler() const { return draw_ruler_; }
  void SetDrawRuler(bool v) { draw_ruler_ = v; }
  // The mouse position at the last button press.
  int MousePreviousX() const { return mouse_previous_x_; }
  int MousePreviousY() const { return mouse_previous_y_; }
  // Table printers put their headings on the first page only when set.
  bool FirstPageOnlyHeader() const { return first_page_only_header_; }
  void SetFirstPageOnlyHeader(bool v) { first_page_only_header_ = v; }
  // The label that shows the progress of a print; not owned.
  vcl::TLabel* CaptionLabel() const { return caption_label_; }
  void SetCaptionLabel(vcl::TLabel* l) { caption_label_ = Watch(caption_label_, l); }
  // The number shown for page index 0 (1 at first); only values above 0
  // are taken.
  int GetFirstPageNumber() const { return first_page_number_; }
  void SetFirstPageNumber(int n);

  // ---- Geometry of the current canvas (set by SetCanvas) ----
  int DpiX() const { return dpi_x_; }
  int DpiY() const { return dpi_y_; }
  int ContentWidthPx() const { return content_width_px_; }
  int ContentHeightPx() const { return content_height_px_; }
  int MarginLeftPx() const { return margin_left_px_; }
  int MarginTopPx() const { return margin_top_px_; }
  int MarginRightPx() const { return margin_right_px_; }
  int MarginBottomPx() const { return margin_bottom_px_; }
  const TRect& ContentRectPx() const { return content_rect_px_; }
  // Left, top, right and bottom inside margins in pixels.
  const TRect& InsideMarginsPx() const { return inside_margins_px_; }
  // The drawing target of the canvas last prepared; owned by the printer.
  clsCanvasQarnPrinter* DrawTarget() const { return draw_target_.get(); }
  int MouseX() const { return mouse_x_; }
  int MouseY() const { return mouse_y_; }
  bool NeedsCompute() const { return needs_compute_; }
  // Descendants set it when their content changes.
  void SetNeedsCompute(bool v) { needs_compute_ = v; }
  bool Computing() const { return computing_; }

  // ---- Conversions (Part of the geometry of the current canvas) ----
  // dmm to pixels at DpiX / DpiY: MulDiv(v, dpi, 254) after rounding v to
  // the nearest multiple of step (halves up) when step > 0.
  int DmmToPixelX(int dmm, int step = 0) const;
  int DmmToPixelY(int dmm, int step = 0) const;
  // Pixels to dmm, then the step rounding.
  int PixelToDmmX(int px, int step = 0) const;
  int PixelToDmmY(int px, int step = 0) const;
  // dmm to pixels under the zoom, truncated toward zero, so that the length
  // keeps its real size on the sheet; -1 when the result is no int.
  int ZoomDmmToPixelX(int dmm, int step = 0) const;
  int ZoomDmmToPixelY(int dmm, int step = 0) const;
  // The sheet after orientation, dmm.
  int GetRealPageWidth() const;
  int GetRealPageHeight() const;
  int GetPageWidthDmm() const { return GetRealPageWidth(); }
  int GetPageHeightDmm() const { return GetRealPageHeight(); }
  // The real page in pixels at DpiX / DpiY.
  int GetPageWidthPixels() const;
  int GetPageHeightPixels() const;
  // The sheet size (mm x 10) and orientation of the system's default
  // printer, kept in portrait terms; answers the orientation. Throws
  // vcl::EPrinter when there is no printer to ask.
  int SetPageFromDefaultPrinter();
  // Derives the geometry of canvas and prepares it for drawing (brush,
  // zoom transform, cleared clip area, pen widths of the styles); 0 for a
  // size takes it from the canvas (while printing) or from the page.
  void SetCanvas(TCanvas* canvas, int widthPx, int heightPx);
  // Puts the canvas's world transform back to identity, and the canvas's
  // own resolution back when LayoutDpi had replaced it.
  void ResetCanvas(TCanvas* canvas);

  // ---- Pages and preview ----
  // Shows page when 0 <= page < TotalPages() (raising OnSelectPage), then
  // draws the shown page again in any case.
  void SetPage(int page);
  int ShowPage(int page);
  int ShowFirstPage();
  int ShowLastPage();
  int ShowNextPage();
  int ShowPreviousPage();
  int HorizontalPages() const { return horizontal_page_count_; }
  int VerticalPages() const { return vertical_page_count_; }
  int TotalPages() const { return HorizontalPages() * VerticalPages(); }
  // Recomputes the layout and draws the shown page again; true.
  bool Preview();
  // Draws one page (0-based) on any canvas at the given size (0: the
  // canvas's or the page's); false when refused, out of range or failed.
  bool DrawPage(TCanvas* canvas, int page, int widthPx, int heightPx);
  // The remark line and, with DrawRuler, the ruler, in the content area.
  void DecoratePage(TCanvas* canvas);
  // A JPEG or BMP picture read from a file once and cached by name; null
  // for an empty name, a missing file or another kind (looked at again on
  // the next call).
  vcl::TGraphic* GetBackground(const clsString& fileName);
  // Flags a page (0-based) to be printed turned by a quarter turn.
  void SetPageRotate(int page);
  bool IsPrinting() const { return printing_to_device_; }
  // Kept for forms that pass a device mode; does nothing; true.
  bool SetDeviceMode(void*& device, void*& mode, bool, bool) const;
  // At each page index, the document number of that page (0 none).
  clsCInts& PageDocuments() { return page_documents_; }
  // At each page index, non-zero for a page turned by a quarter turn.
  clsCInts& RotatedPages() { return rotated_pages_; }

  // ---- Printing and export ----
  // Sends pages firstPage..lastPage (1-based; lastPage -1 = the last) to
  // exactly one output: the printer when given, else the PDF component,
  // else canvas. documentsPerFile > 0 starts a new PDF file after that many
  // documents; splitByDocument starts one at every new document number;
  // keepOpen leaves the document open for the caller to end. unusedCount
  // has no effect. Answers the page index at which the print ended
  // (lastPage when all were handled), 0 for a bad range or a cancel, or
  // kPrintRefused. Errors of the output (a printer that cannot be reached,
  // a file that cannot be written) reach the caller as exceptions; the
  // printer is ready for the next print then.
  int PrintPages(const AnsiString& title, vcl::TPrinter* printer, pdf::TWPPDFPrinter* pdf, TCanvas* canvas,
                 int firstPage, int lastPage, int unusedCount, int documentsPerFile, bool keepOpen,
                 bool splitByDocument, TPrintProgress progress, void* data);
  // The range to the application's printer.
  int PrintAll(const AnsiString& title, int unusedCount, bool keepOpen, int firstPage, int lastPage,
               TPrintProgress progress, void* data);
  // Every page to PDF files named after pdf's Filename.
  int PrintAll(pdf::TWPPDFPrinter* pdf, int documentsPerFile, bool keepOpen, bool splitByDocument,
               TPrintProgress progress, void* data);
  // Begins PDF file fileNumber: base.pdf for 0, base_pag_<n>.pdf above.
  void BeginDoc(pdf::TWPPDFPrinter* pdf, int fileNumber);
  void ClearPageRecords() { page_documents_.Clear(); }
  // Writes page (1-based) as an enhanced metafile of A4 portrait size to
  // path + page + ".emf"; false on any failure.
  bool SaveEmf(int page, const clsString& path, const clsString& description);
  int PrintDpi() const { return print_dpi_; }
  int PrintPageWidthDmm() const { return print_page_width_dmm_; }
  int PrintPageHeightDmm() const { return print_page_height_dmm_; }
  int PrintPageWidthPx() const { return print_page_width_px_; }
  int PrintPageHeightPx() const { return print_page_height_px_; }
  // The PDF output's file name without its extension; empty for others.
  const clsString& OutputBaseName() const { return output_base_name_; }

  // The creator text of metafiles written by SaveEmf (a setting; the
  // project's address by default).
  static const char* MetafileCreator();

  // ---- Styles (an index is into the style list; -1 none) ----
  int CreateStyle(const clsString& name, const clsString& fontName, int fontSize, int frame,
                  vcl::TFontStyles fontStyles, vcl::TColor fontColor, int penWidthDmm, vcl::TColor penColor,
                  vcl::TColor brushColor, vcl::TBrushStyle brushStyle, int extraFrame);
  // Verdana 10, black, pen 1 dmm black, solid white brush.
  int CreateStyle(const clsString& name, int frame, int extraFrame);
  // A style read from one "Style" element; -1 for null or an unnamed one.
  int CreateStyle(clsXML* element);
  int NeedStyle(const clsString& name, const clsString& fontName, int fontSize, int frame,
                vcl::TFontStyles fontStyles, vcl::TColor fontColor, int penWidthDmm, vcl::TColor penColor,
                vcl::TColor brushColor, vcl::TBrushStyle brushStyle, int extraFrame);
  int NeedStyle(const clsString& name, const int frame);
  // NeedStyle(name, 1364) for each name of a list ended by a null pointer.
  void NeedStyles(const char** names);
  int NeedStyleSimilarTo(const clsString& name, const clsString& model);
  int GetStyle(const char* name) const;
  int GetStyle(const clsString& name) const;
  TQarnStyle* GetStyleP(const int index) const;
  TQarnStyle* GetStyleP(const clsString& name) const;
  // Removes and deletes the style; later styles move one index down.
  // Answers the number left.
  int RemoveStyle(const clsString& name);
  void ClearStyles();
  int GetStylesCount() const { return styles_.Count(); }
  TQarnStyle* SetDefault(TQarnStyle* style);
  void SetDefaultStyles();
  // The list itself. Styles found by name are kept by key beside it, for
  // the members above; a caller changing it directly is seen by its count.
  clsCollection<TQarnStyle>& Styles() { return styles_; }
  clsCollection<TQarnStyle>& DefaultStyles() { return default_styles_; }

  // ---- Variables ("§" reads as a line break and "|" as a tab) ----
  void ClearParameters();
  bool VarExists(const clsString& name) const;
  bool SetVarStr(const clsString& name, const clsString& value);
  bool SetVarInt(const clsString& name, const int value);
  bool RemoveVar(const clsString& name);
  clsString GetVarStr(const clsString& name) const;
  int GetVarInt(const clsString& name, const int defaultValue) const;
  double GetVarDouble(const clsString& name, const double defaultValue) const;
  bool GetVarBool(const clsString& name, const bool defaultValue) const;
  // The value read as a decimal with "," or "." as decimal point, as an
  // amount of four decimals.
  qarnbase::clsCurrency GetVarCurr(const clsString& name, const qarnbase::clsCurrency& defaultValue) const;
  // origin moved by the value's x and y, with the value's width and height.
  TRect GetVarRect(const clsString& name, const TRect& origin) const;
  bool NeedVar(const clsString& name, const char* value);
  int NeedVarInt(const clsString& name, int value);
  bool NeedVarBool(const clsString& name, bool value);
  clsString NeedVarStr(const clsString& name, const clsString& value);
  const clsStrings& Variables() const { return variables_; }

  // ---- Configuration ----
  // Writes the page setup, styles and variables as the module moduleName
  // below node; true when written.
  bool ExportConfiguration(clsXML* node, const clsString& moduleName);
  // Reads them back; false (styles and variables emptied, page setup kept)
  // when the module is not there.
  bool LoadConfiguration(clsXML* node, const clsString& moduleName);

  // ---- Operations descendants override ----
  // Gives the style sample the style and its text, when one is attached.
  virtual void SetStyleEditor(TQarnStyle* style, AnsiString text);
  // The width of the whole content in dmm, for AutoZoom; 0 turns it off.
  virtual int GetContentWidthDmm();
  // Draws page (0-based) into the content area prepared by SetCanvas. The
  // base writes the component's name at the top left; 1.
  virtual int DrawCustomPage(TCanvas* canvas, int page);
  // Lays the content out for the canvas just prepared: must set both page
  // counts (SetPageCounts) and may fill PageDocuments and RotatedPages.
  // The base: one page, and the margins again.
  virtual void Compute(TCanvas* canvas);
  // Reacts to the clicked cell; the base does nothing; 0.
  virtual int ChangeClickedCell();

 protected:
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void DblClick() override;
  // A control the printer refers to (cell cursor, style sample, caption
  // label) that goes is forgotten.
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void SetPageCounts(int horizontal, int vertical) {
    horizontal_page_count_ = horizontal;
    vertical_page_count_ = vertical;
  }
  // The four margins in pixels under the zoom, as SetCanvas sets them.
  void ComputeMarginsPx();

  // Geometry fields, for descendants that lay pages out.
  int dpi_x_ = 96;
  int dpi_y_ = 96;
  int content_width_px_ = 0;
  int content_height_px_ = 0;
  int margin_left_px_ = 0;
  int margin_top_px_ = 0;
  int margin_right_px_ = 0;
  int margin_bottom_px_ = 0;
  TRect content_rect_px_;
  TRect inside_margins_px_;
  int horizontal_page_count_ = 0;
  int vertical_page_count_ = 0;
  int page_ = 0;

 private:
  struct PrintRun;
  // What printing a page does to a PDF split: whether it starts a new file,
  // the file it goes into, and the document count afterwards.
  struct FileStep {
    bool newFile = false;
    int fileNumber = 0;
    int lastDocument = -1;
    int documentsInFile = 0;
  };
  FileStep NextFile(const PrintRun& run, int pageIndex) const;
  clsString PdfFileName(int fileNumber) const;
  int ZoomToPixels(int dmm, int step, int dpi, double zoom) const;
  // Asks to be told when next goes, in place of previous; answers next.
  template <class T>
  T* Watch(T* previous, T* next) {
    if (previous && previous != next) RemoveFreeNotification(previous);
    if (next) FreeNotification(next);
    return next;
  }
  // The picture of the control, sized as the page is.
  TCanvas* OwnCanvas();
  void DrawShownPage();

  // The index of a style of that name, -1 when there is none: through the
  // key table, so that reading many styles costs one look-up each.
  int FindStyleIndex(const clsString& name) const;
  // The style takes the place (and index) of one of the same name, or is
  // appended; its index.
  int PutStyle(const clsString& name, TQarnStyle* style);
  void IndexStyles() const;

  clsCollection<TQarnStyle> default_styles_;
  clsCollection<TQarnStyle> styles_;
  // Folded style name -> the first index of that name in styles_, valid
  // while styles_ holds style_keys_count_ entries.
  mutable std::unordered_map<std::string, int> style_keys_;
  mutable int style_keys_count_ = -1;
  AnsiString print_title_, ini_section_, ini_section_default_, ini_file_name_;
  int page_width_dmm_ = 0;
  int page_height_dmm_ = 0;
  int page_left_margin_ = 0;
  int page_right_margin_ = 0;
  int page_top_margin_ = 0;
  int page_bottom_margin_ = 0;
  int page_orientation_ = 0;
  int page_vertical_bands_ = 0;
  int page_vertical_band_dmm_ = 0;
  int inside_margin_left_ = 4;
  int inside_margin_top_ = 4;
  int inside_margin_right_ = 4;
  int inside_margin_bottom_ = 4;
  bool no_frames_ = false;
  bool needs_compute_ = true;
  bool printing_to_device_ = false;
  bool computing_ = false;
  int mouse_x_ = 0;
  int mouse_y_ = 0;
  int mouse_previous_x_ = 0;
  int mouse_previous_y_ = 0;
  clsCollection<vcl::TGraphic> background_cache_;
  clsCInts rotated_pages_;
  int first_page_number_ = 1;
  std::unique_ptr<clsCanvasQarnPrinter> draw_target_;
  int print_dpi_ = 600;
  int print_page_height_dmm_ = 0;
  int print_page_width_dmm_ = 0;
  int print_page_width_px_ = 0;
  int print_page_height_px_ = 0;
  clsString output_base_name_;
  clsStrings variables_;
  clsCInts page_documents_;
  AnsiString remark_;
  std::unique_ptr<vcl::TFont> remark_font_;
  bool auto_zoom_ = false;
  double page_zoom_width_ = 1.0;
  double page_zoom_height_ = 1.0;
  int page_frame_ = 0;
  // LayoutDpi, and the canvas SetCanvas gave it to until ResetCanvas, with
  // the resolutions that canvas had and the scale from layout to canvas.
  int layout_dpi_ = 0;
  TCanvas* scaled_canvas_ = nullptr;
  int scaled_dpi_x_ = 0, scaled_dpi_y_ = 0, scaled_font_ppi_ = 0;
  double device_scale_x_ = 1.0, device_scale_y_ = 1.0;
  vcl::TControl* cell_cursor_ = nullptr;
  TQarnStyleEditor* style_editor_ = nullptr;
  bool draw_ruler_ = false;
  bool first_page_only_header_ = false;
  vcl::TLabel* caption_label_ = nullptr;
};

}  // namespace qarngrafica
