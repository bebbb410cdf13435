// The "pagine" program's preview window and its keys.
#include "print/program/preview_form.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/utilitiescomuni.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/printer/printer.h"
#include "platform/text/text.h"
#include "platform/vcl/language.h"

namespace qarngrafica {

using namespace vcl;

namespace {

constexpr TColor kDesk = RGB(128, 128, 128);
constexpr TColor kShadow = RGB(64, 64, 64);
constexpr int kBorder = 16;
constexpr int kStatusHeight = 24;
constexpr double kMinZoom = 0.25, kMaxZoom = 2.0;
// Keys of the characters the preview reads.
constexpr Word kPlus = 0xBB, kMinus = 0xBD, kNumPlus = 0x6B, kNumMinus = 0x6D;

clsString Cls(const AnsiString& s) {
  clsString c;
  c.SetBytes(s.c_str(), s.Length());
  return c;
}

}  // namespace

TRect TPageView::PageRect() const {
  int pageW = printer_->GetRealPageWidth(), pageH = printer_->GetRealPageHeight();
  int w = ClientWidth() - 2 * kBorder, h = ClientHeight() - 2 * kBorder;
  if (pageW <= 0 || pageH <= 0 || w <= 0 || h <= 0) return TRect();
  // The whole page, as large as the view lets it be, keeping its shape.
  double scale = std::min(static_cast<double>(w) / pageW, static_cast<double>(h) / pageH);
  int pw = std::max(1, static_cast<int>(pageW * scale)), ph = std::max(1, static_cast<int>(pageH * scale));
  int left = (ClientWidth() - pw) / 2, top = (ClientHeight() - ph) / 2;
  return TRect(left, top, left + pw, top + ph);
}

void TPageView::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(kDesk);
  c->FillRect(ClientRect());
  TRect page = PageRect();
  if (page.IsEmpty()) return;
  c->Brush()->SetColor(kShadow);
  c->FillRect(TRect(page.Left + 4, page.Top + 4, page.Right + 4, page.Bottom + 4));
  // The page is drawn at the resolution of the printer's own picture and
  // fitted to the view. Drawn at the view's resolution it would be laid
  // out afresh, with other line and page breaks, and the page count shown
  // would change with the window's size.
  //
  // A print in progress repaints the window (its progress line): the page
  // drawn before it is shown again, as drawing now would lay the pages out
  // for this sheet in the middle of the print.
  if (!printer_->IsPrinting() || !sheet_) {
    sheet_ = std::make_unique<TBitmap>();
    const int dpi = sheet_->Canvas()->DpiX();
    sheet_->SetSize(std::max(1, MulDiv(printer_->GetRealPageWidth(), dpi, 254)),
                    std::max(1, MulDiv(printer_->GetRealPageHeight(), dpi, 254)));
    if (!printer_->IsPrinting()) printer_->DrawPage(sheet_->Canvas(), printer_->Page(), 0, 0);
  }
  c->StretchDraw(page, sheet_.get());
  if (OnPainted) OnPainted();
}

