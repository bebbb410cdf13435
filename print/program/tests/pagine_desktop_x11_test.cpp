// pagine as a person runs it, on a display of its own with a window
// manager: + pressed twice zooms the preview, S saves the PDF. The pages
// keep their text inside the margins and above the footer, on the screen
// and in the PDF, as paragraphs and as cells.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/tests/desktop_program.h"
#include "print/program/tests/page_words.h"
// Xlib last: its macros name common words.
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/tests/x11_support_impl.h"

namespace qarngrafica::test {
namespace {

// A heading, a paragraph taller than a page zoomed twice, short ones.
std::string Text() {
  std::string text = "# Capitolo\n\n";
  for (int i = 0; i < 70; ++i)
    text += "La lezione " + std::to_string(i) + " scorre sullo schermo riga dopo riga. ";
  text += "\n\n";
  for (int i = 0; i < 20; ++i) text += "Un paragrafo breve, di una riga o due.\n\n";
  return text;
}

struct Grab {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
  unsigned long At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Grab GrabWindow(Display* d, unsigned long window) {
  XWindowAttributes a;
  Grab g;
  if (!XGetWindowAttributes(d, window, &a)) return g;
  XImage* image = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return g;
  g.width = a.width;
  g.height = a.height;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) g.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return g;
}

bool Ink(unsigned long p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160; }

class PagineOnADesktop : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override {
    if (input_) XCloseDisplay(input_);
  }
  void Start(const std::vector<std::string>& args) {
    ASSERT_TRUE(program_.Start(PAGINE_PROGRAM, args, "Pagine"));
    // A connection of the test's own reads the window's pixels.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    input_ = XOpenDisplay(program_.Screen().Name().c_str());
    ASSERT_NE(input_, nullptr);
  }
  void Key(const char* key) { program_.Key(key); }

  qarnbase::test::TempDir dir_{"qarn_pagine_desktop"};
  vcl::xt::DesktopProgram program_;
  Display* input_ = nullptr;
};

TEST_P(PagineOnADesktop, ZoomedTwiceThePageAndItsPdfKeepTheirTextOffTheFooterAndTheMargins) {
  const std::string text = dir_.Path("lezione.txt"), pdf = dir_.Path("lezione.pdf");
  std::ofstream(text) << Text();
  // The pages unzoomed, from the command line.
  const std::string plain = dir_.Path("plain.pdf");
  ASSERT_EQ(std::system(("'" PAGINE_PROGRAM "' file='" + text + "' " + GetParam() + " pdf='" + plain +
                         "' > /dev/null")
                            .c_str()),
            0);
  const int unzoomed = pdf::test::PdfPages(plain);
  ASSERT_GT(unzoomed, 0);

  ASSERT_NO_FATAL_FAILURE(Start({"file=" + text, GetParam()}));
  Key("plus");
  Key("plus");
  Key("s");
  ASSERT_TRUE(program_.Screen().WaitFor(
      [&] { return std::filesystem::exists(pdf) && pdf::test::PdfPages(pdf) > 0; }, 30000))
      << "no PDF after S";
  EXPECT_GT(pdf::test::PdfPages(pdf), unzoomed) << "zoomed, the text takes more pages";
  ExpectWordsInsideTheMarginsAndAboveTheFooter(pdf, 200);

  // The first page as the screen shows it: the white sheet on the desk.
  Grab g = GrabWindow(input_, program_.Window());
  ASSERT_GT(g.width, 0);
  int left = g.width, top = g.height, right = -1, bottom = -1;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.At(x, y) == 0xFFFFFF) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  const int w = right - left + 1, h = bottom - top + 1;
  ASSERT_GT(w, 200);
  auto inkIn = [&](double x0, double y0, double x1, double y1) {
    int n = 0;
    for (int y = top + static_cast<int>(y0 * h); y < top + static_cast<int>(y1 * h); ++y)
      for (int x = left + static_cast<int>(x0 * w); x < left + static_cast<int>(x1 * w); ++x)
        n += Ink(g.At(x, y));
    return n;
  };
  // Margins of 20 mm on a sheet of 210 x 297 mm, less a pixel's rounding.
  EXPECT_GT(inkIn(0.1, 0.1, 0.9, 0.5), 100) << "the page shows text";
  EXPECT_EQ(inkIn(0, 0, 0.085, 1), 0) << "left margin";
  EXPECT_EQ(inkIn(0.915, 0, 1, 1), 0) << "right margin";
  EXPECT_EQ(inkIn(0, 0, 1, 0.06), 0) << "top margin";
  EXPECT_EQ(inkIn(0, 0.94, 1, 1), 0) << "bottom margin";
  // The footer's line, left of the page number: text over the footer
  // would show here.
  EXPECT_EQ(inkIn(0.1, 0.915, 0.55, 0.93), 0) << "the footer's line";

  Key("Escape");
  const int status = program_.WaitForEnd(10000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PagineOnADesktop, ::testing::Values("cells=1", "first=1"));

// S in the window writes the PDF as pdf= does: with split=1, a file per
// heading.
TEST_F(PagineOnADesktop, SavingInTheWindowSplitsAsTheCommandLineAsks) {
  const std::string text = dir_.Path("corso.txt");
  std::ofstream(text) << "# Uno\n\nIl primo capitolo.\n\n# Due\n\nIl secondo capitolo.\n";
  ASSERT_NO_FATAL_FAILURE(Start({"file=" + text, "split=1"}));
  Key("s");
  ASSERT_TRUE(
      program_.Screen().WaitFor([&] { return std::filesystem::exists(dir_.Path("corso_pag_2.pdf")); }, 30000))
      << "no PDF of the second heading after S";
  EXPECT_EQ(pdf::test::PdfPages(dir_.Path("corso.pdf")), 1);
  Key("Escape");
  const int status = program_.WaitForEnd(10000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace qarngrafica::test
