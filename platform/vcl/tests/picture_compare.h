// Comparing a drawing with its reference picture in the tests of everything
// that draws: two renderings match when only antialiasing tells them apart.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "platform/vcl/graphics.h"

namespace vcl::test {

// The share (0 to 1) of pixels whose colour differs by more than
// antialiasing can explain; 1 for pictures of different sizes.
inline double DifferentShare(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 1;
  int differ = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      TColor p = a.Canvas()->Pixel(x, y), q = b.Canvas()->Pixel(x, y);
      int d = std::max({std::abs(GetRValue(p) - GetRValue(q)), std::abs(GetGValue(p) - GetGValue(q)),
                        std::abs(GetBValue(p) - GetBValue(q))});
      differ += d > 64;
    }
  return double(differ) / (a.Width() * a.Height());
}

}  // namespace vcl::test
