// Playing lessons of 5, 25 and 120 minutes as a person meets them: the
// kestro program on an X server of its own under a window manager, the
// lesson chosen in the tree and F9 pressed through XTest. The lessons are
// as a recording leaves them (appended a minute at a time), their first
// picture a plain colour larger than the player, the others noise; they are
// made once and kept in the build folder (bench/long_play_lessons), which a
// later run takes as they are. For each length, in one run:
// - first_picture_ms: from the F9 key event to the pixels of the lesson's
//   first picture on the screen;
// - key_max_ms: while the lesson loads (from F9 until its second picture
//   shows, and at least 5 s), a key goes to the lesson tree every 20 ms
//   (Up and Down in turn, the next once the one before was answered); the
//   longest time from a key event to the tree's pixels changing
//   (key_max_after_first_ms: of the keys sent once the first picture
//   showed). keys is how many were sent, playing_ms when the second picture
//   showed;
// - seek_p50_ms, seek_p95_ms: paused (F8), 30 clicks on the time strip at
//   places far apart; from the click event to the player's pixels
//   changing (seeks_lost: clicks not answered in 5 s);
// - peak_over_idle_MB: the program's peak resident memory over the whole
//   playback (the kernel's high-water mark, reset before F9) less what it
//   held idle with the lesson chosen.
// The same figures end the run as one table.
//
// The program played is the one built beside the benchmark, or the build
// the environment's KESTRO_PROGRAM names, so two builds run side by side:
//   KESTRO_PROGRAM=/other/build/app/kestro xvfb-run -a build/bench/kestro_long_play_bench
// Run under xvfb-run (any display: the program gets a server of its own).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/long_lesson.h"
#include "bench/peak_memory.h"
#include "bench/kestro_screen.h"

