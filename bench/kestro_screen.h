// The kestro program on a desktop of its own, read as a person sees it: for
// the benchmarks that drive it through XTest and time what shows on the
// screen. The program is the one built beside the benchmark, or the build
// the environment's KESTRO_PROGRAM names, so that one benchmark runs two
// builds side by side. It speaks Xlib: include it last.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QarnBase/timer.h"
#include "app/tests/kestro_desktop.h"

namespace qarnbench {

using qarnapp::test::KestroDesktop;

inline long long Now() { return qarnbase::clsTimer::GetClock(); }

// The program under test: KESTRO_PROGRAM of the environment, else the one
// built beside the benchmark.
inline std::string ProgramUnderTest() {
  const char* chosen = std::getenv("KESTRO_PROGRAM");
  return chosen && *chosen ? std::string(chosen) : std::string(KESTRO_PROGRAM);
}

// Plain colours a JPEG of one colour keeps, told apart on the screen: number
// i (below 32768) in steps of 8 of red, green and blue.
inline vcl::TColor StepColour(int i) {
  return vcl::RGB(4 + 8 * (i % 32), 4 + 8 * (i / 32 % 32), 4 + 8 * (i / 1024));
}
// The number of a screen pixel's step colour (0xRRGGBB), -1 for a colour
// off the steps or at count or above.
inline int StepOf(unsigned long pixel, int count) {
  bool off = false;
  auto step = [&off](unsigned long v) {
    const int s = static_cast<int>(std::lround((static_cast<double>(v) - 4) / 8));
    off = off || std::abs(static_cast<int>(v) - (4 + 8 * s)) > 2;
    return s;
  };
  const int r = step((pixel >> 16) & 0xff), g = step((pixel >> 8) & 0xff), b = step(pixel & 0xff);
  const int i = r + 32 * g + 1024 * b;
  return off || r < 0 || r > 31 || g < 0 || g > 31 || b < 0 || i >= count ? -1 : i;
}

// The main window of the program as the screen shows it, read over the
// desktop's own connection.
class MainWindowPixels {
 public:
  explicit MainWindowPixels(KestroDesktop& desktop) : display_(desktop.Input()), window_(desktop.Main()) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window_, &a);
    width_ = a.width;
    height_ = a.height;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The pixels (0xRRGGBB) of a rectangle of the window's client area, row
  // by row; empty when the screen cannot be read there.
  std::vector<unsigned long> Pixels(int x, int y, int width, int height) const {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), rootX, rootY, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, j) & 0xffffff);
    XDestroyImage(image);
    return pixels;
  }
  // One pixel, 0 when unreadable.
  unsigned long Pixel(int x, int y) const {
    const std::vector<unsigned long> p = Pixels(x, y, 1, 1);
    return p.empty() ? 0 : p[0];
  }
  // A checksum of a rectangle's pixels: it changes when what shows there
  // does.
  uint64_t Sum(int x, int y, int width, int height) const {
    uint64_t sum = 1469598103934665603ull;
    for (unsigned long p : Pixels(x, y, width, height)) sum = (sum ^ p) * 1099511628211ull;
    return sum;
  }
  // A point of the player whatever the window's size: pictures larger than
  // the player fill it there.
  unsigned long PlayerPixel() const { return Pixel(width_ - 100, height_ / 2); }

 private:
  _XDisplay* display_;
  unsigned long window_;
  int width_ = 0, height_ = 0;
};

// Whether a screen pixel (0xRRGGBB) is within a JPEG's error of a colour.
inline bool PixelNear(unsigned long pixel, vcl::TColor colour) {
  return qarnapp::test::Near(vcl::RGB(static_cast<int>(pixel >> 16 & 0xff),
                                      static_cast<int>(pixel >> 8 & 0xff), static_cast<int>(pixel & 0xff)),
                             colour);
}

// Chooses the first lesson of the tree as a person does: a click in the
// tree, Home, Right (its folder opens) and Down, each a moment after the
// one before.
inline void ChooseTheFirstLesson(KestroDesktop& desktop) {
  desktop.ClickMain(60, 200);
  for (const char* key : {"Home", "Right", "Down"}) {
    KestroDesktop::Pause(300);
    desktop.Key(key);
  }
  KestroDesktop::Pause(500);
}

}  // namespace qarnbench
