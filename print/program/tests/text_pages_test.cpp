/*
 * Checks TTextPages, from splitting a text into paragraphs to wrapping its lines, dividing them
 * into pages and writing the PDF. SetText gives the paragraphs, Preview lays them out, and
 * PrintAll sends them to a PDF printer and returns the number of pages, which the tests compare
 * with the preview and with the file read back. Styles and page size can also come from a
 * configuration, and SaveConfigurationTo writes one out. Failures matter as much as results: a
 * refused sheet or a full disk must leave the earlier file as it was.
 */
#include "print/program/text_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/text/tests/fixture.h"
#include "platform/text/text.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::TempDir;

// Mixes CRLF and LF, has a doubled blank line, headings with no blank line before them and a last
// heading with no text under it. It gives six paragraphs, numbers 0, 3 and 5 being headings.
const char kReport[] =
    "# Rendiconto\r\n\r\nPrima riga\r\nsegue qui.\r\n\r\n\r\nSecondo paragrafo.\n# Entrate\nTesto.\n\n# "
    "Uscite\n";

TEST(TextPages, ParagraphsAndHeadings) {
  TTextPages p(nullptr);
  p.SetText(kReport);
  const auto& ps = p.Paragraphs();
  // Repeated blank lines add no empty paragraphs: the three line ends in a row after "segue qui."
  // part two paragraphs and no more.
  ASSERT_EQ(ps.size(), 6u);
  EXPECT_TRUE(ps[0].isHeading);
  EXPECT_EQ(ps[0].text, "Rendiconto");
  EXPECT_EQ(ps[1].text, "Prima riga segue qui.") << "the lines of a paragraph join";
  EXPECT_FALSE(ps[1].isHeading);
  EXPECT_EQ(ps[2].text, "Secondo paragrafo.");
  EXPECT_EQ(ps[5].text, "Uscite");
}

TEST(TextPages, HeadingsStartPagesAndDocumentsAndLongTextsFlow) {
  TTextPages p(nullptr);
  p.SetText(kReport);
  p.Preview();
  EXPECT_EQ(p.TotalPages(), 3);
  // PageStarts holds the index of the paragraph that opens each page, here the three headings.
  EXPECT_EQ(p.PageStarts(), (std::vector<int>{0, 3, 5}));
  // Documents are numbered from 1 by their headings; 0 is left for pages that no heading precedes.
  EXPECT_EQ(p.PageDocuments().GetValue(0), 1);
  EXPECT_EQ(p.PageDocuments().GetValue(2), 3);

  std::string text;
  for (int i = 1; i <= 120; ++i)
    text += "Paragrafo numero " + std::to_string(i) + " di una relazione lunga.\n\n";
  p.SetText(AnsiString(text));
  p.Preview();
  int pages = p.TotalPages();
  EXPECT_GT(pages, 1);
  EXPECT_EQ(p.PageDocuments().GetValue(1), 0) << "no heading, no document";
  TempDir dir;
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/long.pdf");
  ASSERT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), pages);
  std::string file = dir.Path("long.pdf");
  ASSERT_EQ(pdf::test::PdfPages(file), pages);
  // Every paragraph is printed once, in order, and each page is numbered.
  std::string all;
  for (int i = 1; i <= pages; ++i) {
    std::string page = pdf::test::PdfText(file, i);
    EXPECT_NE(page.find("Pagina " + std::to_string(i) + " di " + std::to_string(pages)), std::string::npos);
    all += page;
  }
  // Searching on from the last find proves the order. The blank after the number keeps "numero 1 "
  // from matching "numero 10 ".
  size_t at = 0;
  for (int i = 1; i <= 120; ++i) {
    size_t found = all.find("Paragrafo numero " + std::to_string(i) + " ", at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
}

TEST(TextPages, AConfigurationWithoutItsStylesKeepsTheProgramsOwn) {
  TTextPages p(nullptr);
  qarnbase::clsXML config(qarnbase::clsXML::xkDocument);
  // Parse returns -1 when the text was read without error.
  ASSERT_EQ(
      config.Parse("<Module Name=\"Pagine\"><Page><Width>1480</Width><Height>2100</Height></Page></Module>"),
      -1);
  ASSERT_TRUE(p.LoadConfiguration(&config, "Pagine"));
  // Loading succeeds without styles and leaves the list empty, so NeedDefaultStyles has to be
  // called before the text is laid out.
  EXPECT_EQ(p.GetStylesCount(), 0);
  p.NeedDefaultStyles();
  EXPECT_GE(p.GetStyle("Titolo"), 0);
  EXPECT_GE(p.GetStyle("Testo"), 0);
  // The total shown counts from the first number as well: one page starting at 5 reads "Pagina 5
  // di 5", not "5 di 1".
  p.SetFirstPageNumber(5);
  p.SetText("Uno.");
  p.Preview();
  TempDir dir;
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/a5.pdf");
  p.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, /*progress=*/nullptr, /*data=*/nullptr);
  // The sides agree with whole dots at 600 to the inch: 1480 tenths of a millimetre are 3496 dots
  // or 419.52 points, and 2100 are 4961 dots or 595.32 points, where the exact length would be
  // 595.28.
  EXPECT_EQ(pdf::test::PdfInfo(dir.Path("a5.pdf"), "Page size"), "419.52 x 595.32 pts");
  EXPECT_NE(pdf::test::PdfText(dir.Path("a5.pdf"), 1).find("Pagina 5 di 5"), std::string::npos);
}

