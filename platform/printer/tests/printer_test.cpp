/*
 * Runs TPrinter against real CUPS behaviour: a private server whose queue stores its jobs as
 * files, and a loopback port where nothing listens. The first case follows a document from the
 * queue's paper to the stored PDF, the second drops one halfway, and the third checks the error
 * texts. Each server fixture must be set up before the printer is asked anything, since it
 * redirects libcups for its scope.
 */
#include "platform/printer/printer.h"

#include <gtest/gtest.h>

#include "platform/pdf/tests/pdf_tools.h"
#include "platform/printer/tests/private_cups.h"

namespace vcl {
namespace {

TEST(TPrinter, ADocumentReachesTheQueueAsAPdfJob) {
  test::PrivateCups cups("Option media iso_a5_148x210mm\n");
  ASSERT_TRUE(cups.Running());
  TPrinter printer;
  EXPECT_EQ(printer.Printers().Count(), 1);
  EXPECT_EQ(printer.PrinterName(), "Qarn");
  // The queue's paper, at the printer's resolution.
  EXPECT_EQ(printer.GetDeviceCaps(HORZSIZE), 148);
  EXPECT_EQ(printer.GetDeviceCaps(VERTSIZE), 210);
  EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSX), 600);
  // 148 mm at 600 dpi: 14800 * 600 / 2540 = 3496.06.
  EXPECT_EQ(printer.PageWidth(), 3496);
  printer.SetTitle("Rendiconto");
  printer.BeginDoc();
  EXPECT_TRUE(printer.Printing());
  printer.Canvas()->TextOut(600, 600, "Prima");
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 2);
  EXPECT_EQ(printer.Canvas()->ClipRect(), TRect(0, 0, 3496, 4961));
  printer.Canvas()->TextOut(600, 600, "Seconda");
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  EXPECT_GT(printer.LastJob(), 0);

  // Waits for the job. The backend writes the info file before giving the PDF its final name, so
  // JobInfo can be read next.
  std::string job = cups.JobFile(printer.LastJob());
  EXPECT_EQ(cups.JobInfo(printer.LastJob()), "application/pdf\nRendiconto\n");
  EXPECT_EQ(pdf::test::PdfPages(job), 2);
  // The pixels back in points: 3496 * 72 / 600 = 419.52 and 4961 * 72 / 600 = 595.32.
  EXPECT_EQ(pdf::test::PdfInfo(job, "Page size"), "419.52 x 595.32 pts");
  EXPECT_NE(pdf::test::PdfText(job, 2).find("Seconda"), std::string::npos);
}

TEST(TPrinter, TheQueuesOrientationAndAnAbortedDocument) {
  test::PrivateCups cups("Option orientation-requested 4\n");
  ASSERT_TRUE(cups.Running());
  TPrinter printer;
  EXPECT_EQ(printer.DefaultOrientation(), poLandscape);
  printer.SetOrientation(poLandscape);
  // A queue that names no paper prints on A4.
  EXPECT_EQ(printer.GetDeviceCaps(HORZSIZE), 297);
  // Turned, the height is A4's short side of 210 mm.
  EXPECT_EQ(printer.GetDeviceCaps(VERTRES), 4961);
  printer.BeginDoc();
  printer.Canvas()->TextOut(10, 10, "scartato");
  printer.Abort();
  EXPECT_TRUE(printer.Aborted());
  EXPECT_FALSE(printer.Printing());
  EXPECT_THROW(printer.EndDoc(), EPrinter);
  EXPECT_THROW(printer.NewPage(), EPrinter);
  EXPECT_EQ(printer.LastJob(), 0) << "nothing was sent";
}

TEST(TPrinter, WithoutAPrintServerPrintingFailsWithAClearError) {
  test::ScopedCupsServer nowhere("127.0.0.1:" + std::to_string(test::FreeLoopbackPort()));
  qarntext::test::TempDir home;
  // An empty home keeps the user's own CUPS settings out of the result.
  qarntext::test::ScopedEnv env("HOME", home.String());
  TPrinter printer;
  EXPECT_EQ(printer.Printers().Count(), 0);
  try {
    printer.BeginDoc();
    FAIL() << "printing without a server must fail";
  } catch (const EPrinter& e) {
    EXPECT_NE(e.Message.Pos("No printer is available: the print server 127.0.0.1:"), 0) << e.Message.c_str();
    EXPECT_NE(e.Message.Pos("cannot be reached (Connection refused)"), 0) << e.Message.c_str();
  }
  EXPECT_FALSE(printer.Printing());
  EXPECT_THROW(printer.GetDeviceCaps(HORZSIZE), EPrinter);
}

}  // namespace
}  // namespace vcl