namespace {

using namespace qarnapp::test;
using qarnbench::MainWindowPixels;
using qarnbench::Now;

// The first picture's colour, larger than the player: it fills it.
const vcl::TColor kFirstColour = qarnbench::StepColour(1000);
constexpr int kFirstWidth = 1280, kFirstHeight = 900;
// The other pictures' size (the long lessons' noise).
constexpr int kPictureWidth = 320, kPictureHeight = 240;
// Keys go on at least this long after F9, and one every kKeyEveryMs.
constexpr long long kLoadWatchMs = 5000, kKeyEveryMs = 20;
constexpr int kSeeks = 30;
// Only against a stall: an answer that never comes ends the run.
constexpr long long kStallMs = 120000;

// The lesson of a length, made once under the build folder and kept
// read-only (the player only reads it); written aside and renamed, so a run
// cut short leaves no half lesson to be taken.
std::string CachedLesson(int minutes) {
  const std::filesystem::path dir = QARN_BENCH_LESSONS;
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / ("long_play_" + std::to_string(minutes) + "min.dat");
  if (std::filesystem::exists(path)) return path.string();
  const std::filesystem::path making = path.string() + ".making";
  qarnbench::tagLongLesson lesson;
  lesson.shape = qarnbench::LessonShape::kAppended;
  lesson.minutes = minutes;
  lesson.firstPicture = JpegOf(kFirstWidth, kFirstHeight, kFirstColour);
  std::filesystem::remove(making);
  qarnbench::WriteLongLesson(qarnbase::clsString(making.c_str()), lesson);
  ::chmod(making.c_str(), 0444);
  std::filesystem::rename(making, path);
  return path.string();
}

// The lesson where the program finds it: a link to the kept one, else a
// copy.
void PlaceLesson(const std::string& kept, const std::string& at) {
  std::error_code ec;
  std::filesystem::create_hard_link(kept, at, ec);
  if (ec) std::filesystem::copy_file(kept, at);
}

double Percentile(std::vector<long long> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
  return static_cast<double>(values[std::max<size_t>(rank, 1) - 1]);
}

// The figures of each length, printed as one table when the run ends.
struct Table {
  std::map<int, std::map<std::string, double>> rows;
  ~Table() {
    if (rows.empty()) return;
    const char* columns[] = {"lesson_MB",  "peak_over_idle_MB",     "first_picture_ms",
                             "key_max_ms", "seek_p50_ms",           "seek_p95_ms",
                             "playing_ms", "key_max_after_first_ms"};
    std::printf("\n%8s", "minutes");
    for (const char* c : columns) std::printf(" %s", c);
    std::printf("\n");
    for (const auto& [minutes, row] : rows) {
      std::printf("%8d", minutes);
      for (const char* c : columns) {
        auto it = row.find(c);
        const int width = static_cast<int>(std::strlen(c));
        if (it == row.end())
          std::printf(" %*s", width, "-");
        else
          std::printf(" %*.1f", width, it->second);
      }
      std::printf("\n");
    }
  }
} table;

// The player on the screen: where its pictures begin, found from the first
// picture (a plain colour that fills the player from its top-left corner).
struct Player {
  int left = 0, top = 0;
  // Finds the corner along the line and the column through the point the
  // first picture was seen at.
  void Find(const MainWindowPixels& screen) {
    const int x = screen.Width() - 100, y = screen.Height() / 2;
    const std::vector<unsigned long> line = screen.Pixels(0, y, x + 1, 1),
                                     column = screen.Pixels(x, 0, 1, y + 1);
    left = x;
    while (left > 0 && qarnbench::PixelNear(line[static_cast<size_t>(left - 1)], kFirstColour)) --left;
    top = y;
    while (top > 0 && qarnbench::PixelNear(column[static_cast<size_t>(top - 1)], kFirstColour)) --top;
  }
  // What shows where every picture lies, clear of the pointer drawn at its
  // corner.
  uint64_t Sum(const MainWindowPixels& screen) const {
    return screen.Sum(left + 40, top + 40, kPictureWidth - 60, kPictureHeight - 60);
  }
};

void BM_PlayALongLesson(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string kept = CachedLesson(minutes);
  qarnbase::test::TempDir dir("kestro_long_play");
  std::filesystem::create_directories(dir.Path("appdata/QARN/Kestro/Corso"));
  PlaceLesson(kept, dir.Path("appdata/QARN/Kestro/Corso/Lunga.dat"));
  WriteTone(dir.Path("mic.wav"), 1000);
  for (auto _ : state) {
    KestroDesktop desktop(dir, qarnbench::ProgramUnderTest());
    std::string why;
    if (!desktop.Start(why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    MainWindowPixels screen(desktop);
    qarnbench::ChooseTheFirstLesson(desktop);
    // The tree, where the keys show their answers.
    auto tree = [&] { return screen.Sum(4, 90, 150, 200); };
    const std::string pid = std::to_string(desktop.Pid());
    const double idleMB = static_cast<double>(qarnbench::StatusKb(pid, "VmRSS")) / 1024.0;
    qarnbench::ClearPeak(pid);

    // F9, and keys to the tree while the lesson loads: one at a time, each
    // timed until the tree shows it.
    Player player;
    uint64_t firstSum = 0, treeBefore = 0;
    long long first = -1, playing = -1, sent = -1, nextKey = 0, keyMax = 0, keyMaxAfter = 0;
    int keys = 0;
    const long long pressed = Now();
    desktop.Key("F9");
    for (;;) {
      const long long now = Now();
      if (now - pressed > kStallMs) break;
      if (first < 0) {
        if (qarnbench::PixelNear(screen.PlayerPixel(), kFirstColour)) {
          first = now - pressed;
          player.Find(screen);
          firstSum = player.Sum(screen);
        }
      } else if (playing < 0 && player.Sum(screen) != firstSum) {
        playing = now - pressed;
      }
      if (sent >= 0 && tree() != treeBefore) {
        keyMax = std::max(keyMax, Now() - sent);
        if (first >= 0 && sent - pressed >= first) keyMaxAfter = std::max(keyMaxAfter, Now() - sent);
        sent = -1;
      }
      const bool loading = playing < 0 || now - pressed < kLoadWatchMs;
      if (sent < 0 && !loading) break;
      if (sent < 0 && loading && now >= nextKey) {
        treeBefore = tree();
        sent = Now();
        desktop.Key(keys % 2 ? "Down" : "Up");
        ++keys;
        nextKey = sent + kKeyEveryMs;
      }
    }
    if (first < 0 || playing < 0 || sent >= 0) {
      const std::string what = "the lesson did not play: first picture at " + std::to_string(first) +
                               " ms, the second at " + std::to_string(playing) + " ms; " +
                               std::to_string(keys) + " keys" + (sent >= 0 ? ", the last unanswered" : "");
      state.SkipWithError(what.c_str());
      return;
    }

    // Paused: the pictures stay still for longer than a new one takes to
    // come (1.2 s).
    desktop.Key("F8");
    uint64_t still = player.Sum(screen);
    for (long long since = Now(), start = since; Now() - since < 2500 && Now() - start < kStallMs;) {
      const uint64_t now = player.Sum(screen);
      if (now != still) {
        still = now;
        since = Now();
      }
      KestroDesktop::Pause(20);
    }
    std::vector<long long> seeks;
    int lost = 0;
    for (int i = 0; i < kSeeks; ++i) {
      const uint64_t before = player.Sum(screen);
      const double share = (i % 2 ? 0.85 : 0.35) + 0.002 * i;
      const long long clicked = Now();
      desktop.ClickMain(static_cast<int>(screen.Width() * share), screen.Height() - 30);
      while (player.Sum(screen) == before && Now() - clicked < 5000) {
      }
      if (Now() - clicked < 5000)
        seeks.push_back(Now() - clicked);
      else
        ++lost;
      // A person's next click comes a moment later.
      KestroDesktop::Pause(150);
    }
    auto& row = table.rows[minutes];
    row["lesson_MB"] = static_cast<double>(std::filesystem::file_size(kept)) / 1048576.0;
    row["peak_over_idle_MB"] = static_cast<double>(qarnbench::StatusKb(pid, "VmHWM")) / 1024.0 - idleMB;
    row["idle_MB"] = idleMB;
    row["first_picture_ms"] = static_cast<double>(first);
    row["playing_ms"] = static_cast<double>(playing);
    row["key_max_ms"] = static_cast<double>(keyMax);
    row["key_max_after_first_ms"] = static_cast<double>(keyMaxAfter);
    row["keys"] = keys;
    row["seek_p50_ms"] = Percentile(seeks, 0.5);
    row["seek_p95_ms"] = Percentile(seeks, 0.95);
    row["seeks_lost"] = lost;
    for (const auto& [name, value] : row) state.counters[name] = value;
  }
}
BENCHMARK(BM_PlayALongLesson)
    ->ArgName("minutes")
    ->Arg(5)
    ->Arg(25)
    ->Arg(120)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
