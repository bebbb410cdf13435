/*
 * Runs whole print jobs and looks at what comes out: PDF files, drawings on a bitmap canvas, a
 * metafile and jobs sent to a private print server. Printing needs a layout, so Preview comes
 * before PrintAll, PrintPages or SaveEmf, which otherwise refuse. Pages are taken in order, and
 * the progress function or OnPrintPage can end the run; OnAfterPrint follows unless the print was
 * refused or threw. Ranges, answers and file names count pages from 1, while OnPrintPage,
 * SetPageRotate and the printed list count from 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/printer/printer.h"
#include "platform/printer/tests/private_cups.h"
#include "platform/vcl/tests/fixture.h"
#include "print/box_diagram.h"
#include "print/tests/test_printer.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using pdf::TWPPDFPrinter;
using qarnbase::test::S;
using qarnbase::test::TempDir;
using test::TTestPrinter;

// The PDF files of a folder and their page counts.
std::map<std::string, int> PdfFiles(const TempDir& dir) {
  // Files are keyed by bare name, so comparing with an expected map also catches a file too many.
  std::map<std::string, int> files;
  for (auto& e : std::filesystem::directory_iterator(dir.Dir()))
    files[e.path().filename().string()] = pdf::test::PdfPages(e.path().string());
  return files;
}

// Everything a print reports.
struct Log {
  // The three lists grow together, one entry per report, so the same index means the same page in
  // each.
  std::vector<std::string> texts;
  std::vector<int> documents;
  std::vector<std::string> files;
  int stopAt = -1;  // the page (1-based) whose report answers false
};

bool Progress(const clsString& text, int page, int, void* data, const clsPrintRecord* record) {
  // The pointer is the last argument of PrintAll or PrintPages, handed through to each report.
  auto* log = static_cast<Log*>(data);
  log->texts.push_back(S(text));
  log->documents.push_back(record->DocumentNumber);
  log->files.push_back(S(record->FileName));
  return page != log->stopAt;
}

TEST(Printing, ThreePagesToOnePdf) {
  TempDir dir;
  TTestPrinter p(3);
  p.Preview();
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/report.pdf");
  EXPECT_EQ(p.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, nullptr, nullptr), 3);
  EXPECT_EQ(pdf.CanvasReference(), pdf::wprefPrinter);
  // A PDF is drawn at 600 dpi: 2100 * 600 / 254 rounds to 4961 px, and 4961 * 72 / 600 gives the
  // 595.32 points of the page size below.
  EXPECT_EQ(p.PrintDpi(), 600);
  EXPECT_EQ(p.PrintPageWidthPx(), 4961);
  EXPECT_FALSE(p.IsPrinting());
  std::string file = dir.Path("report.pdf");
  EXPECT_EQ(pdf::test::PdfPages(file), 3);
  EXPECT_EQ(pdf::test::PdfInfo(file, "Page size"), "595.32 x 841.92 pts (A4)");
  std::string second = pdf::test::PdfText(file, 2);
  EXPECT_NE(second.find("Pagina 2"), std::string::npos) << second;
  EXPECT_EQ(second.find("Pagina 1"), std::string::npos);
  EXPECT_EQ(S(p.OutputBaseName()), dir.String() + "/report");
  EXPECT_EQ(p.Picture()->Bitmap()->Width(), 794) << "the preview is drawn again afterwards";
}

// Every writer of a person's file given a name that is a link (to a file or
// dangling, direct or chained, into a folder whose name a library path
// cannot hold) replaces the file the link leads to and keeps the link: the
// PDF that pagine and grafica print, and diagramma's diagram.
TEST(Printing, WritersThroughALinkReplaceTheFileItLeadsTo) {
  namespace fs = std::filesystem;
  // Both writers get the same path ending in .pdf, so the checks below ask only for new content in
  // the real file, not for its format.
  struct Writer {
    const char* what;
    void (*write)(const std::string& path);
  };
  const Writer writers[] = {
      {"pdf",
       [](const std::string& path) {
         TTestPrinter p(1);
         p.Preview();
         TWPPDFPrinter pdf(nullptr);
         pdf.SetFilename(path);
         EXPECT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), 1);
       }},
      {"diagram",
       [](const std::string& path) {
         qarngrafica::clsGraf g(nullptr);
         g.GrafName = "Flusso";
         g.SaveToFile(qarnbase::clsString(path.c_str()));
       }},
  };
  // Two writers, two folder names, two link depths and a present or absent target make sixteen
  // runs, each in a fresh folder.
  for (const Writer& writer : writers)
    for (const std::string folder : {"store", "\xe6\x97\xa5\xe6\x9c\xac"})
      for (const bool chained : {false, true})
        for (const bool present : {true, false}) {
          SCOPED_TRACE(std::string(writer.what) + " " + folder + (chained ? " chained" : " direct") +
                       (present ? " to a file" : " dangling"));
          TempDir dir;
          fs::create_directory(dir.Path(folder));
          const std::string real = folder + "/real.pdf";
          if (present) dir.Write(real, "old");
          // The link targets are relative, so they resolve from the folder that holds the links.
          // The first link can be made before hop.pdf exists, since a symbolic link needs no
          // existing target.
          fs::create_symlink(chained ? "hop.pdf" : real, dir.Path("named.pdf"));
          if (chained) fs::create_symlink(real, dir.Path("hop.pdf"));
          writer.write(dir.String() + "/named.pdf");
          // Renaming a finished file over the given name would replace the link itself, which
          // these two checks would catch.
          EXPECT_TRUE(fs::is_symlink(dir.Path("named.pdf")));
          EXPECT_TRUE(!chained || fs::is_symlink(dir.Path("hop.pdf")));
          const std::string written = dir.Read(real);
          EXPECT_TRUE(!written.empty() && written != "old");
          // A temporary file left beside the target would make the count 2.
          EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path(folder)), {}), 1) << "only the file";
        }
}

TEST(Printing, PdfFilesFollowTheDocuments) {
  struct Case {
    // Starts a new file where the document number changes: 1, 1, 2, 2, 3 gives files of 2, 2 and 1
    // pages.
    bool split;
    // The number of documents that share a file, 0 for no such grouping. With 2, documents 1 and 2
    // fill the first file with 4 pages and document 3 opens the next.
    int perFile;
    // One number per page. A 0 opens no new file, nor does the first number after leading zeros,
    // so 0, 0, 1, 0, 2 breaks only at the 2. With an empty list everything stays in one file.
    std::vector<int> documents;
    // A later file is named after its first page, so page 3 opens base_pag_3.pdf. When splitting
    // by document the first file keeps the plain name, but when grouping even the first one
    // carries _pag_1.
    std::map<std::string, int> files;
  } cases[] = {
      {false, 0, {1, 1, 2, 2, 3}, {{"base.pdf", 5}}},
      {true, 0, {1, 1, 2, 2, 3}, {{"base.pdf", 2}, {"base_pag_3.pdf", 2}, {"base_pag_5.pdf", 1}}},
      {false, 2, {1, 1, 2, 2, 3}, {{"base_pag_1.pdf", 4}, {"base_pag_5.pdf", 1}}},
      {true, 0, {0, 0, 1, 0, 2}, {{"base.pdf", 4}, {"base_pag_5.pdf", 1}}},
      {true, 0, {}, {{"base.pdf", 5}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TTestPrinter p(5, c.documents);
    p.Preview();
    TWPPDFPrinter pdf(nullptr);
    pdf.SetFilename(dir.String() + "/base.pdf");
    EXPECT_EQ(p.PrintAll(&pdf, c.perFile, false, c.split, nullptr, nullptr), 5);
    EXPECT_EQ(PdfFiles(dir), c.files) << c.split << " " << c.perFile;
    EXPECT_EQ(p.PageDocuments().Count(), static_cast<int>(c.documents.size()))
        << "the records outlive the print";
  }
  TempDir dir;
  TTestPrinter p(5, {1, 1, 2, 2, 3});
  p.Preview();
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/base.pdf");
  p.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/true, /*progress=*/nullptr, /*data=*/nullptr);
  // The change of file must come before page 3 is drawn, or its text would end up in base.pdf.
  EXPECT_NE(pdf::test::PdfText(dir.Path("base_pag_3.pdf"), 1).find("Pagina 3"), std::string::npos);
}

