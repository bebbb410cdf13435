// A seek as a person makes one: the kestro program plays a 10-minute lesson
// on an X server of its own under a window manager; a click on the time
// strip goes in through XTest, and the time runs from that click event to
// the pixels of the picture at the place clicked on the screen, read back
// from the server. Clicks alternate between two places far apart, so the
// picture sought is told from the one the lesson would show next. Timed
// while playing, and while paused (F8), where the place shows at once and
// the lesson stays paused. And the first picture of a 25-minute lesson, from
// the F9 key event to its pixels.
//
// Run under xvfb-run (any display: the program gets a server of its own).
// KESTRO_PROGRAM in the environment plays another build.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/long_lesson.h"
#include "bench/kestro_screen.h"

namespace {

using namespace qarnapp::test;

constexpr int kRows = 2000, kTick = 300;
// Pictures larger than the player: the colour fills it wherever it is.
constexpr int kWidth = 1280, kHeight = 900;

// Row i's colour: its number in steps of red, green and blue, which a JPEG
// of one plain colour keeps.
vcl::TColor RowColour(int i) { return qarnbench::StepColour(i); }
// The row of a pixel's colour, -1 for a colour off those steps (the dark
// stage before the lesson shows).
int RowOf(unsigned long pixel) { return qarnbench::StepOf(pixel, kRows); }

using qarnbench::Now;

class Seeks {
 public:
  Seeks() {
    qarnbase::test::TempDir tone("kestro_click_tone");
    WriteTone(tone.Path("tone.wav"), kRows * kTick, 8000);
    std::vector<FrameRow> rows = {
        {.timer = 0, .type = "wav", .bytes = FileBytes(tone.Path("tone.wav")), .packed = true, .linked = -1}};
    for (int i = 0; i < kRows; ++i)
      rows.push_back({.timer = i * kTick,
                      .type = "jpg",
                      .bytes = JpegOf(kWidth, kHeight, RowColour(i)),
                      .packed = true,
                      .linked = static_cast<int>(rows.size())});
    std::filesystem::create_directories(dir.Path("appdata/QARN/Kestro/Corso"));
    WriteLesson(dir.LibPath("appdata\\QARN\\Kestro\\Corso\\Lunga.dat"), rows);
    WriteTone(dir.Path("mic.wav"), 1000);
  }

  // Starts the program and the lesson: a click in the tree, Home, Right
  // (the folder opens), Down (the lesson) and F9.
  bool Start(std::string& why) {
    if (!desktop.Start(why)) return false;
    screen = std::make_unique<qarnbench::MainWindowPixels>(desktop);
    width = screen->Width();
    height = screen->Height();
    qarnbench::ChooseTheFirstLesson(desktop);
    desktop.Key("F9");
    if (!desktop.Screen().WaitFor([&] { return Row() >= 0; }, 20000)) {
      why = "the lesson did not show";
      return false;
    }
    return true;
  }

  // The row whose picture shows in the player, -1 for none.
  int Row() { return RowOf(screen->PlayerPixel()); }

  // Clicks the strip (above the status line at the window's foot) at a
  // share of the window's width; the ms from the click to the pixels of a
  // row far from the one shown before, -1 when none came within 5 s.
  // With watch, the pixels are read on for watchMs after, and pictures
  // counts the rows shown from the click on (the row before left out): more
  // than one, paused, is a picture that flashed by.
  long long Seek(double share, int watchMs = 0, int* pictures = nullptr) {
    const int before = Row();
    const long long clicked = Now();
    desktop.ClickMain(static_cast<int>(width * share), height - 30);
    std::vector<int> seen;
    auto note = [&](int row) {
      if (row >= 0 && row != before && (seen.empty() || seen.back() != row)) seen.push_back(row);
    };
    for (;;) {
      const int row = Row();
      note(row);
      const long long took = Now() - clicked;
      if (row >= 0 && std::abs(row - before) > kRows / 5) {
        for (const long long until = Now() + watchMs; Now() < until;) note(Row());
        if (pictures) *pictures = static_cast<int>(seen.size());
        return took;
      }
      if (took > 5000) return -1;
    }
  }

