// The screen capture, pointer state and see-through calls on the headless
// backend, where the screen is black with the shown forms on it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/pointer_state.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/see_through.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

TColor PixelOf(TBitmap& bmp, int x, int y) {
  cairo_surface_t* s = bmp.Surface();
  cairo_surface_flush(s);
  uint32_t p = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s))[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

TEST(HeadlessScreen, CaptureShowsShownFormsOverBlackWithTheActiveOneOnTop) {
  ASSERT_EQ(test::kHeadless, 0);
  ASSERT_STREQ(Backend().Name(), "headless");
  TForm back(nullptr), front(nullptr), hidden(nullptr);
  back.SetBounds(100, 100, 200, 100);
  back.SetColor(clRed);
  front.SetBounds(250, 150, 100, 100);
  front.SetColor(clBlue);
  hidden.SetBounds(0, 0, 400, 400);
  hidden.SetColor(clLime);
  front.Show();
  back.Show();  // shown last: the active form, so on top

  TBitmap bmp;
  bmp.SetSize(3, 3);  // replaced, whatever it held
  CaptureScreen(TRect(90, 90, 360, 260), bmp);
  ASSERT_EQ(bmp.Width(), 270);
  ASSERT_EQ(bmp.Height(), 170);
  struct Case {
    int x, y;
    TColor colour;
  };
  const Case cases[] = {
      {5, 5, clBlack},      // no form there
      {10, 10, clRed},      // back's corner
      {170, 70, clRed},     // where both are, the active one
      {250, 150, clBlue},   // front alone
      {265, 165, clBlack},  // below and right of both
  };
  for (const Case& c : cases) EXPECT_EQ(PixelOf(bmp, c.x, c.y), c.colour) << c.x << "," << c.y;

  // Off the screen's left edge nothing shows, not even a form that lies
  // there.
  TForm edge(nullptr);
  edge.SetBounds(-20, 500, 60, 20);
  edge.SetColor(clYellow);
  edge.Show();
  CaptureScreen(TRect(-30, 500, 50, 510), bmp);
  EXPECT_EQ(bmp.Width(), 80);
  EXPECT_EQ(PixelOf(bmp, 15, 5), clBlack);
  EXPECT_EQ(PixelOf(bmp, 30, 5), clYellow);
  CaptureScreen(TRect(10, 10, 5, 50), bmp);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_THROW(CaptureScreen(TRect(0, 0, 40000, 10), bmp), EInvalidGraphicOperation);

  EXPECT_EQ(WindowScreenRect(back), TRect(100, 100, 300, 200));
  EXPECT_FALSE(SetSeeThrough(back, 5));
}

TEST(HeadlessScreen, SimulatedPointerReportsPressesOnce) {
  SimulatePointer(TPoint(12, 34), /*leftDown=*/false);
  EXPECT_EQ(PointerPosition(), TPoint(12, 34));
  EXPECT_FALSE(LeftButtonDownOrPressed());
  // Down and up between two looks: reported once.
  SimulatePointer(TPoint(12, 34), /*leftDown=*/true);
  SimulatePointer(TPoint(20, 34), /*leftDown=*/false);
  EXPECT_TRUE(LeftButtonDownOrPressed());
  EXPECT_FALSE(LeftButtonDownOrPressed());
  // Held: reported while down.
  SimulatePointer(TPoint(20, 34), /*leftDown=*/true);
  EXPECT_TRUE(LeftButtonDownOrPressed());
  EXPECT_TRUE(LeftButtonDownOrPressed());
  SimulatePointer(TPoint(20, 34), /*leftDown=*/false);
  EXPECT_FALSE(LeftButtonDownOrPressed());
}

}  // namespace
}  // namespace vcl