TEST(Printing, ProgressNamesTheFileEachPageGoesInto) {
  TempDir dir;
  TTestPrinter p(5, {1, 1, 2, 2, 3});
  p.Preview();
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/base.pdf");
  Log log;
  p.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/true, &Progress, &log);
  EXPECT_EQ(log.texts,
            (std::vector<std::string>{"1/5 -> base.pdf", "2/5 -> base.pdf", "3/5 -> base_pag_3.pdf",
                                      "4/5 -> base_pag_3.pdf", "5/5 -> base_pag_5.pdf"}));
  EXPECT_EQ(log.files[2], dir.String() + "/base_pag_3.pdf");
  // The document number trails by one page: the first report carries -1, and page 3, which belongs
  // to document 2, still shows 1. The file name in the same record is already that of the page's
  // own file.
  EXPECT_EQ(log.documents, (std::vector<int>{-1, 1, 1, 2, 2}));

  // A progress function that answers false ends the print there.
  TempDir other;
  TTestPrinter q(4);
  q.Preview();
  TBitmap sheet;
  sheet.SetSize(10, 10);
  Log stop;
  stop.stopAt = 3;
  // A last page of -1 means up to the end. The report for page 3 comes before that page is drawn,
  // so answering false leaves 2 as the answer and only indexes 0 and 1 in printed.
  EXPECT_EQ(q.PrintPages("", nullptr, nullptr, sheet.Canvas(), 1, -1, 1, 0, false, false, &Progress, &stop),
            2);
  EXPECT_EQ(stop.texts.back(), "3/4") << "no file for a canvas";
  EXPECT_EQ(q.printed, (std::vector<int>{0, 1}));
}

