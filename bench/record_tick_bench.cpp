// One recording tick of the lesson recorder at 1920 x 1080 (capture, JPEG,
// LZ block, row) beside ffmpeg grabbing the same X screen with x11grab and
// encoding it with mjpeg at the same quality. Run through record_tick.sh,
// which starts the X server, the file-backed sound devices and ffmpeg.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QarnBase/file.h"
#include "app/qarn_kestro.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_forms.h"

extern char** environ;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kQuality = 80;

// A desktop as a lesson shows one: windows of text, a toolbar, a picture
// with smooth colours. Each paint moves a marker, so every tick is a new
// picture.
class TDesktop : public vcl::TCustomControl {
 public:
  explicit TDesktop(vcl::TComponent* owner) : TCustomControl(owner) {}
  int step = 0;

 protected:
  void Paint() override {
    vcl::TCanvas* c = Canvas();
    c->Brush()->SetColor(vcl::RGB(58, 110, 165));
    c->FillRect(vcl::TRect(0, 0, Width(), Height()));
    for (int w = 0; w < 3; ++w) {
      const int left = 80 + w * 600, top = 60 + w * 40;
      c->Brush()->SetColor(vcl::clWhite);
      c->FillRect(vcl::TRect(left, top, left + 560, top + 900));
      c->Brush()->SetColor(vcl::RGB(220, 220, 230));
      c->FillRect(vcl::TRect(left, top, left + 560, top + 28));
      c->Font()->SetSize(10);
      c->Font()->SetColor(vcl::clBlack);
      c->Brush()->SetColor(vcl::clWhite);
      for (int line = 0; line < 50; ++line)
        c->TextOut(left + 10, top + 40 + line * 17,
                   "Riga " + vcl::AnsiString(line + w * 50) + ": la lezione mostra il menu File e la barra");
    }
    for (int y = 0; y < 300; y += 2)
      for (int x = 0; x < 400; x += 4) {
        c->Brush()->SetColor(vcl::RGB(x * 255 / 400, y * 255 / 300, (x + y) % 256));
        c->FillRect(vcl::TRect(1400 + x, 700 + y, 1404 + x, 702 + y));
      }
    c->Brush()->SetColor(vcl::clRed);
    const int mx = 100 + (step * 37) % 1600, my = 1000;
    c->FillRect(vcl::TRect(mx, my, mx + 60, my + 40));
  }
};

struct Screen {
  Screen() {
    form.SetBounds(0, 0, kWidth, kHeight);
    desktop = new TDesktop(&form);
    desktop->SetParent(&form);
    desktop->SetAlign(vcl::alClient);
    form.Show();
    if (vcl::x11::Connection()) vcl::x11::WaitMapped(form, 3000);
    Settle();
  }
  void Next() {
    ++desktop->step;
    desktop->Invalidate();
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      vcl::Application->ProcessMessages();
      usleep(2000);
    }
  }
  vcl::TForm form{nullptr};
  TDesktop* desktop;
};

Screen& TheScreen() {
  static Screen* screen = new Screen;
  return *screen;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp");
}