  qarnbase::test::TempDir dir{"kestro_click"};
  KestroDesktop desktop{dir, qarnbench::ProgramUnderTest()};
  std::unique_ptr<qarnbench::MainWindowPixels> screen;
  int width = 0, height = 0;
};

void Run(benchmark::State& state, bool paused) {
  Seeks seeks;
  std::string why;
  if (!seeks.Start(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (paused) {
    seeks.desktop.Key("F8");
    KestroDesktop::Pause(500);
  }
  std::vector<long long> took;
  int lost = 0, flashed = 0;
  for (auto _ : state)
    for (int i = 0; i < 20; ++i) {
      int pictures = 0;
      const long long t = seeks.Seek(i % 2 ? 0.95 : 0.45, paused ? 300 : 0, &pictures);
      if (t < 0)
        ++lost;
      else
        took.push_back(t);
      if (paused && pictures > 1) ++flashed;
      // A person's next click comes a moment later.
      KestroDesktop::Pause(150);
    }
  if (took.empty()) {
    state.SkipWithError("no seek showed its picture");
    return;
  }
  std::sort(took.begin(), took.end());
  double sum = 0;
  for (long long t : took) sum += static_cast<double>(t);
  state.counters["mean_ms"] = sum / static_cast<double>(took.size());
  state.counters["median_ms"] = static_cast<double>(took[took.size() / 2]);
  state.counters["p90_ms"] = static_cast<double>(took[took.size() * 9 / 10]);
  state.counters["max_ms"] = static_cast<double>(took.back());
  state.counters["lost"] = lost;
  // Paused, the seeks that showed another picture before the one held.
  if (paused) state.counters["flashed"] = flashed;
}

void BM_ClickToPictureWhilePlaying(benchmark::State& state) { Run(state, /*paused=*/false); }
BENCHMARK(BM_ClickToPictureWhilePlaying)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ClickToPictureWhilePaused(benchmark::State& state) { Run(state, /*paused=*/true); }
BENCHMARK(BM_ClickToPictureWhilePaused)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first picture of a long lesson as a person meets it: a lesson of 25
// or 75 minutes as a recording leaves it (appended a minute at a time), or
// of 25 minutes saved whole, chosen in the tree; the time runs from the F9
// key event to the pixels of its first picture (a plain colour) on the
// screen. Three starts of the program, each timed once.
void BM_KeyToTheFirstPictureOfALongLesson(benchmark::State& state) {
  qarnbase::test::TempDir dir("kestro_first_key");
  std::filesystem::create_directories(dir.Path("appdata/QARN/Kestro/Corso"));
  qarnbench::tagLongLesson lesson;
  lesson.shape = state.range(0) ? qarnbench::LessonShape::kAppended : qarnbench::LessonShape::kSavedWhole;
  lesson.minutes = static_cast<int>(state.range(1));
  const vcl::TColor colour = RowColour(kRows / 2);
  lesson.firstPicture = JpegOf(kWidth, kHeight, colour);
  const qarnbase::clsString path = dir.LibPath("appdata\\QARN\\Kestro\\Corso\\Lunga.dat");
  qarnbench::WriteLongLesson(path, lesson);
  WriteTone(dir.Path("mic.wav"), 1000);
  std::vector<long long> took;
  for (auto _ : state)
    for (int i = 0; i < 3; ++i) {
      KestroDesktop desktop(dir, qarnbench::ProgramUnderTest());
      std::string why;
      if (!desktop.Start(why)) {
        state.SkipWithError(why.c_str());
        return;
      }
      const qarnbench::MainWindowPixels screen(desktop);
      qarnbench::ChooseTheFirstLesson(desktop);
      const long long pressed = Now();
      desktop.Key("F9");
      long long shown = -1;
      while (shown < 0 && Now() - pressed < 20000)
        if (RowOf(screen.PlayerPixel()) == kRows / 2) shown = Now() - pressed;
      if (shown < 0) {
        state.SkipWithError("the first picture did not show");
        return;
      }
      took.push_back(shown);
    }
  std::sort(took.begin(), took.end());
  state.counters["min_ms"] = static_cast<double>(took.front());
  state.counters["median_ms"] = static_cast<double>(took[took.size() / 2]);
  state.counters["max_ms"] = static_cast<double>(took.back());
  state.counters["lesson_MB"] =
      static_cast<double>(std::filesystem::file_size(dir.Path("appdata/QARN/Kestro/Corso/Lunga.dat"))) /
      1048576.0;
}
BENCHMARK(BM_KeyToTheFirstPictureOfALongLesson)
    ->ArgNames({"appended", "minutes"})
    ->Args({1, 25})
    ->Args({0, 25})
    ->Args({1, 75})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