TEST(Printing, RangesRefusalsAndTheAfterPrintEvent) {
  TTestPrinter p(5);
  TBitmap sheet;
  sheet.SetSize(100, 100);
  int printEvents = 0;
  std::vector<std::vector<int>> after;
  p.OnPrint = [&](TObject*, bool&) { ++printEvents; };
  p.OnAfterPrint = [&](TObject*, int first, int last, bool aborted) {
    after.push_back({first, last, aborted});
  };
  TempDir dir;
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/never.pdf");
  // The refusal comes before any event: OnPrint is not asked, OnAfterPrint is not raised and no
  // file is created.
  EXPECT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), kPrintRefused) << "never laid out";
  EXPECT_EQ(printEvents, 0);
  EXPECT_TRUE(after.empty());
  EXPECT_TRUE(PdfFiles(dir).empty());

  p.Preview();
  // Two pages are printed but the answer is 3, because it is the number of the last page reached
  // and not a count of drawn pages.
  EXPECT_EQ(p.PrintPages("", nullptr, nullptr, sheet.Canvas(), 2, 3, 1, 0, false, false, nullptr, nullptr),
            3);
  EXPECT_EQ(p.printed, (std::vector<int>{1, 2}));
  EXPECT_EQ(after.back(), (std::vector<int>{2, 3, 0}));
  EXPECT_EQ(p.PrintPages("", nullptr, nullptr, sheet.Canvas(), 1, -1, 1, 0, false, false, nullptr, nullptr),
            5);
  // The event receives 5, the real last page, in place of the -1 that was passed.
  EXPECT_EQ(after.back(), (std::vector<int>{1, 5, 0}));
  // A range that starts below 1 or runs past the last page prints nothing and answers 0. It is not
  // a refusal: OnAfterPrint still follows, with the range as asked for.
  EXPECT_EQ(p.PrintPages("", nullptr, nullptr, sheet.Canvas(), 0, 2, 1, 0, false, false, nullptr, nullptr),
            0);
  EXPECT_EQ(p.PrintPages("", nullptr, nullptr, sheet.Canvas(), 1, 6, 1, 0, false, false, nullptr, nullptr),
            0);
  EXPECT_EQ(after.back(), (std::vector<int>{1, 6, 0}));
  EXPECT_EQ(p.PrintPages("", nullptr, nullptr, nullptr, 1, 2, 1, 0, false, false, nullptr, nullptr),
            kPrintRefused)
      << "no output at all";
  EXPECT_FALSE(p.IsPrinting());

  // A cancel by OnPrint prints nothing and still ends with OnAfterPrint.
  p.OnPrint = [&](TObject*, bool& go) { go = false; };
  EXPECT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), 0);
  EXPECT_TRUE(PdfFiles(dir).empty());
  // After a cancel the last page is still the -1 passed in, and the aborted flag stays false, so a
  // handler cannot tell a cancel by that flag.
  EXPECT_EQ(after.back(), (std::vector<int>{1, -1, 0}));
}

