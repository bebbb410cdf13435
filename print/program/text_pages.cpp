// TTextPages: paragraphs of a text laid out over pages.
#include "print/program/text_pages.h"

#include <cerrno>
#include <cstring>

#include "QarnBase/xml.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/text/text.h"

namespace qarngrafica {

using namespace vcl;

namespace {

// Headings: bold and larger, a line below; body text: no frame at all.
constexpr int kHeadingFrame = 0x10000 | SF_BOTTOM | TD_NO_SYLLABLES;
constexpr int kTextFrame = TD_NO_SYLLABLES;

}  // namespace

// An A4 page with 20 mm margins, in tenths of a millimetre; the layout resolution is the one
// Reference() measures at, so printed and measured lines agree.
TTextPages::TTextPages(TComponent* owner) : TQarnPrinter(owner) {
  SetPageWidthDmm(2100);
  SetPageHeightDmm(2970);
  SetPageLeftMargin(200);
  SetPageRightMargin(200);
  SetPageTopMargin(200);
  SetPageBottomMargin(200);
  SetLayoutDpi(TTextPages::kLayoutDpi);
  NeedDefaultStyles();
}

void TTextPages::NeedDefaultStyles() {
  NeedStyle("Titolo", "Verdana", 14, kHeadingFrame, TFontStyles(), clNavy, 2, clNavy, clWhite, bsSolid, 0);
  NeedStyle("Testo", "Verdana", 10, kTextFrame, TFontStyles(), clBlack, 1, clBlack, clWhite, bsSolid, 0);
}

// Collects body lines in current and turns them into one paragraph at a blank line, a heading or
// the end of the text. A heading closes the open paragraph first, which keeps the text order:
// "a\nb\n# T\nc" gives "a b", the heading "T", then "c". A "#" without a blank after it is body
// text, and "# " alone is a heading with empty text.
std::vector<TTextPages::Paragraph> TTextPages::Split(const AnsiString& text) {
  std::vector<Paragraph> paragraphs;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) paragraphs.push_back({AnsiString(current), false});
    current.clear();
  };
  size_t start = 0;
  const std::string& s = text.str();
  // The test is <= so that empty text, or text ending in a newline, still runs once on an empty
  // last line; that line adds no paragraph.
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

// A null style, or a part the style lacks, leaves what the canvas already had, so the font of the
// previous call can still be in force.
void TTextPages::UseStyle(TCanvas* canvas, TQarnStyle* style) {
  if (!style) return;
  if (style->Font) canvas->SetFont(style->Font.get());
  if (style->Pen) canvas->SetPen(style->Pen.get());
  if (style->Brush) canvas->SetBrush(style->Brush.get());
}

// Greedy filling: a word joins the line while both fit, otherwise the line is closed and the word
// starts the next. At width 5 with one unit a character, "ab cd efghijk" gives "ab cd", "efghi"
// and "jk", and a following short word could still join "jk". A run of blanks counts as one.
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
      // Binary search for the longest prefix that fits, which relies on measure not shrinking as
      // text grows. One character is accepted unmeasured, so each pass shortens the word even when
      // width is zero or negative. The middle is rounded up because lo = mid would otherwise never
      // advance once hi is lo + 1.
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
  // Empty text still yields one empty line, so a heading without words takes up height and starts
  // its page like the others.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Made at the first use and kept, this bitmap is only measured on, so one pixel is enough. Its
// font is whatever was set last: select the style with UseStyle before measuring.
TCanvas* TTextPages::Reference() {
  if (!reference_) {
    reference_ = std::make_unique<TBitmap>();
    reference_->SetSize(1, 1);
    reference_->Canvas()->SetDpi(kLayoutDpi, kLayoutDpi);
    reference_->Canvas()->Font()->SetPixelsPerInch(kLayoutDpi);
  }
  return reference_->Canvas();
}

// At 96 dpi, 300 layout pixels become 300 * 96 / 600 = 48.
int TTextPages::ToCanvasX(int px) const { return MulDiv(px, DpiX(), kLayoutDpi); }
int TTextPages::ToCanvasY(int px) const { return MulDiv(px, DpiY(), kLayoutDpi); }

