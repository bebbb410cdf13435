// A white bitmap to draw on at 96 pixels per inch, and pixel helpers, for the
// drawing tests.
#pragma once

#include <string>

#include "platform/vcl/graphics.h"

namespace qarnapp::test {

class Paper {
 public:
  Paper(int width, int height) {
    bitmap.SetSize(width, height);
    canvas()->Font()->SetName("Tahoma");
    canvas()->Font()->SetSize(10);
  }
  vcl::TCanvas* canvas() { return bitmap.Canvas(); }
  vcl::TColor At(int x, int y) { return canvas()->Pixel(x, y); }
  bool Dark(int x, int y) {
    vcl::TColor c = At(x, y);
    return vcl::GetRValue(c) + vcl::GetGValue(c) + vcl::GetBValue(c) < 3 * 128;
  }
  // Dark pixels inside the rectangle.
  int DarkIn(const vcl::TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += Dark(x, y);
    return n;
  }
  // Every pixel, for comparing two drawings.
  std::string Pixels() {
    std::string out;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) out += std::to_string(At(x, y)) + ",";
    return out;
  }
  vcl::TBitmap bitmap;
};

}  // namespace qarnapp::test
