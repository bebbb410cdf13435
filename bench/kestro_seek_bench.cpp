// Seeking in a 20-minute lesson (4000 picture rows, one every 300 ms, and
// 20 minutes of sound) that the player has in memory: from the request to
// the picture at the place sought, during a playback, after one, and before
// the sound's first play; and how late a playback's rows come. Runs on
// the headless screen with the file-backed speaker.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "QarnBase/timer.h"
#include "QarnOrvante/archive/archive.h"
#include "app/qarn_kestro.h"
#include "app/tests/kestro_support.h"
#include "platform/qarnaudio/device.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/jpeg.h"

namespace {

constexpr int kRows = 4000, kTick = 300;
const int kHeadless = setenv("QARN_BACKEND", "headless", 1);

std::string Jpeg(int i) {
  vcl::TBitmap bitmap;
  bitmap.SetSize(320, 240);
  bitmap.Canvas()->Brush()->SetColor(vcl::RGB(i % 256, (i / 256) * 16 % 256, 128));
  bitmap.Canvas()->FillRect(vcl::TRect(0, 0, 320, 240));
  bitmap.Canvas()->TextOut(10, 10, vcl::AnsiString(i));
  return qarnapp::test::JpegBytes(bitmap, 80);
}

// The lesson file: a sound row, then a new picture at every tick; its
// 20 minutes of noise go in through the player, as a user's sound does.
struct Lesson {
  std::filesystem::path dir;
  std::string path, wav;
  Lesson() {
    dir = std::filesystem::temp_directory_path() / ("kestro_seek_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    path = (dir / "lesson.dat").string();
    wav = (dir / "noise.wav").string();
    orvante::clsArchivio archive;
    archive.New(path.c_str(), qarnbase::clsString(), kLessonKey, false);
    archive.CreateTable(orvante::clsTableInfo(
        nullptr, "Frames",
        "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,TxtStart,TxtTicks",
        "LLTTTLLLLLLLLLL", "idFrame", "Timer,idFrame", qarnbase::clsString(), 0, nullptr, 2, 0, 1));
    const int q = archive.SqlQuery("select * from Frames order by Timer,idFrame", 0, qarnbase::clsString());
    for (int i = 0; i <= kRows; ++i) {
      archive.SqlNewDataRow(q, false);
      qarnbase::clsString frame;
      if (i > 0) {
        const std::string bytes = Jpeg(i);
        frame.Assign(static_cast<int>(bytes.size()), bytes.data(), 0);
        frame.Compress();
      }
      archive.SqlSetIntFieldByName(q, "Timer", i * kTick, -1);
      archive.SqlSetTextFieldByName(q, "Type", i == 0 ? "wav" : "jpg", -1);
      archive.SqlSetTextFieldByName(q, "Frame", frame, -1);
      archive.SqlSetIntFieldByName(q, "LinkedFrame", i == 0 ? -1 : i, -1);
    }
    archive.Save(false, false);
    qarnaudio::clsSound noise;
    noise.format = {8000, 1};
    noise.samples.resize(static_cast<size_t>(kRows) * kTick * 8);
    std::mt19937 random(7);
    for (int16_t& s : noise.samples) s = static_cast<int16_t>(random());
    qarnaudio::WriteSoundFile(wav, noise, qarnaudio::SoundFileType::Wav);
    qarnaudio::SetFileDevice((dir / "mic.wav").string(), (dir / "speaker.wav").string());
  }
  ~Lesson() {
    qarnaudio::SetFileDevice("", "");
    std::filesystem::remove_all(dir);
  }
};

long long Now() { return qarnbase::clsTimer::GetClock(); }

// A player with the lesson loaded and its sound replaced by the noise.
struct Player {
  Lesson lesson;
  vcl::TForm viewer{nullptr};
  TQarnKestro kestro{nullptr};
  Player() {
    viewer.SetBounds(0, 0, 400, 300);
    kestro.SetParent(&viewer);
    kestro.SetBounds(0, 0, 400, 300);
    kestro.SetArchive(lesson.path.c_str());
    kestro.OnShowFrame = [this](vcl::TObject*, int, int) { kestro.SetMode(kqStop); };
    kestro.SetMode(kqPlaying);
    kestro.ReplaceAudio(lesson.wav.c_str());
  }
};

// Places at row times from 1 % to 99 %, 95 % among them, so that the row
// sought shows at once.
std::vector<int> Places() {
  std::vector<int> places;
  for (int percent = 1; percent < 100; percent += 7) places.push_back(kRows * percent / 100 * kTick);
  places.push_back(kRows * 95 / 100 * kTick);
  return places;
}

void Report(benchmark::State& state, std::vector<long long>& took) {
  std::sort(took.begin(), took.end());
  double sum = 0;
  for (long long t : took) sum += static_cast<double>(t);
  state.counters["mean_ms"] = sum / static_cast<double>(took.size());
  state.counters["max_ms"] = static_cast<double>(took.back());
}

// During a playback: each seek is asked for from the row shown, and timed to
// the row at the place sought (shown at once: the places are row times).
void BM_SeekWhilePlaying(benchmark::State& state) {
  Player player;
  const std::vector<int> places = Places();
  std::vector<long long> took;
  for (auto _ : state) {
    size_t next = 0;
    long long asked = 0;
    player.kestro.OnShowFrame = [&](vcl::TObject*, int row, int) {
      // The playback loads the sound at its first row; the seeks start
      // after it, as a user's click on the strip does.
      if (row == 0) return;
      if (asked && row == places[next - 1]) {
        took.push_back(Now() - asked);
        asked = 0;
      }
      if (asked) return;
      if (next == places.size()) {
        player.kestro.SetMode(kqStop);
        return;
      }
      asked = Now();
      player.kestro.SetTickPosition(places[next++]);
    };
    player.kestro.SetMode(kqPlaying);
  }
  Report(state, took);
}
BENCHMARK(BM_SeekWhilePlaying)->Unit(benchmark::kMillisecond)->Iterations(3);

// A seek when no playback runs, timed to the picture at the place; the
// playback goes on to the next row (300 ms on), so that a sound the seek
// left packed is unpacked and starts: sound_ms is how much later than the
// picture that row came than its 300 ms.
void SeekStopped(benchmark::State& state, Player& player, bool replaceSound) {
  const std::vector<int> places = Places();
  std::vector<long long> took, sound;
  long long asked = 0;
  int rows = 0;
  player.kestro.OnShowFrame = [&](vcl::TObject*, int, int) {
    if (rows++ == 0) {
      took.push_back(Now() - asked);
      return;
    }
    sound.push_back(std::max(0LL, Now() - asked - took.back() - kTick));
    player.kestro.SetMode(kqStop);
  };
  // One seek first, untimed: after it the sound is unpacked, as after any
  // playback of the lesson.
  if (!replaceSound) {
    rows = 0;
    player.kestro.SetTickPosition(places.back());
    took.clear();
    sound.clear();
  }
  for (auto _ : state)
    for (int place : places) {
      if (replaceSound) {
        state.PauseTiming();
        player.kestro.ReplaceAudio(player.lesson.wav.c_str());
        state.ResumeTiming();
      }
      rows = 0;
      asked = Now();
      player.kestro.SetTickPosition(place);
    }
  Report(state, took);
  std::sort(sound.begin(), sound.end());
  state.counters["sound_max_ms"] = static_cast<double>(sound.back());
}

// After a playback ended: the lesson and its sound stay in memory and a
// seek plays them from there.
void BM_SeekAfterTheEnd(benchmark::State& state) {
  Player player;
  SeekStopped(state, player, /*replaceSound=*/false);
}
BENCHMARK(BM_SeekAfterTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// Before the sound's first play: the lesson is loaded but its sound, just
// replaced, was never unpacked; each seek meets it so.
void BM_SeekBeforeThePlay(benchmark::State& state) {
  Player player;
  SeekStopped(state, player, /*replaceSound=*/true);
}
BENCHMARK(BM_SeekBeforeThePlay)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rows on time: a playback from a place near the end runs ten rows on, and
// each row is timed against its time after the first row shown (mean_ms,
// max_ms: how late the rows came; the tests only catch a row held back).
void BM_RowsOnTime(benchmark::State& state) {
  Player player;
  constexpr int kShown = 11;
  std::vector<long long> late;
  int first = -1, shown = 0;
  long long firstAt = 0;
  player.kestro.OnShowFrame = [&](vcl::TObject*, int row, int) {
    const long long now = Now();
    if (shown++ == 0) {
      first = row;
      firstAt = now;
    } else {
      late.push_back(std::max(0LL, now - firstAt - (row - first)));
    }
    if (shown == kShown) player.kestro.SetMode(kqStop);
  };
  const int place = kRows * 90 / 100 * kTick;
  // One playback first, untimed: after it the sound is unpacked.
  player.kestro.SetTickPosition(place);
  late.clear();
  for (auto _ : state) {
    shown = 0;
    player.kestro.SetTickPosition(place);
  }
  Report(state, late);
}
BENCHMARK(BM_RowsOnTime)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
