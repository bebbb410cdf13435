// A long lesson recorded as a person records one: kestro on a desktop of its
// own with a window manager, a 25-minute WAV for a microphone, over a window
// that changes all the time; twenty minutes recorded (QARN_LONG_MINUTES
// sets another length, QARN_MIC_MINUTES the microphone's, five minutes
// longer by default), stopped with the Stop button, which saves. Then the
// lesson is played from its start, sought to 95 % two seconds in (the
// time from the request to that row's showing is measured) and played to
// its end.
// The program's resident memory is read every few seconds: after the first
// minute it grows by less than 50 MB, the save included. The figures go to
// the test's output. In the checked build the program runs with the
// address checker's quarantine of freed memory bounded to 8 MB: at its
// default 256 MB it fills over the first minutes of a recording and shows
// as growth (+36 MB from the first minute to the second, then flat), which
// is the checker's memory, not the program's (with 8 MB: no growth at all).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "QarnBase/timer.h"
#include "app/tests/kestro_desktop.h"

namespace qarnapp::test {
namespace {

// The lesson is played in this process, on the headless screen.
const int kHeadless = setenv("QARN_BACKEND", "headless", 1);

double ResidentMB(pid_t pid) {
  long pages = 0, resident = 0;
  std::ifstream("/proc/" + std::to_string(pid) + "/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

TEST(KestroLongRecording, RecordedSavedAndPlayedToItsEndWithFlatMemory) {
  (void)kHeadless;
  const char* asked = getenv("QARN_LONG_MINUTES");
  const int minutes = asked && atoi(asked) > 0 ? atoi(asked) : 20;
  qarnbase::test::TempDir dir{"qarn_kestro_long"};
  {
    // A voice-like microphone: a tone that changes, with noise over it.
    qarnaudio::clsSound mic;
    mic.format = {22050, 1};
    const char* micMinutes = getenv("QARN_MIC_MINUTES");
    const int micLength = micMinutes && atoi(micMinutes) > 0 ? atoi(micMinutes) : minutes + 5;
    mic.samples.resize(static_cast<size_t>(22050) * 60 * micLength);
    std::mt19937 random(5);
    for (size_t i = 0; i < mic.samples.size(); ++i)
      mic.samples[i] = static_cast<int16_t>(((i / 11025) % 7 + 1) * (i % 40) * 60 +
                                            static_cast<int>(random() % 2000) - 1000 - 8000);
    qarnaudio::WriteSoundFile(dir.Path("mic.wav"), mic, qarnaudio::SoundFileType::Wav);
  }
  // Read by the program's address checker as it starts; other builds ignore it.
  const char* asan = getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS",
         (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=8").c_str(), 1);
  KestroDesktop desktop(dir);
  std::string why;
  ASSERT_TRUE(desktop.Start(why)) << why;
  // The 25-minute microphone file is read on a thread of its own: the
  // recording starts at once; the patience is for a loaded machine.
  ASSERT_TRUE(desktop.StartRecording(why, /*patienceMs=*/30000)) << why;
  // The recording is still going a few seconds in: none ends by itself at
  // its start (the main window's activation by the click on Registra once
  // ended it).
  KestroDesktop::Pause(3000);
  ASSERT_FALSE(desktop.Recorded(".recording").empty()) << "the recording ended by itself at its start";
  const long long started = qarnbase::clsTimer::GetClock() - 3000;

  // The window under the capture frame: the test's own, not managed, laid
  // over the frame's area and painted anew every 150 ms.
  const unsigned long frame = desktop.WaitForTitled("Kestro WEB");
  ASSERT_NE(frame, 0u);
  Display* d = XOpenDisplay(desktop.Screen().Name().c_str());
  ASSERT_TRUE(d);
  Window child;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  Window root;
  XGetGeometry(d, frame, &root, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(d, frame, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window busy = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(d, busy);
  GC gc = XCreateGC(d, busy, 0, nullptr);
  std::mt19937 random(11);

  double first = 0, most = 0, mostWhileSaving = 0;
  const long long end = started + static_cast<long long>(minutes) * 60000;
  long long nextSample = started + 5000;
  while (qarnbase::clsTimer::GetClock() < end) {
    for (int i = 0; i < 40; ++i) {
      XSetForeground(d, gc, random() & 0xFFFFFF);
      XFillRectangle(d, busy, gc, static_cast<int>(random() % width), static_cast<int>(random() % height),
                     20 + random() % 80, 10 + random() % 40);
    }
    XFlush(d);
    KestroDesktop::Pause(150);
    const long long now = qarnbase::clsTimer::GetClock();
    if (now >= nextSample) {
      nextSample += 5000;
      ASSERT_FALSE(desktop.Recorded(".recording").empty())
          << "the recording ended " << now - started << " ms in";
      const double mb = ResidentMB(desktop.Pid());
      if (now - started >= 60000 && first == 0) first = mb;
      most = std::max(most, mb);
      if ((now - started) / 60000 != (now - started - 5000) / 60000)
        std::printf("minute %lld: %.1f MB resident\n", (now - started) / 60000, mb);
    }
  }
  XDestroyWindow(d, busy);
  XFreeGC(d, gc);
  XCloseDisplay(d);

  // Stop: the third button of the tool bar; the lesson is saved.
  desktop.ClickMain(4 + 2 * 71 + 35, 60);
  const long long stopped = qarnbase::clsTimer::GetClock();
  bool saved = false;
  while (!saved && qarnbase::clsTimer::GetClock() < stopped + 120000) {
    mostWhileSaving = std::max(mostWhileSaving, ResidentMB(desktop.Pid()));
    saved = desktop.Recorded(".recording").empty() && desktop.Recorded(".dat").size() == 1u;
    KestroDesktop::Pause(100);
  }
  ASSERT_TRUE(saved) << "no lesson was saved";
  std::printf(
      "recorded %d minutes: %.1f MB after the first minute, %.1f MB at most while recording, %.1f MB at "
      "most while saving; saved in %lld ms\n",
      minutes, first, most, mostWhileSaving, qarnbase::clsTimer::GetClock() - stopped);
  EXPECT_GT(first, 0);
  EXPECT_LT(most - first, 50);
  EXPECT_LT(mostWhileSaving - first, 50);

  // Played: from the start, sought to 95 %, then to its end, in this
  // process on the lesson the program saved.
  std::string lesson;
  for (const std::string& path : desktop.Recorded(".dat"))
    if (lesson.empty() || std::filesystem::file_size(path) > std::filesystem::file_size(lesson))
      lesson = path;
  const std::vector<FrameRow> rows = ReadLesson(lesson.c_str());
  ASSERT_GE(rows.size(), 100u);
  ASSERT_EQ(rows[0].type, "wav");
  const int length = rows.back().timer;
  EXPECT_GE(length, minutes * 60000 - 5000);
  EXPECT_NEAR(SoundMs(rows[0].bytes), length, 1000);
  qarnaudio::SetFileDevice("", dir.Path("played.wav"));
  TQarnKestro player(nullptr);
  player.SetArchive(lesson.c_str());
  // The place of a picture row at 95 %: its row is due at once, so the
  // time to its showing is the seek's alone, not the wait for the next row.
  const int target = rows[rows.size() / 100 * 95].timer;
  long long asked_at = 0, shown_at = 0;
  int lastShown = -1;
  player.OnShowFrame = [&](vcl::TObject*, int row, int) {
    lastShown = row;
    // As a person seeks: two seconds into the playback, its sound playing.
    if (asked_at == 0 && row >= 2000) {
      asked_at = qarnbase::clsTimer::GetClock();
      player.SetTickPosition(target);
    } else if (shown_at == 0 && row >= target) {
      shown_at = qarnbase::clsTimer::GetClock();
    }
  };
  player.SetMode(kqPlaying);
  qarnaudio::SetFileDevice("", "");
  EXPECT_EQ(player.GetMode(), kqWaiting);
  ASSERT_NE(shown_at, 0);
  std::printf("seek to 95%%: picture shown in %lld ms; played to %d of %d ms\n", shown_at - asked_at,
              lastShown, length);
  EXPECT_LT(shown_at - asked_at, 100);
  EXPECT_EQ(lastShown, length);
}

}  // namespace
}  // namespace qarnapp::test
