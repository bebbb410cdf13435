// The fixture of the playback tests: a lesson of a sound, the opening
// pointer and three pictures on the headless screen, played with the
// file-backed speaker. The tests that measure real time run alone
// (qarn_kestro_play_test.cpp); the others share it from here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/tests/kestro_support.h"
#include "platform/vcl/tests/fixture.h"

namespace qarnapp::test {

inline long long Now() { return qarnbase::clsTimer::GetClock(); }

class KestroPlay : public KestroFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(vcl::test::kHeadless, 0);
    KestroFixture::SetUp();
    // The sound runs a recording tick past the last row, as a recorded
    // lesson's does.
    WriteTone(dir.Path("tone.wav"), 1300, 8000);
    tone = FileBytes(dir.Path("tone.wav"));
    red = JpegOf(80, 60, vcl::clRed);
    blue = JpegOf(80, 60, vcl::clBlue);
    // Sound, the opening pointer, three pictures (the second one linked to
    // the first, with a click).
    rows = {
        {.timer = 0, .type = "wav", .bytes = tone, .packed = true, .linked = -1},
        {.timer = 1, .type = "mou", .linked = -1, .mouseX = 5, .mouseY = 5},
        {.timer = 200, .type = "jpg", .bytes = red, .packed = true, .linked = 2, .mouseX = 10, .mouseY = 10},
        {.timer = 600, .type = "jpg", .linked = 2, .mouseX = 30, .mouseY = 25, .flags = 1},
        {.timer = 1000,
         .type = "jpg",
         .bytes = blue,
         .packed = true,
         .linked = 4,
         .mouseX = 40,
         .mouseY = 30},
    };
    WriteLesson(dir.LibPath("lesson.dat"), rows);
    viewer.SetBounds(0, 0, 400, 300);
    kestro->SetParent(&viewer);
    kestro->SetBounds(0, 0, 400, 300);
    kestro->SetFrame(nullptr);
    kestro->OnShowFrame = [this](vcl::TObject*, int row, int rowCount) {
      shown.push_back({row, Now(), rowCount});
      if (onRow) onRow(row);
    };
    kestro->OnStartPlaying = [this](vcl::TObject*) {
      started = Now();
      ++starts;
    };
    kestro->OnStopPlaying = [this](vcl::TObject*) { ++stops; };
  }

  // What the speaker heard, as 16-bit samples.
  std::vector<int16_t> Heard() { return qarnaudio::ReadSoundFile(dir.Path("speaker.wav")).samples; }
  std::vector<int16_t> ToneFrom(int ms) {
    std::vector<int16_t> all = qarnaudio::ReadSoundFile(dir.Path("tone.wav")).samples;
    return std::vector<int16_t>(all.begin() + ms * 8, all.end());
  }
  std::string Log() { return FileBytes(dir.Path("speaker.wav.log")); }

  struct Shown {
    int row;
    long long at;
    int rowCount;
  };
  std::string tone, red, blue;
  std::vector<FrameRow> rows;
  vcl::TForm viewer{nullptr};
  std::vector<Shown> shown;
  std::function<void(int)> onRow;
  long long started = 0;
  int starts = 0, stops = 0;
};

// Noise of the given length at 8000 Hz: it packs to no fewer bytes than it
// has, so a test needs no long recording for a large packed sound.
inline std::string NoiseWav(const std::string& path, int ms) {
  qarnaudio::clsSound noise;
  noise.format = {8000, 1};
  uint32_t seed = 12345;
  noise.samples.resize(static_cast<size_t>(ms) * 8);
  for (int16_t& sample : noise.samples) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<int16_t>(seed >> 16);
  }
  qarnaudio::WriteSoundFile(path, noise, qarnaudio::SoundFileType::Wav);
  return FileBytes(path);
}

}  // namespace qarnapp::test