TEST(Printing, PageFlagsOfOnPrintPage) {
  TBitmap sheet;
  sheet.SetSize(100, 100);
  struct Case {
    const char* what;
    // Takes the page index and the Print, Stop and Abort flags. Stop arrives as true, so a handler
    // has to clear it on every page for the print to go on.
    std::function<void(int, bool&, bool&, bool&)> handler;
    std::vector<int> drawn;
    // Skipped pages count too: with indexes 1 and 3 skipped, two pages are drawn and the answer is
    // still 4.
    int answer;
  } cases[] = {
      {"an untouched Stop ends before the first page", [](int, bool&, bool&, bool&) {}, {}, 0},
      {"Stop cleared on each page", [](int, bool&, bool& stop, bool&) { stop = false; }, {0, 1, 2, 3}, 4},
      {"odd pages skipped",
       [](int page, bool& print, bool& stop, bool&) {
         stop = false;
         print = page % 2 == 0;
       },
       {0, 2},
       4},
      {"Abort ends the print",
       [](int page, bool&, bool& stop, bool& abort) {
         stop = false;
         abort = page == 2;
       },
       {0, 1},
       2},
  };
  for (const Case& c : cases) {
    TTestPrinter p(4);
    p.Preview();
    bool aborted = false;
    p.OnPrintPage = [&](TObject*, int page, bool& print, bool& stop, bool& abort) {
      c.handler(page, print, stop, abort);
    };
    p.OnAfterPrint = [&](TObject*, int, int, bool a) { aborted = a; };
    EXPECT_EQ(p.PrintPages("", nullptr, nullptr, sheet.Canvas(), 1, -1, 1, 0, false, false, nullptr, nullptr),
              c.answer)
        << c.what;
    EXPECT_EQ(p.printed, c.drawn) << c.what;
    // Among these cases only the abort answers 2, so that number doubles as the expected flag. A
    // new case that answers 2 without aborting would need a field of its own.
    EXPECT_EQ(aborted, c.answer == 2) << c.what;
  }
}

TEST(Printing, AnAbortedPdfLeavesNoFileAndASkippedPageNoBlankSheet) {
  TempDir dir;
  TTestPrinter p(3);
  p.Preview();
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/aborted.pdf");
  p.OnPrintPage = [](TObject*, int page, bool&, bool& stop, bool& abort) {
    stop = false;
    abort = page == 1;
  };
  // The abort comes at index 1, after one finished page, hence the answer 1.
  EXPECT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), 1);
  EXPECT_TRUE(PdfFiles(dir).empty()) << "no half-written PDF stays";
  EXPECT_FALSE(pdf.Printing());

  p.OnPrintPage = [](TObject*, int page, bool& print, bool& stop, bool&) {
    stop = false;
    print = page != 0;
  };
  pdf.SetFilename(dir.String() + "/skipped.pdf");
  // The answer is 3 though the PDF has 2 pages, and its first sheet carries page 2. A sheet may
  // therefore be started only once its page is known to be printed.
  EXPECT_EQ(p.PrintAll(&pdf, 0, false, false, nullptr, nullptr), 3);
  EXPECT_EQ(pdf::test::PdfPages(dir.Path("skipped.pdf")), 2);
  EXPECT_NE(pdf::test::PdfText(dir.Path("skipped.pdf"), 1).find("Pagina 2"), std::string::npos);

  // While a print to a device runs, another one is refused.
  int nested = 0;
  p.OnPrintPage = [&](TObject*, int, bool&, bool& stop, bool&) {
    stop = false;
    TWPPDFPrinter other(nullptr);
    other.SetFilename(dir.String() + "/nested.pdf");
    // The handler runs in the middle of the outer print, so this call enters the same printer
    // again with a second device.
    nested = p.PrintAll(&other, 0, /*keepOpen=*/false, /*splitByDocument=*/false, /*progress=*/nullptr,
                        /*data=*/nullptr);
  };
  pdf.SetFilename(dir.String() + "/outer.pdf");
  p.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, /*progress=*/nullptr, /*data=*/nullptr);
  EXPECT_EQ(nested, kPrintRefused);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("nested.pdf")));
}

