// The recorder captures its 800 x 600 capture window at every tick (300 ms on
// the main window), so one capture must stay far below that. Run under an
// X server (xvfb-run) to measure the shared-memory path; without DISPLAY it
// measures the headless screen (the shown forms composed over black).
#include <benchmark/benchmark.h>

#include "platform/vcl/screen_capture.h"
#include "platform/vcl/vcl.h"

namespace {

void BM_CaptureScreen(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  vcl::TForm form(nullptr);
  form.SetBounds(50, 40, w, h);
  form.SetColor(vcl::clYellow);
  form.Show();
  vcl::Application->ProcessMessages();
  vcl::TBitmap bmp;
  for (auto _ : state) {
    vcl::CaptureScreen(vcl::TRect(50, 40, 50 + w, 40 + h), bmp);
    benchmark::DoNotOptimize(bmp.Width());
  }
  state.SetLabel(vcl::Backend().Name());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w) * h * 4);
}
BENCHMARK(BM_CaptureScreen)->Args({800, 600})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

}  // namespace
