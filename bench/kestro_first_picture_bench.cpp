// The first picture of a long lesson: a 25-minute lesson as the recorder
// writes one (a picture row every 300 ms, a new picture every fourth, the
// sound packed a minute at a time in "wav+" rows among them), played from
// the start. Counters: the ms from the play command to the first picture
// painted, to the first picture row's turn (after the sound is unpacked)
// and to the lesson loaded (before its sound is unpacked), and the
// memory the playback added at its peak, beside the size of
// the lesson file and of its sound unpacked. Runs on the headless screen
// with the file-backed speaker.
// Its sound exported as WAV and as MP3: the ms and the memory at the peak.
// The same lesson as a working file a recording left (its sound row still
// the WAV head of its format, the pieces without their tail) is recovered:
// the ms it takes and the memory it added at its peak.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/lesson_sound.h"
#include "app/tests/kestro_support.h"
#include "bench/long_lesson.h"
#include "bench/peak_memory.h"

namespace {

using namespace qarnapp::test;

const int kHeadless = setenv("QARN_BACKEND", "headless", 1);

using qarnbench::LessonShape;
using qarnbench::tagLongLesson;

void WriteLongLesson(const qarnbase::test::TempDir& dir, double& soundMB, vcl::TColor& corner,
                     bool recording = false) {
  tagLongLesson lesson;
  lesson.shape = recording ? LessonShape::kCutShort : LessonShape::kSavedWhole;
  qarnbench::WriteLongLesson(dir.LibPath(recording ? "long.dat.recording" : "long.dat"), lesson);
  soundMB = lesson.soundMB;
  corner = lesson.corner;
}

// The player, telling when it first paints the lesson's first picture
// (known by the colour of its corner).
class TTimedKestro : public TQarnKestro {
 public:
  using TQarnKestro::TQarnKestro;
  long long started = 0, painted = -1;
  vcl::TColor corner = 0;

 protected:
  void Paint() override {
    TQarnKestro::Paint();
    if (painted < 0 && started > 0 && Near(Canvas()->Pixel(4, 4), corner))
      painted = qarnbase::clsTimer::GetClock() - started;
  }
};

void BM_FirstPictureOfALongLesson(benchmark::State& state) {
  (void)kHeadless;
  qarnbase::test::TempDir dir("kestro_first_picture");
  double soundMB = 0;
  vcl::TColor corner = 0;
  WriteLongLesson(dir, soundMB, corner);
  qarnaudio::SetFileDevice(dir.Path("mic.wav"), dir.Path("speaker.wav"));
  for (auto _ : state) {
    vcl::TForm viewer(nullptr);
    viewer.SetBounds(0, 0, 400, 300);
    TTimedKestro kestro(nullptr);
    kestro.corner = corner;
    kestro.SetParent(&viewer);
    kestro.SetBounds(0, 0, 400, 300);
    kestro.SetArchive(dir.LibPath("long.dat").c_str());
    viewer.Show();
    long long started = 0, shown = -1;
    // The sound row comes first, then the first picture row, whose event
    // is timed (its picture is decoded just after) and ends the playback.
    int events = 0;
    long long loaded = 0;
    kestro.OnShowFrame = [&](vcl::TObject*, int, int) {
      // The sound row's event: the lesson is loaded, its sound still packed.
      if (++events < 2) {
        loaded = qarnbase::clsTimer::GetClock() - started;
        return;
      }
      shown = qarnbase::clsTimer::GetClock() - started;
      kestro.SetMode(kqStop);
    };
    const double resident = qarnbench::ResetPeak();
    started = kestro.started = qarnbase::clsTimer::GetClock();
    kestro.SetMode(kqPlaying);
    state.counters["first_picture_ms"] = static_cast<double>(kestro.painted);
    state.counters["first_row_ms"] = static_cast<double>(shown);
    state.counters["loaded_ms"] = static_cast<double>(loaded);
    state.counters["peak_MB"] = qarnbench::PeakGrowthMB(resident);
  }
  state.counters["lesson_MB"] =
      static_cast<double>(std::filesystem::file_size(dir.Path("long.dat"))) / 1048576.0;
  state.counters["sound_MB"] = soundMB;
  qarnaudio::SetFileDevice("", "");
}
BENCHMARK(BM_FirstPictureOfALongLesson)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Esporta audio..." of the long lesson, as WAV and as MP3: the ms each
// takes and the memory it added at its peak, beside the sound's size.
void BM_SoundExportOfALongLesson(benchmark::State& state) {
  qarnbase::test::TempDir dir("kestro_export");
  double soundMB = 0;
  vcl::TColor corner = 0;
  WriteLongLesson(dir, soundMB, corner);
  for (auto _ : state) {
    TQarnKestro kestro(nullptr);
    kestro.SetArchive(dir.LibPath("long.dat").c_str());
    kestro.Open(/*forRecording=*/false, /*loadExisting=*/true);
    for (const char* name : {"wav", "mp3"}) {
      const double resident = qarnbench::ResetPeak();
      const long long started = qarnbase::clsTimer::GetClock();
      if (!kestro.ExportAudio(dir.LibPath((std::string("out.") + name).c_str())))
        state.SkipWithError(kestro.AudioError().c_str());
      state.counters[std::string(name) + "_ms"] =
          static_cast<double>(qarnbase::clsTimer::GetClock() - started);
      state.counters[std::string(name) + "_peak_MB"] = qarnbench::PeakGrowthMB(resident);
    }
  }
  state.counters["sound_MB"] = soundMB;
}
BENCHMARK(BM_SoundExportOfALongLesson)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecoveryOfALongRecording(benchmark::State& state) {
  qarnbase::test::TempDir dir("kestro_recovery");
  double soundMB = 0;
  vcl::TColor corner = 0;
  WriteLongLesson(dir, soundMB, corner, /*recording=*/true);
  for (auto _ : state) {
    const double resident = qarnbench::ResetPeak();
    const long long started = qarnbase::clsTimer::GetClock();
    vcl::AnsiString why;
    if (!RecoverRecording(dir.LibPath("long.dat.recording"), dir.LibPath("long.dat"), kLessonKey, why))
      state.SkipWithError(why.c_str());
    state.counters["recovery_ms"] = static_cast<double>(qarnbase::clsTimer::GetClock() - started);
    state.counters["peak_MB"] = qarnbench::PeakGrowthMB(resident);
  }
  state.counters["working_file_MB"] =
      static_cast<double>(std::filesystem::file_size(dir.Path("long.dat.recording"))) / 1048576.0;
  state.counters["lesson_MB"] =
      static_cast<double>(std::filesystem::file_size(dir.Path("long.dat"))) / 1048576.0;
  state.counters["sound_MB"] = soundMB;
}
BENCHMARK(BM_RecoveryOfALongRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