TEST(Printing, KeepOpenLeavesTheDocumentToTheCaller) {
  TempDir dir;
  TTestPrinter p(2);
  p.Preview();
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/open.pdf");
  EXPECT_EQ(p.PrintAll(&pdf, 0, /*keepOpen=*/true, false, nullptr, nullptr), 2);
  EXPECT_TRUE(pdf.Printing());
  // The file appears only when EndDoc closes the document, a step that keepOpen leaves to the
  // caller.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("open.pdf")));
  pdf.EndDoc();
  EXPECT_EQ(pdf::test::PdfPages(dir.Path("open.pdf")), 2);
}

TEST(Printing, ARotatedPageIsTurnedAQuarter) {
  TempDir dir;
  TTestPrinter p(2);
  // The index counts from 0, so this turns the page that the PDF tools below call page 1.
  p.SetPageRotate(0);
  p.Preview();
  TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/turned.pdf");
  p.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, /*progress=*/nullptr, /*data=*/nullptr);
  // Positions are in points on a sheet about 595 wide, so more than 500 lies near the right edge
  // and less than 50 near the left one.
  auto left = [&](int page) { return pdf::test::WordBox(dir.Path("turned.pdf"), page, "Pagina").xMin; };
  // The page's left edge goes to the top: its text reads down the right side.
  EXPECT_GT(left(1), 500);
  EXPECT_LT(left(2), 50);
  EXPECT_EQ(p.RotatedPages().GetValue(0), 1) << "the flag stays for later prints";
}

TEST(Printing, TheCaptionLabelCountsThePages) {
  TTestPrinter p(3);
  TLabel label(nullptr);
  p.SetCaptionLabel(&label);
  p.Preview();
  TBitmap sheet;
  sheet.SetSize(10, 10);
  p.PrintPages("", /*printer=*/nullptr, /*pdf=*/nullptr, sheet.Canvas(), 1, -1, 1, 0, /*keepOpen=*/false,
               /*splitByDocument=*/false, /*progress=*/nullptr, /*data=*/nullptr);
  EXPECT_EQ(label.Caption(), "3/3");
}

// Reads four bytes in the machine's own order, which matches the little-endian EMF format on a
// little-endian machine. Copying them avoids an unaligned access, and an offset too close to the
// end gives 0 instead of a read past the data.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(Printing, SaveEmfWritesAnA4Metafile) {
  TempDir dir;
  TTestPrinter p(2);
  p.SetPageOrientation(1);
  clsString base(dir.LibPath("sheet"));
  EXPECT_FALSE(p.SaveEmf(1, base, "Prova")) << "no layout yet";
  EXPECT_FALSE(std::filesystem::exists(dir.Path("sheet1.emf")));
  p.Preview();
  // The page number and the extension are added to the base name, so page 2 of sheet goes to
  // sheet2.emf.
  ASSERT_TRUE(p.SaveEmf(2, base, "Prova"));
  std::string b = dir.Read("sheet2.emf");
  ASSERT_GT(b.size(), 108u);
  EXPECT_EQ(U32(b, 40), 0x464D4520u) << "an EMF header";
  // The frame, 0.01 mm, and the size in pixels: A4 portrait though the
  // layout is landscape.
  EXPECT_EQ(U32(b, 24), 0u);
  EXPECT_EQ(U32(b, 32), 21000u);
  EXPECT_EQ(U32(b, 36), 29700u);
  EXPECT_EQ(U32(b, 72), 794u);
  EXPECT_EQ(U32(b, 76), 1123u);
  // The header states the length of the whole file, so a file cut short or grown after its header
  // was filled in fails here.
  EXPECT_EQ(U32(b, 48), b.size());
  std::string out =
      pdf::test::Run("emf2svg-conv -i '" + dir.Path("sheet2.emf") + "' -o '" + dir.Path("s.svg") + "'");
  // An outside converter has to find the page's text, which shows that the records can be read and
  // not just the header.
  EXPECT_NE(dir.Read("s.svg").find("Pagina 2"), std::string::npos) << out;
  EXPECT_FALSE(p.SaveEmf(3, base, "Prova")) << "no such page";
  EXPECT_FALSE(std::filesystem::exists(dir.Path("sheet3.emf")));
}