TPreviewForm::TPreviewForm(TComponent* owner, TQarnPrinter* pages, const TPreviewSettings& settings)
    : TForm(owner), pages_(pages), settings_(settings) {
  SetCaption(settings.title.IsEmpty() ? AnsiString("Pagine") : "Pagine - " + settings.title);
  SetColor(kDesk);
  SetKeyPreview(true);
  SetBounds(60, 40, 640, 860);

  status_ = new TLabel(this);
  status_->SetParent(this);
  status_->SetAutoSize(false);
  status_->SetAlign(alBottom);
  status_->SetHeight(kStatusHeight);
  status_->SetColor(RGB(236, 233, 226));
  status_->SetLayout(tlCenter);
  message_ = new TLabel(this);
  message_->SetParent(this);
  message_->SetAutoSize(false);
  message_->SetAlign(alBottom);
  message_->SetHeight(kStatusHeight);
  message_->SetColor(RGB(255, 255, 225));
  message_->SetLayout(tlCenter);
  view_ = new TPageView(this, pages_);
  view_->SetParent(this);
  view_->SetAlign(alClient);
  // The page is shown fitted to the view: a point of the view goes back to
  // the printer's layout at the resolution it was laid out at.
  view_->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    TRect page = view_->PageRect();
    if (!page.Contains(TPoint(x, y))) return;
    TBitmap sheet;
    const int dpi = pages_->LayoutDpi() > 0 ? pages_->LayoutDpi() : sheet.Canvas()->DpiX();
    const int w = MulDiv(pages_->GetRealPageWidth(), dpi, 254),
              h = MulDiv(pages_->GetRealPageHeight(), dpi, 254);
    pages_->HandleMouseDown(button, shift, MulDiv(x - page.Left, w, page.Width()),
                            MulDiv(y - page.Top, h, page.Height()));
  };
  // The printer counts the pages of a print on the message line.
  pages_->SetCaptionLabel(message_);
  message_->SetShowHint(true);
  // Pages laid out anew (a style changed through the sample) are counted
  // as they are drawn; the status line never names a count of before.
  view_->OnPainted = [this] {
    const AnsiString now = StatusText();
    if (!(status_->Caption() == now)) status_->SetCaption(now);
  };

  OnKeyDown = [this](TObject*, Word& key, TShiftState) { KeyPressed(key); };
  pages_->Preview();
  ShowStatus();
  styles_ = StylesText();
  OnCloseQuery = [this](TObject*, bool& canClose) { canClose = MayClose(); };
}

std::map<std::string, std::string> TPreviewForm::StylesText() const {
  // The styles alone: the zoom, the frame and the ruler are the view's,
  // and changing them is no work to lose.
  std::map<std::string, std::string> out;
  for (int i = 0; i < pages_->GetStylesCount(); ++i) {
    const TQarnStyle* style = pages_->GetStyleP(i);
    if (!style) continue;
    qarnbase::clsXML config(qarnbase::clsXML::xkDocument);
    style->ExportXML(&config);
    out[style->Name.c_str()] = config.GetXML().c_str();
  }
  return out;
}

std::vector<std::string> TPreviewForm::ChangedStyles() const {
  const std::map<std::string, std::string> now = StylesText();
  std::vector<std::string> changed;
  for (const auto& [name, text] : now)
    if (auto was = styles_.find(name); was == styles_.end() || was->second != text) changed.push_back(name);
  for (const auto& [name, text] : styles_)
    if (!now.count(name)) changed.push_back(name);
  std::sort(changed.begin(), changed.end());
  return changed;
}

bool TPreviewForm::MayClose() {
  const std::vector<std::string> changed = ChangedStyles();
  if (changed.empty()) return true;
  // The window has nowhere to keep them (saveconfig= writes the file's own
  // setup, not this window's), so the question names what goes.
  std::string names;
  for (const std::string& name : changed) names += (names.empty() ? "" : ", ") + name;
  // Only Yes loses them, and it is not the default.
  return AppMessageBox(AnsiString((changed.size() == 1 ? "Lo stile cambiato in questa finestra ("
                                                       : "Gli stili cambiati in questa finestra (") +
                                  names +
                                  ") non si salvano: chiudendo, le modifiche vanno perse e alla prossima "
                                  "apertura il testo torna con gli stili di prima.\n\nChiudere?"),
                       /*defaultSecond=*/true, MB_YESNO | MB_ICONWARNING, AnsiString()) == IDYES;
}

AnsiString TPreviewForm::StatusText() const {
  return " Pagina " + IntToStr(pages_->Page() + pages_->GetFirstPageNumber()) + " di " +
         IntToStr(pages_->TotalPages()) + "   zoom " +
         IntToStr(static_cast<int>(pages_->PageZoomWidth() * 100 + 0.5)) +
         "%   PgGi\xF9/PgSu pagine  +/- zoom  R righello  F cornice  P stampa  S PDF  E EMF";
}