// The recorder's tick: the capture window is the whole screen.
void BM_RecordTick(benchmark::State& state) {
  Screen& screen = TheScreen();
  const std::string lesson = TempFolder() + "/qarn_record_tick.dat";
  TQarnKestro kestro(nullptr);
  kestro.SetArchive(lesson.c_str());
  kestro.SetQuality(kQuality);
  kestro.SetInterval(1000000);  // the ticks below are the only ones
  kestro.SetFrame(&screen.form);
  kestro.SetMode(kqRecording);
  if (kestro.GetMode() != kqRecording) {
    state.SkipWithError("the recording did not start (is there a sound device?)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    screen.Next();
    // Ticks come Interval (300 ms) apart: by the next one the picture
    // packer has long finished the previous block, off the GUI thread.
    usleep(40000);
    state.ResumeTiming();
    kestro.RecordOnTimerExecute();
  }
  state.SetLabel(vcl::Backend().Name());
  kestro.CloseInput();
  qarnbase::clsFile::Remove(lesson.c_str());
}
BENCHMARK(BM_RecordTick)->Unit(benchmark::kMillisecond)->Iterations(60);

// The tick's steps one by one: the capture, the JPEG, the LZ block.
void BM_TickSteps(benchmark::State& state) {
  Screen& screen = TheScreen();
  const int step = static_cast<int>(state.range(0));
  vcl::TBitmap capture;
  vcl::TJPEGImage jpeg;
  jpeg.SetCompressionQuality(kQuality);
  vcl::TMemoryStream stream;
  vcl::CaptureScreen(ControlScreenRect(&screen.form), capture);
  jpeg.Assign(capture);
  jpeg.SaveToStream(stream);
  clsString bytes;
  bytes.Assign(static_cast<int>(stream.Size()), reinterpret_cast<const char*>(stream.Memory()), 0);
  qarnbase::clsCompressLZ lz(9);
  for (auto _ : state) {
    if (step == 0) vcl::CaptureScreen(ControlScreenRect(&screen.form), capture);
    if (step == 1) jpeg.Assign(capture);
    if (step == 2) {
      clsString packed = bytes;
      packed.Compress(lz);
      benchmark::DoNotOptimize(packed.Length());
    }
  }
  static const char* const names[] = {"capture", "jpeg", "lz block"};
  state.SetLabel(names[step]);
}
BENCHMARK(BM_TickSteps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One tick's JPEG, for the size comparison with ffmpeg's.
size_t OurJpegSize() {
  vcl::TJPEGImage jpeg;
  jpeg.SetCompressionQuality(kQuality);
  vcl::TMemoryStream stream;
  ControlToBmp(&TheScreen().form, &stream, &jpeg, nullptr);
  return static_cast<size_t>(stream.Size());
}

// Runs ffmpeg with args; its standard error goes to errFile. The exit code,
// or -1 when it cannot be started.
int RunFfmpeg(std::vector<std::string> args, const std::string& errFile) {
  args.insert(args.begin(), "ffmpeg");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ffmpeg's own wall time ("bench: ... rtime=S") of grabbing and encoding
// frames; negative when it fails.
double FfmpegSeconds(int frames, int q, const std::string& display) {
  const std::string err = TempFolder() + "/qarn_record_tick_ffmpeg.txt";
  int rc = RunFfmpeg({"-hide_banner",
                      "-nostdin",
                      "-benchmark",
                      "-f",
                      "x11grab",
                      "-framerate",
                      "1000",
                      "-video_size",
                      std::to_string(kWidth) + "x" + std::to_string(kHeight),
                      "-i",
                      display,
                      "-frames:v",
                      std::to_string(frames),
                      "-fps_mode",
                      "passthrough",
                      "-c:v",
                      "mjpeg",
                      "-q:v",
                      std::to_string(q),
                      "-f",
                      "null",
                      "-"},
                     err);
  std::string text = ReadAll(err);
  size_t at = text.rfind("rtime=");
  if (rc != 0 || at == std::string::npos) return -1;
  return std::atof(text.c_str() + at + 6);
}

// The mjpeg quantiser whose frame is closest in size to our JPEG at quality
// 80: the two encoders scale their tables differently, so "the same
// quality" is matched by what they produce.
int MatchingQuantiser(const std::string& display, size_t ours, size_t& theirs) {
  int best = 2;
  double bestGap = 1e18;
  for (int q = 2; q <= 10; ++q) {
    const std::string out = TempFolder() + "/qarn_record_tick_q.jpg";
    int rc = RunFfmpeg({"-hide_banner", "-nostdin", "-y", "-f", "x11grab", "-video_size",
                        std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", display, "-frames:v",
                        "1", "-c:v", "mjpeg", "-q:v", std::to_string(q), out},
                       TempFolder() + "/qarn_record_tick_ffmpeg.txt");
    const size_t size = ReadAll(out).size();
    std::remove(out.c_str());
    if (rc != 0 || size == 0) continue;
    double gap = std::fabs(static_cast<double>(size) - static_cast<double>(ours));
    if (gap < bestGap) {
      bestGap = gap;
      best = q;
      theirs = size;
    }
  }
  return best;
}

// ffmpeg's time per frame: two runs of different lengths, so its start-up
// cancels out.
void BM_FfmpegX11grabMjpeg(benchmark::State& state) {
  TheScreen();
  const char* display = std::getenv("DISPLAY");
  if (!display || !vcl::x11::Connection()) {
    state.SkipWithError("needs an X display");
    return;
  }
  const size_t ours = OurJpegSize();
  size_t theirs = 0;
  const int q = MatchingQuantiser(display, ours, theirs);
  for (auto _ : state) {
    const double shortRun = FfmpegSeconds(20, q, display);
    const double longRun = FfmpegSeconds(220, q, display);
    if (shortRun < 0 || longRun < 0) {
      state.SkipWithError("ffmpeg failed (record_tick.sh installs it)");
      return;
    }
    state.SetIterationTime((longRun - shortRun) / 200);
  }
  state.SetLabel("q:v " + std::to_string(q) + ", frame " + std::to_string(theirs / 1024) + " KiB; ours " +
                 std::to_string(ours / 1024) + " KiB");
}
BENCHMARK(BM_FfmpegX11grabMjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
