#include "framework/barcode.h"

#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "framework/tests/canvas_support.h"
#include "framework/utilitiesgrafiche.h"

namespace {

using namespace vcl;
using qarnapp::test::Paper;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

TEST(Code39, GetCodeBytes) {
  clsBarCodeEAN39 code;
  EXPECT_EQ(S(code.GetCode()), "\xFF\xFF");
  code.Text = C("A1");
  EXPECT_EQ(S(code.GetCode()), "\xFF\x0B\x02\xFF");
  code.Text = C("09AZ-. $/+%");
  EXPECT_EQ(S(code.GetCode()), std::string("\xFF\x01\x0A\x0B\x24\x25\x26\x27\x28\x29\x2A\x2B\xFF"));
  // Lower case counts as its capital; characters Code 39 cannot hold are left
  // out rather than drawn as something else.
  code.Text = C("a*b#\xE8");
  EXPECT_EQ(S(code.GetCode()), "\xFF\x0B\x0C\xFF");
}

TEST(Code39, EveryCharacterHasThreeWideElementsOfNine) {
  const tagBarCodeTable* table = clsBarCodeEAN39().Table();
  ASSERT_EQ(table->count, 44);
  for (int i = 0; i < table->count; ++i) {
    EXPECT_EQ(__builtin_popcount(table->patterns[i]), 3) << i;
    EXPECT_EQ(table->patterns[i] >> 9, 0) << i;
  }
  EXPECT_EQ(table->bar, clBlack);
  EXPECT_EQ(table->space, clWhite);
}

TEST(Code39, EmptyTextDrawsStartAndStopEachHalfTheWidth) {
  Paper paper(302, 60);
  clsBarCodeEAN39 code;
  code.Draw(paper.canvas(), TRect(0, 0, 302, 60), /*pixelUnits=*/true, 0, 0, 8, 8);
  // narrow = 302 * 10 / 302 = 10, wide = 27: the first bar is narrow, the
  // stop character starts at 151.
  EXPECT_TRUE(paper.Dark(0, 5));
  EXPECT_TRUE(paper.Dark(9, 5));
  EXPECT_FALSE(paper.Dark(10, 5));
  EXPECT_TRUE(paper.Dark(151, 5));
  EXPECT_FALSE(paper.Dark(150, 5));
  EXPECT_EQ(paper.canvas()->Font()->Size(), 8);
}

TEST(Code39, MillimetresOnAPrinterCanvas) {
  Paper paper(400, 200);
  TCanvas* c = paper.canvas();
  c->SetDpi(600, 600);
  clsBarCodeEAN39 code;
  // 24 device pixels a mm at 600 dpi: a 10 mm box from 1 mm is 24..264.
  code.Draw(c, TRect(1, 1, 11, 8), /*pixelUnits=*/false, 0, 0, 6, 6);
  EXPECT_FALSE(paper.Dark(23, 30));
  EXPECT_TRUE(paper.Dark(24, 30));
}

// Reads a picture with zbarimg, a bar-code reader written by others.
std::string Decode(const std::string& png) {
  std::string command = "zbarimg --quiet --raw '" + png + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no zbarimg>";
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(Code39, RenderedSymbolDecodesAsItsText) {
  TempDir dir;
  for (const char* text : {"QARN-39", "KESTRO 2021/$+%", "0123456789"}) {
    Paper paper(1400, 160);
    paper.canvas()->Font()->SetSize(10);
    // TextDraw's bar-code mode, as the grids and the printing use it. The
    // element widths are whole pixels rounded to the nearest, so a box that
    // the symbol only just fills can be overrun: this one has room.
    TextDraw(paper.canvas(), C(text), TRect(0, 0, 1400, 160), TD_CODE39, 30, 20, 0, 0, /*measureOnly=*/false,
             0, clGray, clNone, 0, 0, 0);
    TPngImage png;
    png.Assign(paper.bitmap);
    std::string path = dir.Path("code.png");
    if (getenv("QARN_KEEP_PICTURES")) png.SaveToFile(AnsiString("/tmp/code39.png"));
    png.SaveToFile(AnsiString(path));
    EXPECT_EQ(Decode(path), std::string(text) + "\n");
  }
}

TEST(Code39, MeasuringDrawsTheSameSymbol) {
  Paper drawn(400, 80), measured(400, 80);
  const int a = TextDraw(drawn.canvas(), C("AB12"), TRect(0, 0, 400, 80), TD_CODE39, 5, 5, 0, 0,
                         /*measureOnly=*/false, 0, clGray, clNone, 0, 0, 0);
  const int b = TextDraw(measured.canvas(), C("AB12"), TRect(0, 0, 400, 80), TD_CODE39, 5, 5, 0, 0,
                         /*measureOnly=*/true, 0, clGray, clNone, 0, 0, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(drawn.Pixels(), measured.Pixels());
}

}  // namespace