// Fills lines_[i], which Compute must have sized beforehand, and returns the heights that Compute
// and Draw both count with. Margins go from tenths of a millimetre to layout pixels through 254 to
// the inch.
TTextPages::Measures TTextPages::Layout(int i, int widthPx) {
  const Paragraph& p = paragraphs_[i];
  TQarnStyle* style = GetStyleP(clsString(p.isHeading ? "Titolo" : "Testo"));
  TCanvas* ref = Reference();
  UseStyle(ref, style);
  const int marginX = style ? MulDiv(style->xMarginDmm, kLayoutDpi, 254) : 0;
  lines_[i] = WrapWords(p.text.str(), widthPx - 2 * marginX,
                        [ref](const std::string& s) { return ref->TextWidth(AnsiString(s)); });
  Measures m;
  m.lineHeight = ref->TextHeight("M");
  m.marginY = style ? MulDiv(style->yMarginDmm, kLayoutDpi, 254) : 0;
  m.gap = m.lineHeight / 2;
  return m;
}

int TTextPages::Draw(TCanvas* canvas, int i, int from, int to, int top) {
  if (i >= static_cast<int>(lines_.size())) return 0;  // not laid out yet
  const Paragraph& p = paragraphs_[i];
  const Measures& m = measures_[i];
  TQarnStyle* style = GetStyleP(clsString(p.isHeading ? "Titolo" : "Testo"));
  UseStyle(canvas, style);
  TCanvas* ref = Reference();
  // The reference canvas needs the paragraph's font too, since the word positions below are
  // measured on it.
  UseStyle(ref, style);
  const int frame = style ? style->Frame : 0;
  const int marginX = style ? MulDiv(style->xMarginDmm, kLayoutDpi, 254) : 0;
  const TRect& content = ContentRectPx();
  // Layout pixels from the top of the content area: rounded to the canvas
  // once, so the rounding does not add up down the page.
  int y = top + (from == 0 ? m.marginY : 0);
  {
    TBrushRecall keep(canvas->Brush());
    canvas->Brush()->SetStyle(bsClear);
    for (int k = from; k < to; ++k) {
      const std::string& line = lines_[i][k];
      const int lineTop = content.Top + ToCanvasY(y);
      if (DpiX() == kLayoutDpi) {
        canvas->TextOut(content.Left + ToCanvasX(marginX), lineTop, AnsiString(line));
      } else {
        // Each word where the layout measured it: text measured at another
        // resolution is a little wider or narrower, and a whole line drawn
        // here could pass the margin.
        for (size_t at = line.find_first_not_of(' '); at != std::string::npos;
             at = line.find_first_not_of(' ', at)) {
          // For the last word find returns npos, the largest value, and the minimum turns it into
          // the line's length.
          const size_t end = std::min(line.find(' ', at), line.size());
          const int x = at == 0 ? 0 : ref->TextWidth(AnsiString(line.substr(0, at)));
          canvas->TextOut(content.Left + ToCanvasX(marginX + x), lineTop,
                          AnsiString(line.substr(at, end - at)));
          at = end;
        }
      }
      y += m.lineHeight;
    }
  }
  const int frameTop = content.Top + ToCanvasY(top);
  DrawSmartFrame(canvas, frame, content.Left, frameTop, content.Right,
                 std::max(content.Top + ToCanvasY(y), frameTop + 1), ToCanvasX(marginX), ToCanvasY(m.marginY),
                 0, clGray, clNone, style ? style->ExtraFrame : 0);
  // The top margin counts only with the first line and the gap only with the last, just as Compute
  // adds them; if the two differed, the text drawn would not match the page breaks.
  return y - top + (to == static_cast<int>(lines_[i].size()) ? m.gap : 0);
}

