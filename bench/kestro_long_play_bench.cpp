// Playing lessons of 5, 25 and 120 minutes as a person meets them: the
// kestro program on an X server of its own under a window manager, the
// lesson chosen in the tree and F9 pressed through XTest. For each length,
// in one run:
// - first_picture_ms: from the F9 key event to the pixels of the lesson's
//   first picture on the screen;
// - key_max_ms: while the lesson loads (from F9 until its second picture
//   shows), Up and Down go to the lesson tree one after the other, each as
//   soon as the one before was answered; the longest time from a key to the
//   tree's pixels changing;
// - seek_p95_ms: paused, clicks on the time strip at places far apart; the
//   95th percentile of the time from the click to the player's pixels
//   changing;
// - peak_over_idle_MB: the program's peak resident memory over the whole
//   playback (the kernel's high-water mark, reset before F9) less what the
//   program held idle before F9.
//
// Run under xvfb-run (any display: the program gets a server of its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <cstdlib>

#include "QarnBase/timer.h"
#include "bench/long_lesson.h"
#include "bench/peak_memory.h"

// The program played is the one built beside the benchmark, or the one the
// environment's KESTRO_PROGRAM names (another build, to compare with).
namespace {
const char* ProgramUnderTest() {
  const char* chosen = std::getenv("KESTRO_PROGRAM");
  return chosen && *chosen ? chosen : KESTRO_PROGRAM;
}
}  // namespace
#undef KESTRO_PROGRAM
#define KESTRO_PROGRAM ProgramUnderTest()

#include "app/tests/kestro_desktop.h"

