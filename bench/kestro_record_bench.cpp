// The memory of a long recording: the recorder records a window whose
// picture changes at every tick (a field of noise) and a microphone of
// noise, appending its rows and its sound to the working file as it goes.
// One lesson minute is 200 ticks (one every 300 ms); the ticks run back to
// back, so twenty minutes of pictures take seconds, and the sound is what
// the file-backed microphone gave meanwhile. Counters: the resident memory
// after the first minute and after the last, the growth between them, the
// peak of the whole run (the save included) and the lesson's size. Runs on
// the headless screen.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "QarnBase/timer.h"
#include "app/qarn_kestro.h"
#include "bench/peak_memory.h"
#include "platform/qarnaudio/device.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

const int kHeadless = setenv("QARN_BACKEND", "headless", 1);
constexpr int kTicksPerMinute = 200;

void BM_RecordingMemory(benchmark::State& state) {
  (void)kHeadless;
  const int minutes = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestro_record_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 random(7);
  {
    // Noise does not pack: the sound takes as much room as a voice's can.
    qarnaudio::clsSound noise;
    noise.format = {22050, 1};
    noise.samples.resize(22050u * 600);
    for (int16_t& s : noise.samples) s = static_cast<int16_t>(random());
    qarnaudio::WriteSoundFile((dir / "mic.wav").string(), noise, qarnaudio::SoundFileType::Wav);
  }
  qarnaudio::SetFileDevice((dir / "mic.wav").string(), (dir / "speaker.wav").string());
  double first = 0, last = 0;
  for (auto _ : state) {
    vcl::TForm window(nullptr);
    window.SetBounds(20, 20, 320, 240);
    vcl::TImage image(&window);
    image.SetParent(&window);
    image.SetBounds(0, 0, 320, 240);
    window.Show();
    TQarnKestro kestro(nullptr);
    kestro.SetArchive((dir / "lesson.dat").string().c_str());
    kestro.SetInterval(1000000);  // the ticks below are the only ones
    kestro.SetQuality(80);
    kestro.SetFrame(&window);
    kestro.SetFlushMs(1000);
    kestro.SetMode(kqRecording);
    for (int tick = 0; tick < minutes * kTicksPerMinute; ++tick) {
      // A new field of noise in blocks: about the bytes a busy screen takes.
      vcl::TCanvas* canvas = image.Canvas();
      for (int y = 0; y < 240; y += 8)
        for (int x = 0; x < 320; x += 8) {
          canvas->Brush()->SetColor(static_cast<vcl::TColor>(random() & 0xFFFFFF));
          canvas->FillRect(vcl::TRect(x, y, x + 8, y + 8));
        }
      image.Invalidate();
      vcl::Application->ProcessMessages();
      kestro.RecordOnTimerExecute();
      if (tick + 1 == kTicksPerMinute) first = qarnbench::StatusMB("VmRSS");
    }
    last = qarnbench::StatusMB("VmRSS");
    kestro.SetMode(kqStop);
    kestro.RecordOnTimerExecute();
  }
  state.counters["first_minute_MB"] = first;
  state.counters["last_minute_MB"] = last;
  state.counters["growth_MB"] = last - first;
  state.counters["peak_MB"] = qarnbench::StatusMB("VmHWM");
  state.counters["lesson_MB"] =
      static_cast<double>(std::filesystem::file_size(dir / "lesson.dat")) / (1 << 20);
  qarnaudio::SetFileDevice("", "");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordingMemory)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// A recording whose microphone is a 30-minute WAV file, from the moment the
// save dialog is confirmed (the form then names the lesson, the frame and
// the mode, as below) to its first picture row, taken at the first tick.
// Counters: the ms until the mode is recording, until the first picture
// row, and the microphone file's size.
void BM_RecordingStartWithALongMicrophone(benchmark::State& state) {
  (void)kHeadless;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestro_record_start_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    qarnaudio::clsSound voice;
    voice.format = {22050, 1};
    voice.samples.resize(22050u * 60 * 30);
    for (size_t i = 0; i < voice.samples.size(); ++i)
      voice.samples[i] = static_cast<int16_t>((i % 100) * 300 - 15000);
    qarnaudio::WriteSoundFile((dir / "mic.wav").string(), voice, qarnaudio::SoundFileType::Wav);
  }
  qarnaudio::SetFileDevice((dir / "mic.wav").string(), (dir / "speaker.wav").string());
  for (auto _ : state) {
    vcl::TForm window(nullptr);
    window.SetBounds(20, 20, 320, 240);
    window.Show();
    TQarnKestro kestro(nullptr);
    kestro.SetInterval(1000000);  // the tick below is the first
    const long long confirmed = qarnbase::clsTimer::GetClock();
    kestro.SetArchive((dir / "lesson.dat").string().c_str());
    kestro.SetFrame(&window);
    kestro.SetMode(kqRecording);
    const long long recording = qarnbase::clsTimer::GetClock();
    const int before = kestro.RowsInMemory();
    kestro.RecordOnTimerExecute();
    const long long firstRow = qarnbase::clsTimer::GetClock();
    if (kestro.GetMode() != kqRecording || kestro.RowsInMemory() != before + 1)
      state.SkipWithError("no picture row was recorded");
    state.counters["recording_ms"] = static_cast<double>(recording - confirmed);
    state.counters["first_row_ms"] = static_cast<double>(firstRow - confirmed);
    kestro.SetMode(kqStop);
    kestro.RecordOnTimerExecute();
  }
  state.counters["microphone_MB"] =
      static_cast<double>(std::filesystem::file_size(dir / "mic.wav")) / (1 << 20);
  qarnaudio::SetFileDevice("", "");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordingStartWithALongMicrophone)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