void TTextPages::Compute(TCanvas* canvas) {
  TQarnPrinter::Compute(canvas);
  page_starts_.clear();
  page_first_lines_.clear();
  ClearPageRecords();
  // The page's own measures at the layout's resolution, whatever the
  // canvas: the content area under the zoom, less the remark line and room
  // for the page number.
  const int widthPx =
      MulDiv(static_cast<int>(GetRealPageWidth() / PageZoomWidth()) - PageLeftMargin() - PageRightMargin(),
             kLayoutDpi, 254);
  int heightPx =
      MulDiv(static_cast<int>(GetRealPageHeight() / PageZoomHeight()) - PageTopMargin() - PageBottomMargin(),
             kLayoutDpi, 254);
  TCanvas* ref = Reference();
  if (!Remark().IsEmpty()) {
    ref->SetFont(RemarkFont());
    heightPx -= ref->TextHeight("M");
  }
  UseStyle(ref, GetStyleP(clsString("Testo")));
  // Two lines of body text stay free at the bottom, where DrawCustomPage writes the page number in
  // the same style.
  const int room = heightPx - ref->TextHeight("M") * 2;
  lines_.assign(paragraphs_.size(), {});
  measures_.assign(paragraphs_.size(), {});
  int y = 0, document = 0;
  bool pageEmpty = true;
  auto newPage = [&](int i, int line) {
    page_starts_.push_back(i);
    page_first_lines_.push_back(line);
    PageDocuments().SetItemValue(static_cast<int>(page_starts_.size()) - 1, document, 0);
    y = 0;
    pageEmpty = true;
  };
  for (int i = 0; i < static_cast<int>(paragraphs_.size()); ++i) {
    const Paragraph& p = paragraphs_[i];
    const Measures m = measures_[i] = Layout(i, widthPx);
    // Counted before newPage, so the page that opens with a heading is recorded under the
    // heading's own document. Text ahead of the first heading belongs to document 0.
    if (p.isHeading) ++document;
    if (page_starts_.empty() || (p.isHeading && !pageEmpty)) newPage(i, 0);
    // Line by line: a page holds at least one, and a paragraph that does
    // not fit goes on at the top of the next page.
    const int lines = static_cast<int>(lines_[i].size());
    for (int k = 0; k < lines; ++k) {
      const int need = (k == 0 ? m.marginY : 0) + m.lineHeight;
      // An empty page takes its line even when that is taller than the room, otherwise no page
      // could ever hold it. Example: with room 1000 and y at 950, a line needing 100 opens a new
      // page and leaves y at 100.
      if (!pageEmpty && y + need > room) newPage(i, k);
      y += need;
      pageEmpty = false;
    }
    y += m.gap;
  }
  // A text without paragraphs still gets one page, which carries just its number and decorations.
  if (page_starts_.empty()) newPage(0, 0);
  SetPageCounts(1, static_cast<int>(page_starts_.size()));
}

int TTextPages::DrawCustomPage(TCanvas* canvas, int page) {
  if (page < 0 || page >= static_cast<int>(page_starts_.size())) return 0;
  const int pages = static_cast<int>(page_starts_.size());
  const int endParagraph = page + 1 < pages ? page_starts_[page + 1] : static_cast<int>(paragraphs_.size());
  const int endLine = page + 1 < pages ? page_first_lines_[page + 1] : 0;
  int y = 0;
  for (int i = page_starts_[page]; i <= endParagraph && i < static_cast<int>(lines_.size()); ++i) {
    const int from = i == page_starts_[page] ? page_first_lines_[page] : 0;
    const int to = i == endParagraph ? endLine : static_cast<int>(lines_[i].size());
    if (from < to) y += Draw(canvas, i, from, to, y);
  }
  // The page number, right-aligned on the last line of the content area.
  UseStyle(canvas, GetStyleP(clsString("Testo")));
  // Both numbers shift with the first page number: four pages starting at 3 run from "Pagina 3 di
  // 6" to "Pagina 6 di 6".
  AnsiString number = "Pagina " + IntToStr(GetFirstPageNumber() + page) + " di " +
                      IntToStr(GetFirstPageNumber() + TotalPages() - 1);
  const TRect& content = ContentRectPx();
  canvas->SetTextTransparent();
  canvas->TextOut(content.Right - canvas->TextWidth(number), content.Bottom - canvas->TextHeight(number),
                  number);
  DecoratePage(canvas);
  return 1;
}

std::string SaveConfigurationTo(TQarnPrinter& pages, const clsString& module, const std::string& path) {
  qarnbase::clsXML config(qarnbase::clsXML::xkDocument);
  if (!pages.ExportConfiguration(&config, module)) return "the configuration could not be made";
  // Cleared so that an error left by an earlier call is not reported as the reason; a save that
  // fails without setting errno is reported as EIO.
  errno = 0;
  if (config.SaveToFile(clsString(qarntext::Utf8ToCp1252(path).c_str()))) return std::string();
  return path + ": " + std::strerror(errno ? errno : EIO);
}

}  // namespace qarngrafica