TEST(Printing, ThroughAPrintServer) {
  // The queue's defaults are A5 and landscape. The sheet keeps its portrait sizes, 1480 by 2100,
  // while the real page width becomes the longer side.
  vcl::test::PrivateCups cups("Option media iso_a5_148x210mm\nOption orientation-requested 4\n");
  ASSERT_TRUE(cups.Running());
  TTestPrinter p(3);
  EXPECT_EQ(p.SetPageFromDefaultPrinter(), 1);
  EXPECT_EQ(p.PageWidthDmm(), 1480);
  EXPECT_EQ(p.PageHeightDmm(), 2100);
  EXPECT_EQ(p.GetRealPageWidth(), 2100);
  p.Preview();
  EXPECT_EQ(p.PrintAll("Estratto", 1, false, 1, -1, nullptr, nullptr), 3);
  std::string job = cups.JobFile(Printer()->LastJob());
  EXPECT_EQ(cups.JobInfo(Printer()->LastJob()), "application/pdf\nEstratto\n");
  EXPECT_EQ(pdf::test::PdfPages(job), 3);
  // The landscape A5 page at 600 dpi is 4961 by 3496 px; times 72 / 600 that is 595.32 by 419.52
  // points.
  EXPECT_EQ(pdf::test::PdfInfo(job, "Page size"), "595.32 x 419.52 pts");
  EXPECT_NE(pdf::test::PdfText(job, 3).find("Pagina 3"), std::string::npos);
  // A skipped first page leaves no empty sheet.
  p.OnPrintPage = [](TObject*, int page, bool& print, bool& stop, bool&) {
    stop = false;
    print = page != 0;
  };
  EXPECT_EQ(p.PrintAll("Senza copertina", 1, false, 1, -1, nullptr, nullptr), 3);
  job = cups.JobFile(Printer()->LastJob());
  // The answer above counts the skipped page, but the job sent to the server holds only the two
  // drawn ones.
  EXPECT_EQ(pdf::test::PdfPages(job), 2);
  EXPECT_NE(pdf::test::PdfText(job, 1).find("Pagina 2"), std::string::npos);
}

TEST(Printing, WithoutAPrintServerTheErrorReachesTheCallerAndNothingStaysBusy) {
  // The port is a free one with no server behind it, so connecting fails, and the temporary HOME
  // keeps the user's own CUPS settings out of the test.
  vcl::test::ScopedCupsServer nowhere("127.0.0.1:" + std::to_string(vcl::test::FreeLoopbackPort()));
  TempDir home;
  qarnbase::test::ScopedEnv env("HOME", home.String());
  TTestPrinter p(2);
  p.Preview();
  bool afterPrint = false;
  p.OnAfterPrint = [&](TObject*, int, int, bool) { afterPrint = true; };
  // The exception passes through PrintAll, so the busy state has to be cleared on the way out for
  // later prints to be accepted. OnAfterPrint is not raised on this path.
  EXPECT_THROW(p.PrintAll("x", 1, false, 1, -1, nullptr, nullptr), EPrinter);
  EXPECT_FALSE(p.IsPrinting());
  EXPECT_FALSE(p.Computing());
  EXPECT_FALSE(afterPrint);
  EXPECT_THROW(p.SetPageFromDefaultPrinter(), EPrinter);
  TBitmap sheet;
  sheet.SetSize(10, 10);
  // Drawing on a canvas needs no print server, so a full run here shows that the same printer
  // object still works after the two errors.
  EXPECT_EQ(p.PrintPages("", nullptr, nullptr, sheet.Canvas(), 1, -1, 1, 0, false, false, nullptr, nullptr),
            2);
}

}  // namespace
}  // namespace qarngrafica