void TPreviewForm::ShowStatus() {
  status_->SetCaption(StatusText());
  view_->Invalidate();
}

void TPreviewForm::Tell(const AnsiString& text) {
  message_->SetCaption(" " + AnsiString(SaidText(text.str())));
  // A reason wider than the window shows whole on hover ("|" would end the
  // short hint there).
  std::string whole = message_->Caption().str();
  std::replace(whole.begin(), whole.end(), '|', '/');
  message_->SetHint(AnsiString(whole));
  message_->Repaint();
}

void TPreviewForm::Zoom(double factor) {
  double z = factor <= 0 ? 1.0 : std::clamp(pages_->PageZoomWidth() * factor, kMinZoom, kMaxZoom);
  pages_->SetPageZoomHeight(z);
  pages_->SetPageZoomWidth(z);
  pages_->ShowPage(std::min(pages_->Page(), std::max(0, pages_->TotalPages() - 1)));
}

void TPreviewForm::Print() {
  try {
    int last = pages_->PrintAll(settings_.title, 1, /*keepOpen=*/false, 1, -1, /*progress=*/nullptr,
                                /*data=*/nullptr);
    if (last == kPrintRefused)
      Tell("Stampa non avviata");
    else
      Tell("Stampate " + IntToStr(last) + " pagine su " + Printer()->PrinterName());
  } catch (const std::exception& e) {
    Tell(AnsiString("Stampa non riuscita: ") + e.what());
  }
}

void TPreviewForm::SavePdf() {
  try {
    pdf::TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(settings_.pdfPath);
    if (pages_->PrintAll(&pdf, 0, /*keepOpen=*/false, settings_.splitByDocument, /*progress=*/nullptr,
                         /*data=*/nullptr) == kPrintRefused)
      Tell("PDF non salvato: nessuna pagina da scrivere");
    else
      Tell("Salvato " + settings_.pdfPath);
  } catch (const std::exception& e) {
    Tell(AnsiString("PDF non salvato: ") + e.what());
  }
}

void TPreviewForm::SaveEmf() {
  int page = pages_->Page() + 1;
  errno = 0;
  if (pages_->SaveEmf(page, Cls(settings_.emfBase), Cls(settings_.title))) {
    Tell("Salvato " + settings_.emfBase + IntToStr(page) + ".emf");
    return;
  }
  // The page printed is laid out afresh: it may hold fewer pages than shown.
  const int error = errno;
  AnsiString why;
  if (page > pages_->TotalPages())
    why = "la pagina " + IntToStr(page) + " non c'\xE8, le pagine sono " + IntToStr(pages_->TotalPages());
  else if (error != 0)
    why = AnsiString(qarntext::Utf8ToCp1252(std::strerror(error)));
  else
    why = "la pagina " + IntToStr(page) + " non si disegna";
  Tell("Metafile non salvato: " + why);
}

void TPreviewForm::KeyPressed(Word& key) {
  switch (key) {
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_SPACE: pages_->ShowNextPage(); break;
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP: pages_->ShowPreviousPage(); break;
    case VK_HOME: pages_->ShowFirstPage(); break;
    case VK_END: pages_->ShowLastPage(); break;
    case kPlus:
    case kNumPlus: Zoom(1.25); break;
    case kMinus:
    case kNumMinus: Zoom(1 / 1.25); break;
    case '0': Zoom(0); break;
    case 'R':
      pages_->SetDrawRuler(!pages_->DrawRuler());
      pages_->Preview();
      break;
    case 'F': pages_->SetPageFrame(pages_->PageFrame() ? 0 : 5); break;
    case 'P': Print(); break;
    case 'S': SavePdf(); break;
    case 'E': SaveEmf(); break;
    case VK_ESCAPE: Close(); break;
    default: return;
  }
  key = 0;
  ShowStatus();
}

}  // namespace qarngrafica
