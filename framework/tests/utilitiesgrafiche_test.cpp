/*
 * Checks the drawing, unit conversion, image loading and screen capture helpers by what they leave
 * behind. The drawing cases paint on a small Paper, which hands out its canvas and afterwards
 * answers for single pixels or counts dark ones in a rectangle, so expectations are exact
 * coordinates. Pen and brush are often given a telling value first and compared after the call.
 * Image cases pass encoded bytes through memory streams, while the capture cases show a form and
 * examine the bitmap, stream or file that comes out. No test relies on another's result.
 */
#include "framework/utilitiesgrafiche.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "framework/tests/canvas_support.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/fixture.h"

namespace {

using namespace vcl;
using qarnapp::test::Paper;
using qarnbase::test::C;
using qarnbase::test::ScopedEnv;
using qarnbase::test::TempDir;

TEST(Units, ConversionsAt96PixelsPerInch) {
  Paper paper(10, 10);
  TCanvas* c = paper.canvas();
  ASSERT_EQ(c->Font()->PixelsPerInch(), 96);
  // Values are tenths of a millimetre, 254 to the inch. A step other than 0 first rounds the value
  // to a multiple of itself: 105 by 10 becomes 110, or 41.6 pixels, hence 42, while 104 becomes
  // 100 and gives 38. Halves round upwards, not away from zero, so -105 becomes -100 and gives
  // -38.
  struct Case {
    int value, step, pixels;
  } toPixels[] = {{254, 0, 96}, {0, 0, 0}, {-254, 0, -96},  {105, 10, 42}, {104, 10, 38},
                  {100, 0, 38}, {3, 2, 2}, {-105, 10, -38}, {127, 0, 48}};
  for (const Case& k : toPixels)
    EXPECT_EQ(DmmToPixels(c, k.value, k.step), k.pixels) << k.value << "/" << k.step;
  EXPECT_EQ(PixelsToDmm(c, 96, 0), 254);
  EXPECT_EQ(PixelsToDmm(c, 95, 10), 250);  // 251 dmm rounds to 250
  EXPECT_EQ(PixelsToDmm(c, 0, 0), 0);
  EXPECT_EQ(MmToPixels(c, 10), DmmToPixels(c, 100, 0));
  // Without a canvas there is no resolution to convert with; the answer is 0, not an exception.
  EXPECT_EQ(DmmToPixels(nullptr, 254, 0), 0);
  EXPECT_EQ(PixelsToDmm(nullptr, 96, 0), 0);
  EXPECT_EQ(MmToPixels(nullptr, 10), 0);
  // The resolution comes from the canvas's font at the time of the call, so the inch that gave 96
  // pixels now gives 600.
  c->Font()->SetPixelsPerInch(600);
  EXPECT_EQ(DmmToPixels(c, 254, 0), 600);
}

// Two rectangles count as inside when a corner of one lies in the other, as (9,9) does in the
// third case. Sharing only an edge is not enough, and neither is overlapping as a cross.
TEST(Rectangles, InsideRectRules) {
  struct Case {
    TRect a, b;
    bool inside;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, true},  {{0, 0, 10, 10}, {10, 0, 20, 10}, false},
      {{0, 0, 10, 10}, {9, 9, 20, 20}, true},  {{5, 5, 10, 10}, {0, 0, 6, 6}, true},
      {{0, 5, 20, 10}, {5, 0, 10, 20}, false},  // crossing without a corner inside
      {{0, 0, 10, 10}, {0, 10, 5, 20}, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(InsideRect(k.a, k.b), k.inside);
    // The answer must not depend on which rectangle is passed first.
    EXPECT_EQ(InsideRect(k.b, k.a), k.inside);
  }
  TRect r(0, 0, 10, 10);
  // For a single point the edges differ: x = 10, the right edge, is outside, while y = 10, the
  // bottom edge, still counts as inside.
  EXPECT_FALSE(InsideRect(r, 10, 10));
  EXPECT_TRUE(InsideRect(r, 0, 10));
  EXPECT_FALSE(InsideRect(r, -1, 5));
  EXPECT_FALSE(InsideRect(r, 5, 11));
  MoveRect(r, 3, -2);
  EXPECT_EQ(r, TRect(3, -2, 13, 8));
}

TEST(Frames, NothingWithoutAnElementBit) {
  Paper paper(40, 40);
  // Taken before any drawing, so that one changed pixel anywhere fails the comparisons below.
  const std::string blank = paper.Pixels();
  DrawSmartFrame(paper.canvas(), 0, 5, 5, 30, 30, 0, 0, 0, clGray, clRed, 0);
  DrawSmartFrame(paper.canvas(), 1, 5, 5, 30, 30, 0, 0, 0, clGray, clRed, 1);
  ClearCanvas(paper.canvas(), 40, 40);
  EXPECT_EQ(paper.Pixels(), blank);
  // The inner-line bits without an offset draw nothing either.
  DrawSmartFrame(paper.canvas(), 0x2A8, 5, 5, 30, 30, 0, 0, 0, clGray, clNone, 0);
  EXPECT_EQ(paper.Pixels(), blank);
}

TEST(Frames, OutlineFillStripsAndBevel) {
  Paper paper(60, 60);
  TCanvas* c = paper.canvas();
  // Yellow serves twice: the interior would show it if the frame filled with the canvas's current
  // brush, and the last check of this frame proves the brush colour survives the call.
  c->Brush()->SetColor(clYellow);
  DrawSmartFrame(c, SF_OUTLINE, 10, 10, 40, 40, 0, 0, 0, clGray, clWhite, 0);
  EXPECT_TRUE(paper.Dark(20, 10));       // top
  EXPECT_TRUE(paper.Dark(40, 20));       // right
  EXPECT_TRUE(paper.Dark(20, 40));       // bottom
  EXPECT_TRUE(paper.Dark(10, 20));       // left
  EXPECT_EQ(paper.At(20, 20), clWhite);  // white fill is none
  EXPECT_EQ(c->Brush()->Color(), clYellow);

  Paper strips(60, 60);
  // With a shadow size of 4 each strip starts 4 pixels late and ends 4 pixels late, covering 14 to
  // 43 for a frame from 10 to 40. Coordinate 41 lies just outside the frame, so only a strip can
  // colour it.
  DrawSmartFrame(strips.canvas(), SF_SHADOW_RIGHT | SF_SHADOW_BOTTOM, 10, 10, 40, 40, 0, 0, 4, clRed, clNone,
                 0);
  // The right strip spans top + 4 to bottom + 4, the bottom one left + 4 to right + 4.
  EXPECT_EQ(strips.At(41, 13), clWhite);
  EXPECT_EQ(strips.At(41, 14), clRed);
  EXPECT_EQ(strips.At(41, 43), clRed);
  EXPECT_EQ(strips.At(41, 44), clWhite);
  EXPECT_EQ(strips.At(13, 41), clWhite);
  EXPECT_EQ(strips.At(14, 41), clRed);
  EXPECT_EQ(strips.At(43, 41), clRed);

  Paper filled(60, 60);
  DrawSmartFrame(filled.canvas(), SF_BEVEL, 10, 10, 40, 40, 0, 0, 0, clGray, clBlue, 1);
  EXPECT_EQ(filled.At(40, 40), clBlue);   // the fill reaches right + 1, bottom + 1
  EXPECT_EQ(filled.At(20, 39), clGray);   // dark bottom
  EXPECT_EQ(filled.At(20, 11), clWhite);  // light top
  // The middle line stands halfway between left and right: (10 + 40) / 2 = 25.
  EXPECT_NE(filled.At(25, 20), clBlue);   // the middle line
}

TEST(Frames, InnerLinesAndPenStyle) {
  Paper paper(60, 60);
  TCanvas* c = paper.canvas();
  // A width other than 1 shows that the call leaves a solid one-pixel pen behind instead of giving
  // back the width it found.
  c->Pen()->SetWidth(3);
  // The offsets 4 and 6 move the second top line inwards: it runs from x = 14 to 46 at y = 10 + 6
  // = 16. The rows between the two lines must stay empty.
  DrawSmartFrame(c, SF_TOP | SF_TOP2, 10, 10, 50, 50, 4, 6, 0, clGray, clNone, 1 << 20);  // dashed
  EXPECT_EQ(c->Pen()->Width(), 1);
  EXPECT_EQ(c->Pen()->Style(), psSolid);
  EXPECT_GT(paper.DarkIn(TRect(10, 10, 50, 11)), 0);
  EXPECT_GT(paper.DarkIn(TRect(14, 16, 46, 17)), 0);
  EXPECT_EQ(paper.DarkIn(TRect(0, 12, 60, 16)), 0);
  // A solid line would darken all 40 pixels of this one-row rectangle.
  EXPECT_LT(paper.DarkIn(TRect(10, 10, 50, 11)), 40);  // dashes leave gaps
}

TEST(Frames, DrawFrameKeepsThePen) {
  Paper paper(30, 30);
  TCanvas* c = paper.canvas();
  c->Pen()->SetColor(clGreen);
  DrawFrame(c, TRect(5, 5, 20, 20), clRed, 2);
  EXPECT_EQ(c->Pen()->Color(), clGreen);
  EXPECT_EQ(c->Pen()->Width(), 1);
  // The frame's lines lie on the rectangle's own coordinates, 5 at the top and 20 at the right,
  // and the interior is not filled.
  EXPECT_EQ(paper.At(12, 5), clRed);
  EXPECT_EQ(paper.At(20, 12), clRed);
  EXPECT_EQ(paper.At(12, 12), clWhite);
}

TEST(Grid, LabelsWidthsAndNotXor) {
  Paper paper(240, 80);
  TCanvas* c = paper.canvas();
  c->Pen()->SetColor(clGreen);
  // Twelve columns over 240 pixels and four rows over 80 put a line every 20 pixels in both
  // directions.
  DrawGrid(c, 240, 80, 12, 4, clBlack);
  // Counts dark pixels on row y from "from" up to but not including "to". Away from the row lines
  // that count is the thickness of the column line in the range.
  auto darkColumns = [&](int from, int to, int y) {
    int n = 0;
    for (int x = from; x < to; ++x) n += paper.Dark(x, y);
    return n;
  };
  // Row 70 lies between row lines: only the column lines cross it.
  EXPECT_EQ(darkColumns(95, 105, 70), 2);              // line 5 at x = 100
  EXPECT_EQ(darkColumns(195, 205, 70), 3);             // line 10 at x = 200
  EXPECT_EQ(darkColumns(75, 85, 70), 1);               // line 4
  EXPECT_GT(paper.DarkIn(TRect(101, 3, 119, 15)), 0);  // label "5"
  EXPECT_EQ(paper.DarkIn(TRect(121, 3, 139, 15)), 0);  // no label at 6
  EXPECT_GT(paper.DarkIn(TRect(2, 42, 18, 55)), 0);    // row label "2"
  EXPECT_EQ(paper.DarkIn(TRect(2, 22, 18, 35)), 0);    // no row label at 1
  EXPECT_EQ(c->Pen()->Width(), 1);
  EXPECT_EQ(c->Pen()->Mode(), pmCopy);
  EXPECT_EQ(c->Pen()->Color(), clGreen);
  // The lines are drawn in a not-xor mode, where black inverts what it covers: white turns dark
  // the first time and white again the second.
  DrawGrid(c, 240, 80, 12, 4, clBlack);  // the lines go again; the labels stay
  EXPECT_EQ(darkColumns(195, 205, 70), 0);
  // A zero width and a missing canvas must both return quietly; there is nothing to compare
  // afterwards.
  DrawGrid(c, 0, 80, 12, 4, clBlack);
  DrawGrid(/*canvas=*/nullptr, 10, 10, 1, 1, clBlack);
}

TEST(Frames, CircleInItsBox) {
  Paper paper(40, 40);
  paper.canvas()->Brush()->SetColor(clRed);
  DrawCircle(paper.canvas(), 20, 20, 10);
  EXPECT_EQ(paper.At(20, 20), clRed);
  EXPECT_TRUE(paper.Dark(10, 20));
  // The point (12,12) is inside the bounding box, yet 8 across and 8 down from the centre is about
  // 11.3, more than the radius of 10.
  EXPECT_EQ(paper.At(12, 12), clWhite);  // outside the round
  EXPECT_THROW(DrawCircle(nullptr, 1, 1, 1), Exception);
}

TEST(Grid, DarkColumnCountsWidths) {
  // Lines 0 and 10 three pixels, line 5 two: counted on a plain row.
  Paper paper(240, 80);
  DrawGrid(paper.canvas(), 240, 80, 12, 4, clBlack);
  int widths[13] = {};
  for (int n : {0, 5, 10}) {
    int x = MulDiv(n, 240, 12);
    // Five columns around the line are enough for the thickest one, and the neighbouring lines, 20
    // pixels away, cannot be counted by mistake.
    for (int dx = -2; dx <= 2; ++dx) widths[n] += paper.Dark(x + dx, 70) && x + dx >= 0;
  }
  EXPECT_EQ(widths[0], 2);  // the half of a 3-wide line left of 0 lies outside
  EXPECT_EQ(widths[5], 2);
  EXPECT_EQ(widths[10], 3);
}

TEST(Pictures, PaintPictureAlignsToTheOrigin) {
  TBitmap tile;
  tile.SetSize(16, 16);
  tile.Canvas()->Brush()->SetColor(clRed);
  tile.Canvas()->FillRect(TRect(0, 0, 16, 16));
  TPicture picture;
  picture.SetGraphic(&tile);
  Paper once(100, 40);
  // The clip starts at 35, between two multiples of the 16-pixel picture. Painting starts at the
  // multiple before it, 32, so the single picture ends at 47 and its first three columns are
  // clipped.
  once.canvas()->IntersectClipRect(TRect(35, 0, 100, 40));
  PaintPicture(&picture, once.canvas(), /*tile=*/false);
  once.canvas()->ResetClip();
  EXPECT_EQ(once.At(35, 0), clRed);
  EXPECT_EQ(once.At(47, 15), clRed);
  EXPECT_EQ(once.At(48, 0), clWhite);
  EXPECT_EQ(once.At(33, 0), clWhite);  // clipped
  Paper wall(100, 40);
  wall.canvas()->IntersectClipRect(TRect(35, 0, 100, 40));
  PaintPicture(&picture, wall.canvas(), /*tile=*/true);
  wall.canvas()->ResetClip();
  EXPECT_EQ(wall.At(99, 39), clRed);
  EXPECT_EQ(wall.At(34, 0), clWhite);
  TPicture empty;
  // A picture without a graphic and no picture at all are both accepted and must not throw.
  PaintPicture(&empty, wall.canvas(), /*tile=*/true);
  PaintPicture(/*picture=*/nullptr, wall.canvas(), /*tile=*/true);
}

TEST(Pictures, PixelStretchBitmapPaintsWholeBytesOnly) {
  TBitmap bits;
  bits.SetSize(10, 2);
  bits.SetPixelFormat(pf1bit);
  bits.Canvas()->Brush()->SetColor(clBlack);
  bits.Canvas()->FillRect(TRect(0, 0, 10, 2));
  // Ten bits stretched over 100 pixels make blocks of 10 by 10, so this bit covers x 10 to 19 and
  // y 0 to 9.
  bits.Canvas()->SetPixel(1, 0, clWhite);
  Paper paper(100, 20);
  PixelStretchBitmap(paper.canvas(), &bits, 0, 0, 100, 20);
  EXPECT_TRUE(paper.Dark(5, 5));
  EXPECT_FALSE(paper.Dark(15, 5));  // the white bit
  EXPECT_TRUE(paper.Dark(15, 15));
  EXPECT_TRUE(paper.Dark(79, 15));
  EXPECT_FALSE(paper.Dark(80, 15));  // columns 8 and 9 are not drawn
  EXPECT_THROW(PixelStretchBitmap(paper.canvas(), nullptr, 0, 0, 1, 1), Exception);
}

// Encodes a graphic in its own file format. The length is passed explicitly because image data
// contains zero bytes, which would end a plain C string early.
std::string BytesOf(TGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

TEST(Pictures, LoadImageByContent) {
  TBitmap bmp;
  bmp.SetSize(3, 2);
  bmp.Canvas()->SetPixel(1, 1, clRed);
  std::string bytes = BytesOf(bmp);
  // The caller owns the graphic that LoadImage returns, so each result here goes straight into a
  // unique_ptr.
  std::unique_ptr<TGraphic> g(LoadImage(C(bytes)));
  ASSERT_TRUE(dynamic_cast<TBitmap*>(g.get()));
  EXPECT_EQ(static_cast<TBitmap*>(g.get())->Canvas()->Pixel(1, 1), clRed);
  bytes[0] = 'b', bytes[1] = 'm';
  // The two signature letters count in lower case too, and a body that is no bitmap still yields a
  // TBitmap.
  EXPECT_TRUE(dynamic_cast<TBitmap*>(std::unique_ptr<TGraphic>(LoadImage(C("bm junk"))).get()));
  TJPEGImage jpeg;
  jpeg.Assign(bmp);
  std::unique_ptr<TGraphic> j(LoadImage(C(BytesOf(jpeg))));
  ASSERT_TRUE(dynamic_cast<TJPEGImage*>(j.get()));
  // JPEG is lossy, so the size is compared and not the red pixel.
  EXPECT_EQ(j->Width(), 3);
  // A damaged JPEG still comes back as a picture; unknown kinds do not.
  EXPECT_NE(std::unique_ptr<TGraphic>(LoadImage(C("\xFF\xD8\xFF"))).get(), nullptr);
  for (const char* other : {"GIF89a", "gif", "PNG", "", "B"})
    EXPECT_EQ(std::unique_ptr<TGraphic>(LoadImage(C(other))).get(), nullptr) << other;
  EXPECT_THROW(DrawMetaFile(nullptr, C("x.wmf"), TRect()), EInvalidGraphic);
}

TEST(Capture, ControlToBmpWritesBmpOrTheGivenGraphic) {
  ASSERT_EQ(vcl::test::kHeadless, 0);
  TForm form(nullptr);
  form.SetBounds(20, 30, 40, 24);
  form.SetColor(clRed);
  form.Show();
  TMemoryStream stream;
  // The cast selects the stream overload, since a bare nullptr could also mean a file name. With
  // no destination at all the call must simply return.
  ControlToBmp(&form, static_cast<TStream*>(nullptr), /*graphic=*/nullptr, /*previous=*/nullptr);
  TBitmap previous;
  ControlToBmp(&form, &stream, /*graphic=*/nullptr, &previous);
  ASSERT_GT(stream.Size(), 2);
  EXPECT_EQ(stream.Memory()[0], 'B');
  // The captured bitmap has the size of the window's rectangle on the screen, and its centre shows
  // the form's red.
  EXPECT_EQ(previous.Width(), WindowScreenRect(form).Width());
  EXPECT_EQ(previous.Canvas()->Pixel(previous.Width() / 2, previous.Height() / 2), clRed);
  TMemoryStream jpegStream;
  TJPEGImage jpeg;
  ControlToBmp(&form, &jpegStream, &jpeg, /*previous=*/nullptr);
  // The graphic passed in decides the format: FF D8 is how a JPEG begins, where the call without
  // one wrote a bitmap.
  EXPECT_EQ(jpegStream.Memory()[0], 0xFF);
  EXPECT_EQ(jpegStream.Memory()[1], 0xD8);

  TempDir dir;
  ControlToBmp(&form, dir.LibPath("shot.bmp"), /*graphic=*/nullptr, /*previous=*/nullptr);
  EXPECT_EQ(dir.Read("shot.bmp").substr(0, 2), "BM");
}

TEST(Capture, SnapShotOpensTheFileWithTheDesktopViewer) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("tmp"));
  std::string opener = dir.Path("xdg-open");
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << dir.Path("opened") << "'\n";
  chmod(opener.c_str(), 0700);
  // PATH holds nothing but the private folder, so only the script above can be found. It still
  // runs, because it names its shell by full path and printf is built into that shell.
  ScopedEnv path("PATH", dir.String()), tmp("TMPDIR", dir.Path("tmp"));
  TForm form(nullptr);
  form.SetBounds(0, 0, 10, 10);
  form.Show();
  SnapShot(&form);
  // The file appears before the opener has written into it.
  std::string opened;
  // The opener runs as a separate process, so the test polls, for 2000 times 10 ms or about 20
  // seconds at most.
  for (int i = 0; i < 2000 && (opened = dir.Read("opened")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(opened.find("/Snap."), std::string::npos) << opened;
  EXPECT_TRUE(opened.ends_with(".bmp")) << opened;
  // The picture must still exist once the viewer has been started, as a viewer reads it in its own
  // time.
  std::ifstream in(opened, std::ios::binary);
  std::string head(2, ' ');
  in.read(head.data(), 2);
  EXPECT_EQ(head, "BM");
}

TEST(Controls, SetTabStopsNeedsAControl) {
  EXPECT_EQ(SetTabStops(nullptr, 16), 0);
  TWinControl edit(nullptr);
  EXPECT_EQ(SetTabStops(&edit, 16), 0);  // a control that keeps no tab stops
}

}  // namespace