// A configuration that cannot be written says why: the file and the
// system's reason; whatever was there stays.
TEST(TextPages, ASavedConfigurationThatFailsSaysWhy) {
  TTextPages p(nullptr);
  p.NeedDefaultStyles();
  TempDir dir;
  // A plain file, used below as if it were a directory to bring about the second failure.
  dir.Write("file", "x");
  // An empty string means the file was written; otherwise the answer is the path, a colon and the
  // system's reason.
  EXPECT_EQ(SaveConfigurationTo(p, "Pagine", dir.Path("p.xml")), "");
  EXPECT_NE(dir.Read("p.xml").find("Titolo"), std::string::npos);
  const struct {
    std::string path, why;
  } cases[] = {
      {dir.Path("missing/p.xml"), "No such file or directory"},
      {dir.Path("file/p.xml"), "Not a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveConfigurationTo(p, "Pagine", c.path), c.path + ": " + c.why);
  // Needs a small disk of its own that can be filled; where one cannot be set up, the rest of the
  // test is skipped.
  qarntext::test::SmallDisk disk(256);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  // The old file is written before the disk is filled, so the save fails for lack of room with
  // something there to lose.
  disk.Dir().Write("p.xml", "old");
  disk.Fill();
  EXPECT_EQ(SaveConfigurationTo(p, "Pagine", disk.Path("p.xml")),
            disk.Path("p.xml") + ": No space left on device");
  // Opening the target for writing straight away would have emptied it before the failure was
  // known.
  EXPECT_EQ(disk.Dir().Read("p.xml"), "old");
}

TEST(TextPages, WordsWrapAtBlanksAndOnlyAWordWiderThanALineIsCut) {
  // One unit per character.
  auto measure = [](const std::string& s) { return static_cast<int>(s.size()); };
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // "si riempie" is 10 wide: it breaks at 9 and fits at 10, so the limit itself is allowed. Blanks
  // at the ends go and those between words shrink to one. "registrata" is wider than 4, so it
  // starts a line of its own and is cut into "regi", "stra" and "ta"; "cd" cannot join "ta", as
  // that would take 5. At width 0 a line still takes one character, so the wrapping ends, and an
  // empty text gives one empty line.
  const Case cases[] = {
      {"si riempie cos\xEC", 9, {"si", "riempie", "cos\xEC"}},
      {"si riempie", 10, {"si riempie"}},
      {"  tra   blank  ", 20, {"tra blank"}},
      {"ab registrata cd", 4, {"ab", "regi", "stra", "ta", "cd"}},
      {"abc", 0, {"a", "b", "c"}},
      {"", 10, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(TTextPages::WrapWords(c.text, c.width, measure), c.lines) << c.text;
}

TEST(TextPages, ThePreviewAndThePdfBreakAtTheSameBlanksAndThePdfReadsWholeWords) {
  const std::string sentence =
      "La lezione registrata si riempie di immagini e il suono accompagna cos\xEC ogni passo della "
      "spiegazione che scorre sullo schermo mentre il puntatore indica le parti";
  std::string text;
  for (int i = 0; i < 8; ++i) text += sentence + " " + sentence + "\n\n";
  TTextPages p(nullptr);
  p.SetText(AnsiString(text));
  p.Preview();
  // Lines is copied, not held by reference, because printing lays the text out again and the two
  // results are compared below.
  const auto preview = p.Lines();
  ASSERT_EQ(preview.size(), 8u);
  ASSERT_GT(preview[0].size(), 1u) << "a paragraph longer than a line";
  TempDir dir;
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/plain.pdf");
  ASSERT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), p.TotalPages());
  EXPECT_EQ(p.Lines(), preview);
  std::set<std::string> words = {"Pagina", "di"};
  // The text is given in Windows-1252 and the PDF is read back as UTF-8, so the words expected are
  // converted first. "Pagina" and "di" are added for the footer.
  std::istringstream in(qarntext::Cp1252ToUtf8(sentence));
  for (std::string w; in >> w;) words.insert(w);
  std::string all;
  for (int page = 1; page <= p.TotalPages(); ++page) all += pdf::test::PdfText(dir.Path("plain.pdf"), page);
  std::istringstream out(all);
  int count = 0;
  for (std::string w; out >> w;) {
    if (std::isdigit(static_cast<unsigned char>(w[0]))) continue;  // page numbers
    EXPECT_TRUE(words.count(w)) << "a word cut: " << w;
    ++count;
  }
  // The sentence has 26 words and stands twice in each of 8 paragraphs, which makes 416; every
  // page adds the two words of its footer.
  EXPECT_EQ(count, 8 * 2 * 26 + 2 * p.TotalPages());  // and "Pagina N di M"
  // Each line of the PDF is one line of the layout.
  EXPECT_NE(
      all.find(qarntext::Cp1252ToUtf8(preview[0][0]) + "\n" + qarntext::Cp1252ToUtf8(preview[0][1]) + "\n"),
      std::string::npos);
}

TEST(TextPages, ASheetNoPdfPageCanBeIsRefusedAndTheFileThereIsKept) {
  TempDir dir;
  // The good file is made in an inner block, so its printer is gone before the refusals begin and
  // cannot touch the file later.
  const std::string kept = dir.Path("keep.pdf");
  {
    TTextPages p(nullptr);
    p.SetText(kReport);
    p.Preview();
    pdf::TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(AnsiString(kept));
    ASSERT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), 3);
  }
  ASSERT_EQ(pdf::test::PdfPages(kept), 3);
  // A PDF page side is 3 to 14400 points: 11 to 50800 tenths of a millimetre.
  struct Sheet {
    // The cases stand on both sides of the limits: 10 is about 2.8 points and too small, 11 about
    // 3.1 and enough, 50800 exactly 14400 points and 50801 just over. The largest int must be
    // refused too, although scaling it in 32 bits would overflow.
    int width, height;
    bool fits;
  } sheets[] = {{0, 2970, false},
                {-5, 2970, false},
                {2100, 0, false},
                {10, 2970, false},
                {2147483647, 2147483647, false},
                {50801, 2970, false},
                {11, 50800, true},
                {2100, 2970, true}};
  for (const Sheet& s : sheets) {
    TTextPages p(nullptr);
    p.SetText(kReport);
    p.SetPageWidthDmm(s.width);
    p.SetPageHeightDmm(s.height);
    // The preview has no PDF limits to keep, so it must come through a zero or negative sheet
    // without throwing; the refusal is expected from PrintAll.
    p.Preview();
    pdf::TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(AnsiString(dir.Path("other.pdf")));
    if (s.fits) {
      // A sheet narrower than its margins lays out no page, but is no error.
      EXPECT_NO_THROW(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr)) << s.width << " x " << s.height;
      continue;
    }
    // Refused sheets are aimed at the good file, so that a print which replaced it before checking
    // the size would be noticed.
    pdf.SetFilename(AnsiString(kept));
    EXPECT_THROW(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), Exception)
        << s.width << " x " << s.height;
    // The refusal must leave no document open, or the printer could still finish it when
    // destroyed.
    EXPECT_FALSE(pdf.Printing());
  }
  EXPECT_EQ(pdf::test::PdfPages(kept), 3) << "the good file stays";

  // A page the component itself refuses drops its document: the file
  // there is not replaced when the component goes.
  {
    pdf::TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(AnsiString(kept));
    pdf.BeginDoc();
    // Here the printer is driven directly, with the document already begun, so the zero width is
    // met by StartPage and not by PrintAll.
    EXPECT_THROW(pdf.StartPage(0, 1000, 600, 600, 0), Exception);
    EXPECT_FALSE(pdf.Printing());
  }
  EXPECT_EQ(pdf::test::PdfPages(kept), 3);
  // The two entries are keep.pdf and other.pdf, the latter written for the sheets that fit.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 2)
      << "no temporary file stays";
}

}  // namespace
}  // namespace qarngrafica
