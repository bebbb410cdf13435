// TTextPages: paragraphs of a text laid out over pages.
#include "print/program/text_pages.h"

#include "app/utilitiesgrafiche.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// Headings: bold and larger, a line below; body text: no frame at all.
constexpr int kHeadingFrame = 0x10000 | SF_BOTTOM | TD_NO_SYLLABLES;
constexpr int kTextFrame = TD_NO_SYLLABLES;

}  // namespace

TTextPages::TTextPages(TComponent* owner) : TQarnPrinter(owner) {
  SetPageWidthDmm(2100);
  SetPageHeightDmm(2970);
  SetPageLeftMargin(200);
  SetPageRightMargin(200);
  SetPageTopMargin(200);
  SetPageBottomMargin(200);
  NeedDefaultStyles();
}

void TTextPages::NeedDefaultStyles() {
  NeedStyle("Titolo", "Verdana", 14, kHeadingFrame, TFontStyles(), clNavy, 2, clNavy, clWhite, bsSolid, 0);
  NeedStyle("Testo", "Verdana", 10, kTextFrame, TFontStyles(), clBlack, 1, clBlack, clWhite, bsSolid, 0);
}

std::vector<TTextPages::Paragraph> TTextPages::Split(const AnsiString& text) {
  std::vector<Paragraph> paragraphs;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) paragraphs.push_back({AnsiString(current), false});
    current.clear();
  };
  size_t start = 0;
  const std::string& s = text.str();
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("# ", 0) == 0) {
      flush();
      paragraphs.push_back({AnsiString(line.substr(2)), true});
    } else if (line.find_first_not_of(" \t") == std::string::npos) {
      flush();
    } else {
      // The lines of a paragraph join into one text that TextDraw wraps.
      if (!current.empty()) current += ' ';
      current += line;
    }
    start = end + 1;
  }
  flush();
  return paragraphs;
}

void TTextPages::SetText(const AnsiString& text) {
  paragraphs_ = Split(text);
  SetNeedsCompute(true);
}

void TTextPages::UseStyle(TCanvas* canvas, TQarnStyle* style) {
  if (!style) return;
  if (style->Font) canvas->SetFont(style->Font.get());
  if (style->Pen) canvas->SetPen(style->Pen.get());
  if (style->Brush) canvas->SetBrush(style->Brush.get());
}

int TTextPages::Draw(TCanvas* canvas, const Paragraph& p, int top, bool measureOnly) {
  TQarnStyle* style = GetStyleP(clsString(p.isHeading ? "Titolo" : "Testo"));
  UseStyle(canvas, style);
  int frame = style ? style->Frame : 0;
  int marginX = style ? DmmToPixelX(style->xMarginDmm) : 0;
  int marginY = style ? DmmToPixelY(style->yMarginDmm) : 0;
  const TRect& content = ContentRectPx();
  TRect box(content.Left, top, content.Right, top + 1);
  // Paragraphs keep a gap of half a line below them.
  int gap = canvas->TextHeight("M") / 2;
  int height = TextDraw(canvas, clsString(p.text.c_str()), box, frame, 0, 0, marginX, marginY, measureOnly, 0,
                        clGray, clNone, style ? style->ExtraFrame : 0, 0, 0);
  return height + gap;
}

int TTextPages::Measure(TCanvas* canvas, const Paragraph& p) {
  return Draw(canvas, p, 0, /*measureOnly=*/true);
}

void TTextPages::Compute(TCanvas* canvas) {
  TQarnPrinter::Compute(canvas);
  page_starts_.clear();
  ClearPageRecords();
  // Room for the page number at the bottom of every page.
  UseStyle(canvas, GetStyleP(clsString("Testo")));
  int room = ContentHeightPx() - canvas->TextHeight("M") * 2;
  int y = 0, document = 0;
  bool pageEmpty = true;
  for (int i = 0; i < static_cast<int>(paragraphs_.size()); ++i) {
    const Paragraph& p = paragraphs_[i];
    int h = Measure(canvas, p);
    bool breakHere = page_starts_.empty() || (!pageEmpty && (p.isHeading || y + h > room));
    if (breakHere) {
      page_starts_.push_back(i);
      y = 0;
    }
    if (p.isHeading) ++document;
    if (breakHere) PageDocuments().SetItemValue(static_cast<int>(page_starts_.size()) - 1, document, 0);
    y += h;
    pageEmpty = false;
  }
  if (page_starts_.empty()) page_starts_.push_back(0);
  SetPageCounts(1, static_cast<int>(page_starts_.size()));
}

int TTextPages::DrawCustomPage(TCanvas* canvas, int page) {
  if (page < 0 || page >= static_cast<int>(page_starts_.size())) return 0;
  int end = page + 1 < static_cast<int>(page_starts_.size()) ? page_starts_[page + 1]
                                                             : static_cast<int>(paragraphs_.size());
  int y = ContentRectPx().Top;
  for (int i = page_starts_[page]; i < end; ++i) y += Draw(canvas, paragraphs_[i], y, /*measureOnly=*/false);
  // The page number, right-aligned on the last line of the content area.
  UseStyle(canvas, GetStyleP(clsString("Testo")));
  AnsiString number = "Pagina " + IntToStr(GetFirstPageNumber() + page) + " di " +
                      IntToStr(GetFirstPageNumber() + TotalPages() - 1);
  const TRect& content = ContentRectPx();
  canvas->SetTextTransparent();
  canvas->TextOut(content.Right - canvas->TextWidth(number), content.Bottom - canvas->TextHeight(number),
                  number);
  DecoratePage(canvas);
  return 1;
}

}  // namespace qarngrafica
