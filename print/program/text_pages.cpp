// TTextPages: paragraphs of a text laid out over pages.
#include "print/program/text_pages.h"

#include "framework/utilitiesgrafiche.h"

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

std::vector<std::string> TTextPages::WrapWords(const std::string& text, int width,
                                               const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::string line;
  auto fits = [&](const std::string& s) { return measure(s) <= width; };
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end;
    if (!line.empty()) {
      if (fits(line + " " + word)) {
        line += " " + word;
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    // A word wider than a whole line: as much of it as fits on each.
    while (!fits(word) && word.size() > 1) {
      size_t lo = 1, hi = word.size() - 1;
      while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(word.substr(0, mid)))
          lo = mid;
        else
          hi = mid - 1;
      }
      lines.push_back(word.substr(0, lo));
      word.erase(0, lo);
    }
    line = word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

TCanvas* TTextPages::Reference() {
  if (!reference_) {
    reference_ = std::make_unique<TBitmap>();
    reference_->SetSize(1, 1);
    reference_->Canvas()->SetDpi(254, 254);
    reference_->Canvas()->Font()->SetPixelsPerInch(254);
  }
  return reference_->Canvas();
}

int TTextPages::Layout(int i, int widthDmm) {
  const Paragraph& p = paragraphs_[i];
  TQarnStyle* style = GetStyleP(clsString(p.isHeading ? "Titolo" : "Testo"));
  TCanvas* ref = Reference();
  UseStyle(ref, style);
  const int marginX = style ? style->xMarginDmm : 0, marginY = style ? style->yMarginDmm : 0;
  lines_[i] = WrapWords(p.text.str(), widthDmm - 2 * marginX,
                        [ref](const std::string& s) { return ref->TextWidth(AnsiString(s)); });
  const int lh = ref->TextHeight("M");
  return static_cast<int>(lines_[i].size()) * lh + marginY + lh / 2;
}

int TTextPages::Draw(TCanvas* canvas, int i, int top) {
  if (i >= static_cast<int>(lines_.size())) return 0;  // not laid out yet
  const Paragraph& p = paragraphs_[i];
  TQarnStyle* style = GetStyleP(clsString(p.isHeading ? "Titolo" : "Testo"));
  UseStyle(canvas, style);
  const int frame = style ? style->Frame : 0;
  const int marginX = style ? DmmToPixelX(style->xMarginDmm) : 0;
  const int marginY = style ? DmmToPixelY(style->yMarginDmm) : 0;
  const TRect& content = ContentRectPx();
  const int lh = canvas->TextHeight("M");
  int y = top + marginY;
  {
    TBrushRecall keep(canvas->Brush());
    canvas->Brush()->SetStyle(bsClear);
    for (const std::string& line : lines_[i]) {
      canvas->TextOut(content.Left + marginX, y, AnsiString(line));
      y += lh;
    }
  }
  const int height = y - top;
  DrawSmartFrame(canvas, frame, content.Left, top, content.Right, top + std::max(height, 1), marginX, marginY,
                 0, clGray, clNone, style ? style->ExtraFrame : 0);
  return height + lh / 2;
}

void TTextPages::Compute(TCanvas* canvas) {
  TQarnPrinter::Compute(canvas);
  page_starts_.clear();
  ClearPageRecords();
  // The page's own measures in dmm, whatever the canvas: the content area
  // under the zoom, less the remark line and room for the page number.
  const int widthDmm =
      static_cast<int>(GetRealPageWidth() / PageZoomWidth()) - PageLeftMargin() - PageRightMargin();
  int heightDmm =
      static_cast<int>(GetRealPageHeight() / PageZoomHeight()) - PageTopMargin() - PageBottomMargin();
  TCanvas* ref = Reference();
  if (!Remark().IsEmpty()) {
    ref->SetFont(RemarkFont());
    heightDmm -= ref->TextHeight("M");
  }
  UseStyle(ref, GetStyleP(clsString("Testo")));
  const int room = heightDmm - ref->TextHeight("M") * 2;
  lines_.assign(paragraphs_.size(), {});
  int y = 0, document = 0;
  bool pageEmpty = true;
  for (int i = 0; i < static_cast<int>(paragraphs_.size()); ++i) {
    const Paragraph& p = paragraphs_[i];
    int h = Layout(i, widthDmm);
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
  for (int i = page_starts_[page]; i < end; ++i) y += Draw(canvas, i, y);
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