namespace {

using namespace qarnapp::test;

long long Now() { return qarnbase::clsTimer::GetClock(); }

// A plain colour the noise of the other pictures never makes for long.
constexpr vcl::TColor kFirstColour = vcl::TColor(0x208040);

// The pixels of a rectangle of window w on the screen, as one checksum.
uint64_t AreaSum(_XDisplay* display, unsigned long w, int x, int y, int width, int height) {
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XImage* image = XGetImage(display, DefaultRootWindow(display), rootX, rootY, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return 0;
  uint64_t sum = 1469598103934665603ull;
  for (int j = 0; j < height; j += 2)
    for (int i = 0; i < width; i += 2) sum = (sum ^ XGetPixel(image, i, j)) * 1099511628211ull;
  XDestroyImage(image);
  return sum;
}

bool NearColour(unsigned long pixel, vcl::TColor colour) {
  const int r = static_cast<int>(pixel >> 16 & 0xff), g = static_cast<int>(pixel >> 8 & 0xff),
            b = static_cast<int>(pixel & 0xff);
  return std::abs(r - static_cast<int>(colour & 0xff)) < 24 &&
         std::abs(g - static_cast<int>(colour >> 8 & 0xff)) < 24 &&
         std::abs(b - static_cast<int>(colour >> 16 & 0xff)) < 24;
}

void BM_PlayALongLesson(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  qarnbase::test::TempDir dir("kestro_long_play");
  std::filesystem::create_directories(dir.Path("appdata/QARN/Kestro/Corso"));
  qarnbench::tagLongLesson lesson;
  lesson.shape = qarnbench::LessonShape::kAppended;
  lesson.minutes = minutes;
  lesson.firstPicture = JpegOf(1280, 900, kFirstColour);
  qarnbench::WriteLongLesson(dir.LibPath("appdata\\QARN\\Kestro\\Corso\\Lunga.dat"), lesson);
  // A second lesson beside it: Up and Down move between the two.
  WriteLesson(dir.LibPath("appdata\\QARN\\Kestro\\Corso\\Mini.dat"),
              {{.timer = 0, .type = "jpg", .bytes = JpegOf(80, 60, vcl::clRed), .packed = true, .linked = 0}});
  WriteTone(dir.Path("mic.wav"), 1000);
  for (auto _ : state) {
    KestroDesktop desktop(dir);
    std::string why;
    if (!desktop.Start(why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    _XDisplay* display = XOpenDisplay(desktop.Screen().Name().c_str());
    XWindowAttributes a;
    XGetWindowAttributes(display, desktop.Main(), &a);
    auto playerPixel = [&] {
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(display, desktop.Main(), DefaultRootWindow(display), a.width - 100, a.height / 2,
                            &x, &y, &child);
      XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
      if (!image) return 0ul;
      const unsigned long pixel = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      return pixel;
    };
    // The tree, and the player beside it.
    auto tree = [&] { return AreaSum(display, desktop.Main(), 4, 90, 150, 200); };
    auto player = [&] { return AreaSum(display, desktop.Main(), a.width - 400, 150, 300, 300); };
    desktop.ClickMain(60, 200);
    for (const char* key : {"Home", "Right", "Down"}) {
      KestroDesktop::Pause(300);
      desktop.Key(key);
    }
    KestroDesktop::Pause(800);
    const std::string pid = std::to_string(desktop.Pid());
    const double idleMB = static_cast<double>(qarnbench::StatusKb(pid, "VmRSS")) / 1024.0;
    qarnbench::ClearPeak(pid);
    const long long pressed = Now();
    desktop.Key("F9");
    long long first = -1, second = -1, keyMax = 0;
    int keys = 0;
    bool up = true;
    // Keys go to the tree until the lesson plays on past its first picture.
    while (second < 0 && Now() - pressed < 30000) {
      const bool firstShows = NearColour(playerPixel(), kFirstColour);
      if (first < 0 && firstShows) first = Now() - pressed;
      if (first >= 0 && !firstShows) {
        second = Now() - pressed;
        break;
      }
      const uint64_t before = tree();
      const long long sent = Now();
      desktop.Key(up ? "Up" : "Down");
      up = !up;
      ++keys;
      while (tree() == before && Now() - sent < 5000) {
        if (first < 0 && NearColour(playerPixel(), kFirstColour)) first = Now() - pressed;
      }
      keyMax = std::max(keyMax, Now() - sent);
    }
    // Back on the lesson played, as it was.
    if (!up) desktop.Key("Down");
    if (first < 0 || second < 0) {
      XCloseDisplay(display);
      const std::string what = "the lesson did not play: first picture " + std::to_string(first) +
                               " ms, second " + std::to_string(second) + " ms, " + std::to_string(keys) +
                               " keys, the longest " + std::to_string(keyMax) + " ms, the player shows " +
                               std::to_string(playerPixel());
      state.SkipWithError(what.c_str());
      return;
    }
    desktop.Key("F8");
    KestroDesktop::Pause(500);
    std::vector<long long> seeks;
    for (int i = 0; i < 20; ++i) {
      const uint64_t before = player();
      const long long clicked = Now();
      desktop.ClickMain(static_cast<int>(a.width * (i % 2 ? 0.9 : 0.4)) + i, a.height - 30);
      while (player() == before && Now() - clicked < 5000) {
      }
      seeks.push_back(Now() - clicked);
      KestroDesktop::Pause(150);
    }
    std::sort(seeks.begin(), seeks.end());
    state.counters["first_picture_ms"] = static_cast<double>(first);
    state.counters["playing_ms"] = static_cast<double>(second);
    state.counters["key_max_ms"] = static_cast<double>(keyMax);
    state.counters["keys"] = keys;
    state.counters["seek_p95_ms"] = static_cast<double>(seeks[seeks.size() * 95 / 100]);
    state.counters["seek_max_ms"] = static_cast<double>(seeks.back());
    state.counters["idle_MB"] = idleMB;
    state.counters["peak_over_idle_MB"] =
        static_cast<double>(qarnbench::StatusKb(pid, "VmHWM")) / 1024.0 - idleMB;
    XCloseDisplay(display);
  }
  state.counters["lesson_MB"] =
      static_cast<double>(std::filesystem::file_size(dir.Path("appdata/QARN/Kestro/Corso/Lunga.dat"))) /
      1048576.0;
}
BENCHMARK(BM_PlayALongLesson)
    ->ArgName("minutes")
    ->Arg(5)
    ->Arg(25)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
