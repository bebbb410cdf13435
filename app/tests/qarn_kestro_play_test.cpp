// Playing, showing, seeking and exporting lessons on the headless screen
// with the file-backed speaker.
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>

#include "app/tests/kestro_play.h"
#include "app/tests/kestro_support.h"
#include "platform/text/text.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"

namespace qarnapp::test {
namespace {

using namespace vcl;

TEST_F(KestroPlay, ShowsEachRowWhenItsTimeComesWithTheSoundFromTheFirstRow) {
  const long long before = Now();
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  ASSERT_EQ(shown.size(), 5u);
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    // Every row, in order, never before its time.
    EXPECT_EQ(shown[i].row, rows[i].timer);
    EXPECT_EQ(shown[i].rowCount, 1000);
    EXPECT_GE(shown[i].at - started, rows[i].timer);
    // How late a row comes is the benchmarks' figure (a few ms on a quiet
    // machine, never above 50); this bound, ten times that, only catches
    // rows held back until some later event (the sound's end, the next
    // row), which no load explains.
    EXPECT_LE(shown[i].at - before - rows[i].timer, 500);
  }
  EXPECT_TRUE(errors.empty());
  // The sound played from its start to its end, past the last row: the
  // playback ends with it.
  std::vector<int16_t> heard = Heard(), expected = ToneFrom(0);
  EXPECT_EQ(heard, expected);
  EXPECT_GE(Now() - started, 1300);
  EXPECT_NE(Log().find("play\t0"), std::string::npos) << Log();
  // The lesson stays open: its length and position can be read.
  EXPECT_EQ(kestro->GetTickLast(), 1000);
}

// The lesson's first picture is on screen while its sound is unpacked
// (seconds for a long lesson), not only once the sound plays and the
// picture's time comes; the sound still plays from its start.
TEST_F(KestroPlay, TheFirstPictureShowsWhileTheSoundIsUnpacked) {
  viewer.Show();
  std::vector<bool> red;
  onRow = [&](int row) {
    if (row == 1) red.push_back(Near(headless::Snapshot(viewer)->Canvas()->Pixel(60, 45), clRed));
  };
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(red, std::vector<bool>{true});
  EXPECT_EQ(Heard(), ToneFrom(0));
  EXPECT_TRUE(errors.empty());
}

TEST_F(KestroPlay, WithoutASpeakerThePicturesGoOnAloneAndTheLessonIsNotCalledDamaged) {
  qarnaudio::SetFileDevice(dir.Path("mic.wav"), dir.Path("no speaker/speaker.wav"));
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_EQ(shown.size(), 5u);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(KestroPlay, APauseShiftsTheLaterRows) {
  TTimer restart(nullptr);
  restart.SetEnabled(false);
  restart.SetInterval(800);
  long long pausedAt = 0, restartedAt = 0;
  restart.OnTimer = [&](TObject*) {
    restart.SetEnabled(false);
    restartedAt = Now();
    kestro->SetMode(kqRestarting);
  };
  onRow = [&](int row) {
    if (row != 200) return;
    pausedAt = Now();
    kestro->SetMode(kqPausing);
    restart.SetEnabled(true);
  };
  kestro->SetMode(kqPlaying);
  ASSERT_EQ(shown.size(), 5u);
  // The pause lasts from the row's event to the timer's (800 ms, longer on
  // a busy machine), less the moment the pause takes to hold, which a busy
  // machine makes longer too (228 ms at 8 cores beside a build); rows the
  // pause did not shift would come the whole pause earlier, so half of it
  // tells the one from the other. How soon its end is seen is the
  // benchmarks' figure: the upper bound, ten times the 50 ms a row may be
  // late, catches only a restart never seen.
  const long long pause = restartedAt - pausedAt;
  ASSERT_GE(pause, 800);
  for (size_t i = 3; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(shown[i].at - started, rows[i].timer + pause / 2);
    EXPECT_LE(shown[i].at - started, rows[i].timer + pause + 500);
  }
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
}

TEST_F(KestroPlay, AStopIsSeenAtOnceAndShowsTheRowWaitedFor) {
  WriteLesson(dir.LibPath("long.dat"),
              {{.timer = 0, .type = "jpg", .bytes = red, .packed = true, .linked = 0},
               {.timer = 3500, .type = "jpg", .linked = 0}});
  kestro->SetArchive(ClsPath("long.dat"));
  // The stop comes 100 ms into the wait for the row at 3500; the loop waits
  // on the window's messages, so it sees the stop as it comes, not when a
  // sleep ends.
  TTimer stop(nullptr);
  stop.SetEnabled(false);
  stop.SetInterval(100);
  long long stoppedAt = 0;
  stop.OnTimer = [&](TObject*) {
    stop.SetEnabled(false);
    stoppedAt = Now();
    kestro->SetMode(kqStop);
  };
  onRow = [&](int row) {
    if (row == 0) stop.SetEnabled(true);
  };
  kestro->SetMode(kqPlaying);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].row, 3500);
  EXPECT_GE(shown[1].at - shown[0].at, 100);
  // Seen within a few ms on a quiet machine; the bound, ten times the 50 ms
  // a row may be late, only tells a stop seen at once from one seen when
  // the row comes due, 3.4 s later.
  EXPECT_LT(shown[1].at - stoppedAt, 500);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_EQ(stops, 1);
}

// A long lesson is read while the window goes on answering: a stop asked
// for while it loads is taken then (the lesson has no length yet), and no
// row of it shows.
TEST_F(KestroPlay, TheWindowAnswersWhileTheLessonLoads) {
  // 16 MB that do not pack, in rows no picture or sound is read from.
  std::mt19937 random(3);
  std::vector<FrameRow> big = {{.timer = 0, .type = "jpg", .bytes = red, .packed = true, .linked = 0}};
  for (int i = 1; i <= 64; ++i) {
    std::string noise(256 << 10, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    big.push_back({.timer = i * 10, .type = "wav+", .bytes = std::move(noise), .linked = -1});
  }
  WriteLesson(dir.LibPath("big.dat"), big);
  big.clear();
  kestro->SetArchive(ClsPath("big.dat"));
  TTimer stop(nullptr);
  stop.SetInterval(1);
  struct Seen {
    int length;
    size_t rows;
  };
  std::vector<Seen> seen;
  stop.OnTimer = [&](TObject*) {
    stop.SetEnabled(false);
    seen.push_back({kestro->TickLast(), shown.size()});
    kestro->SetMode(kqStop);
  };
  kestro->SetMode(kqPlaying);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].length, 0);
  EXPECT_EQ(seen[0].rows, 0u);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_EQ(stops, 1);
  // The lesson is there all the same: a seek plays it.
  EXPECT_EQ(kestro->TickLast(), 640);
}

TEST_F(KestroPlay, SeekingAfterTheEndSkipsEarlierRowsAndTheSoundFollows) {
  kestro->SetMode(kqPlaying);
  shown.clear();
  kestro->SetTickPosition(500);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].row, 600);
  EXPECT_EQ(shown[1].row, 1000);
  // The row at 600 comes about 100 ms after the playback from 500 starts,
  // well before the 600 ms it would take from the start (a loaded machine
  // gets the margin; the time the seek took to load the sound is not
  // counted).
  EXPECT_LT(shown[0].at - started, 450);
  EXPECT_EQ(stops, 2);
  // The sound row lies before the position: it is loaded all the same and
  // heard from 500 ms on.
  EXPECT_NE(Log().find("play\t500"), std::string::npos) << Log();
  std::vector<int16_t> heard = Heard(), expected = ToneFrom(500);
  EXPECT_EQ(heard, expected);
}

// The sound a playback unpacked stays loaded after the end: a seek plays it
// from memory, not unpacking it again; a sound replaced since is the one
// heard.
TEST_F(KestroPlay, ASeekAfterTheEndPlaysTheSoundAlreadyLoadedUntilItIsReplaced) {
  kestro->SetMode(kqPlaying);
  ASSERT_NE(kestro->MediaPlayer(), nullptr);
  const std::string kept = qarntext::OsPath(kestro->MediaPlayer()->FileName().c_str());
  ASSERT_TRUE(std::filesystem::exists(kept)) << "the sound went with the end of the playback";
  const auto unpacked = std::filesystem::last_write_time(kept);
  for (int place : {500, 0}) {
    SCOPED_TRACE(place);
    shown.clear();
    kestro->SetTickPosition(place);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(qarntext::OsPath(kestro->MediaPlayer()->FileName().c_str()), kept);
    EXPECT_EQ(std::filesystem::last_write_time(kept), unpacked) << "unpacked again";
    std::vector<int16_t> heard = Heard(), expected = ToneFrom(place);
    ASSERT_FALSE(heard.empty());
    ASSERT_LE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
  }

  qarnaudio::clsSound other;
  other.format = {8000, 1};
  for (int i = 0; i < 12000; ++i) other.samples.push_back(static_cast<int16_t>((i % 7) * 1000 - 3000));
  qarnaudio::WriteSoundFile(dir.Path("other.wav"), other, qarnaudio::SoundFileType::Wav);
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("other.wav")));
  kestro->SetTickPosition(500);
  std::vector<int16_t> heard = Heard();
  ASSERT_FALSE(heard.empty());
  ASSERT_LE(heard.size(), other.samples.size() - 4000);
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), other.samples.begin() + 4000))
      << "the old sound was heard";
  EXPECT_TRUE(errors.empty());
}

// Paused, a seek shows the picture in force at the place sought and holds
// it: the next row, due later, waits for the pause to end (it was painted
// at once, after the right picture, which the person saw flash by).
TEST_F(KestroPlay, ASeekWhilePausedHoldsThePictureInForceThereAndShowsNoLaterRow) {
  TTimer seek(nullptr), look(nullptr);
  seek.SetEnabled(false);
  look.SetEnabled(false);
  seek.SetInterval(100);
  look.SetInterval(300);
  size_t shownAtSeek = 0, shownAtLook = 0;
  TColor seen = clBlack;
  seek.OnTimer = [&](TObject*) {
    seek.SetEnabled(false);
    shownAtSeek = shown.size();
    // Between the red picture linked at 600 and the blue one at 1000.
    kestro->SetTickPosition(800);
    look.SetEnabled(true);
  };
  look.OnTimer = [&](TObject*) {
    look.SetEnabled(false);
    shownAtLook = shown.size();
    seen = headless::Snapshot(viewer)->Canvas()->Pixel(40, 30);
    kestro->SetMode(kqStop);
  };
  onRow = [&](int row) {
    if (row != 200) return;
    kestro->SetMode(kqPausing);
    seek.SetEnabled(true);
  };
  viewer.Show();
  kestro->SetMode(kqPlaying);
  ASSERT_GT(shownAtSeek, 0u);
  // The place is told (the readout follows it); no row after it shows.
  ASSERT_EQ(shownAtLook, shownAtSeek + 1) << "a row after the place showed: " << shown.back().row;
  EXPECT_EQ(shown[shownAtSeek].row, 800);
  EXPECT_TRUE(Near(seen, clRed));
}

TEST_F(KestroPlay, ASeekOntoARowsOwnTimeShowsThatRow) {
  kestro->SetMode(kqPlaying);
  shown.clear();
  kestro->SetTickPosition(600);
  std::vector<int> times;
  for (const Shown& s : shown) times.push_back(s.row);
  EXPECT_EQ(times, (std::vector<int>{600, 1000}));
}

TEST_F(KestroPlay, SeekingWhilePlayingPlaysOnFromThereInTheSamePlayback) {
  // Back before the picture at 200, then on to 900: the one playback goes
  // on from each place, and its last readout is the lesson's end.
  int seeks = 0;
  onRow = [&](int row) {
    if (row == 200 && seeks < 2) kestro->SetTickPosition(seeks++ == 0 ? 100 : 900);
  };
  kestro->SetMode(kqPlaying);
  std::vector<int> times;
  for (const Shown& s : shown) times.push_back(s.row);
  EXPECT_EQ(times, (std::vector<int>{0, 1, 200, 200, 1000}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_NE(Log().find("seek\t900"), std::string::npos) << Log();
  EXPECT_TRUE(errors.empty());
}

TEST_F(KestroPlay, PointerAndPictureLandWhereTheControlDrawsThem) {
  // An 800 x 600 picture; the pointer picture is one green pixel and the
  // click picture a 3 x 3 yellow square.
  const std::string big = JpegOf(800, 600, clWhite);
  WriteLesson(
      dir.LibPath("big.dat"),
      {{.timer = 0, .type = "jpg", .bytes = big, .packed = true, .linked = 0, .mouseX = 100, .mouseY = 50},
       {.timer = 5, .type = "jpg", .linked = 0, .mouseX = 200, .mouseY = 80, .flags = 1}});
  TImage pointer(nullptr), click(nullptr);
  pointer.Picture()->Bitmap()->SetSize(1, 1);
  pointer.Picture()->Bitmap()->Canvas()->SetPixel(0, 0, clLime);
  click.Picture()->Bitmap()->SetSize(3, 3);
  click.Picture()->Bitmap()->Canvas()->Brush()->SetColor(clYellow);
  click.Picture()->Bitmap()->Canvas()->FillRect(TRect(0, 0, 3, 3));
  kestro->SetMouseImage(&pointer);
  kestro->SetMouseClickImage(&click);
  kestro->SetArchive(ClsPath("big.dat"));
  viewer.Show();
  struct Case {
    bool stretch;
    int left, top;
    TPoint first, second;
  };
  const Case cases[] = {
      {true, 0, 0, {50, 25}, {100, 40}},    // 800 x 600 into 400 x 300: halved
      {false, 7, 9, {107, 59}, {207, 89}},  // at the picture offset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch);
    kestro->SetStretch(c.stretch);
    kestro->SetPicLeft(c.left);
    kestro->SetPicTop(c.top);
    kestro->SetMode(kqPlaying);
    // The last row is shown: the pointer moved in both directions and the
    // button was down.
    std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
    EXPECT_EQ(seen->Canvas()->Pixel(c.second.x, c.second.y), clLime);
    EXPECT_EQ(seen->Canvas()->Pixel(c.second.x - 1, c.second.y - 1), clYellow);
    // Beside the first position (off the dotted trail, which the paint that
    // follows the move draws from there) the picture shows.
    EXPECT_EQ(seen->Canvas()->Pixel(c.first.x - 3, c.first.y + 3), clWhite);
  }
  // The click picture is drawn once; the pointer picture for the four
  // repaints after the move, one of which was seen above.
  std::vector<bool> pointers;
  for (int i = 0; i < 6; ++i) {
    kestro->Invalidate();
    std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
    EXPECT_NE(seen->Canvas()->Pixel(206, 88), clYellow);
    pointers.push_back(seen->Canvas()->Pixel(207, 89) == clLime);
  }
  const int drawn = static_cast<int>(std::count(pointers.begin(), pointers.end(), true));
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 3);
  EXPECT_TRUE(std::is_sorted(pointers.rbegin(), pointers.rend()));  // drawn first, then never
}

// A row without a pointer (-1, -1: a recovered lesson's last sound piece,
// a row recorded without a window) leaves the pointer where the rows
// before put it: it is never drawn at the picture's corner.
TEST_F(KestroPlay, ARowWithoutAPointerLeavesItWhereItWas) {
  TImage pointer(nullptr);
  pointer.Picture()->Bitmap()->SetSize(4, 4);
  pointer.Picture()->Bitmap()->Canvas()->Brush()->SetColor(clLime);
  pointer.Picture()->Bitmap()->Canvas()->FillRect(TRect(0, 0, 4, 4));
  kestro->SetMouseImage(&pointer);
  viewer.Show();
  for (const char* kind : {"wav+", "mou", "jpg"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string("ends") + (kind[0] == 'w' ? "w" : kind) + ".dat";
    WriteLesson(
        dir.LibPath(name),
        {{.timer = 0, .type = "jpg", .bytes = red, .packed = true, .linked = 0, .mouseX = 5, .mouseY = 5},
         {.timer = 5, .type = "jpg", .linked = 0, .mouseX = 30, .mouseY = 20},
         {.timer = 10,
          .type = kind,
          .linked = kind == std::string("jpg") ? 0 : -1,
          .mouseX = -1,
          .mouseY = -1}});
    kestro->SetArchive(ClsPath(name));
    kestro->SetMode(kqPlaying);
    std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
    EXPECT_FALSE(Near(seen->Canvas()->Pixel(1, 1), clLime));
    EXPECT_TRUE(Near(seen->Canvas()->Pixel(31, 21), clLime));
  }
}

TEST_F(KestroPlay, CaptionsAreDrawnOverThePicture) {
  WriteLesson(dir.LibPath("caption.dat"),
              {{.timer = 0, .type = "jpg", .bytes = JpegOf(400, 300, clWhite), .packed = true, .linked = 0},
               {.timer = 10,
                .type = "txt",
                .linked = 0,
                .text = "Apri il menu File",
                .x = 10,
                .y = 10,
                .w = 300,
                .h = 60,
                .txtStart = 0,
                .txtTicks = 5000}});
  kestro->SetArchive(ClsPath("caption.dat"));
  kestro->Font()->SetColor(clBlack);
  viewer.Show();
  kestro->SetMode(kqPlaying);
  std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
  int ink = 0;
  for (int y = 10; y < 70; ++y)
    for (int x = 10; x < 310; ++x) ink += seen->Canvas()->Pixel(x, y) != clWhite;
  EXPECT_GT(ink, 100);
  int outside = 0;
  for (int y = 100; y < 300; ++y)
    for (int x = 0; x < 400; ++x) outside += seen->Canvas()->Pixel(x, y) != clWhite;
  EXPECT_LT(outside, 50);
}

TEST_F(KestroPlay, BitmapRowsAreShownLikeJpegOnes) {
  TBitmap bitmap;
  bitmap.SetSize(40, 30);
  bitmap.Canvas()->Brush()->SetColor(clFuchsia);
  bitmap.Canvas()->FillRect(TRect(0, 0, 40, 30));
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  const std::string bmp(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  WriteLesson(dir.LibPath("bmp.dat"),
              {{.timer = 0, .type = "jpg", .bytes = red, .packed = true, .linked = 0},
               {.timer = 5, .type = "BMP", .bytes = bmp, .packed = true, .linked = 1}});
  kestro->SetArchive(ClsPath("bmp.dat"));
  viewer.Show();
  kestro->SetMode(kqPlaying);
  std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
  EXPECT_EQ(seen->Canvas()->Pixel(20, 15), clFuchsia);
}

TEST_F(KestroPlay, DraggingMovesAPictureThatIsNotStretched) {
  viewer.Show();
  headless::MouseDown(viewer, 100, 100);
  headless::MouseMove(viewer, 130, 90, TShiftState{ssLeft});
  headless::MouseMove(viewer, 140, 90, TShiftState{ssLeft});
  headless::MouseUp(viewer, 140, 90);
  EXPECT_EQ(kestro->PicLeft(), 40);
  EXPECT_EQ(kestro->PicTop(), -10);
  headless::MouseMove(viewer, 10, 10);
  EXPECT_EQ(kestro->PicLeft(), 40);
}

TEST_F(KestroPlay, ExportWritesTheSoundAsStoredAndOnePicturePerPictureRow) {
  const std::string prefix = dir.Path("out/frames");
  std::filesystem::create_directory(dir.Path("out"));
  kestro->SetExportTo(dir.LibPath("out\\frames").c_str());
  kestro->SetMode(kqExporting);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_EQ(FileBytes(prefix + "_000000.wav"), tone);
  EXPECT_FALSE(std::filesystem::exists(prefix + "_000001.jpg"));
  for (const char* n : {"_000002.jpg", "_000003.jpg", "_000004.jpg"})
    EXPECT_FALSE(FileBytes(prefix + n).empty()) << n;
  EXPECT_TRUE(Near(JpegPixel(FileBytes(prefix + "_000003.jpg"), 70, 50), clRed));
  EXPECT_TRUE(Near(JpegPixel(FileBytes(prefix + "_000004.jpg"), 70, 50), clBlue));
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.Path("out"))) names.push_back(e.path().filename());
  EXPECT_EQ(names.size(), 4u);
  // Nothing was played.
  EXPECT_EQ(Log().find("play"), std::string::npos);
}

TEST_F(KestroPlay, SoundIsReplacedOnlyBySoundAndExportedAsTheNameAsks) {
  kestro->SetMode(kqPlaying);
  // An MP3 made from a WAV replaces the sound; a text file does not.
  qarnaudio::WriteSoundFile(dir.Path("voice.mp3"), qarnaudio::ReadSoundFile(dir.Path("mic.wav")),
                            qarnaudio::SoundFileType::Mp3);
  std::ofstream(dir.Path("notes.wav")) << "not a sound";
  const std::string before = dir.Read("lesson.dat");
  EXPECT_FALSE(kestro->ReplaceAudio(dir.LibPath("notes.wav")));
  EXPECT_FALSE(kestro->ReplaceAudio(dir.LibPath("missing.wav")));
  EXPECT_EQ(dir.Read("lesson.dat"), before);
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("voice.mp3")));
  std::vector<FrameRow> saved = ReadLesson(dir.LibPath("lesson.dat"));
  EXPECT_EQ(saved[0].type, "wav");
  EXPECT_EQ(saved[0].bytes, FileBytes(dir.Path("voice.mp3")));
  EXPECT_EQ(saved[2].bytes, red);

  struct Case {
    const char* name;
    qarnaudio::SoundKind kind;
  };
  for (Case c : {Case{"out.wav", qarnaudio::SoundKind::Wav}, Case{"out.MP3", qarnaudio::SoundKind::Mp3},
                 Case{"out.mp3", qarnaudio::SoundKind::Mp3}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kestro->ExportAudio(dir.LibPath(c.name)));
    std::string bytes = FileBytes(dir.Path(c.name));
    EXPECT_EQ(qarnaudio::SniffSound(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.kind);
  }
  EXPECT_EQ(FileBytes(dir.Path("out.mp3")), FileBytes(dir.Path("voice.mp3")));
  EXPECT_FALSE(kestro->ExportAudio(dir.LibPath("no\\such\\folder\\out.wav")));
}

TEST_F(KestroPlay, TheSoundRowIsFoundInTheLessonOpenNotRememberedFromAnother) {
  kestro->SetMode(kqPlaying);
  // A lesson whose first row is a picture and that has no sound.
  WriteLesson(dir.LibPath("silent.dat"),
              {{.timer = 0, .type = "jpg", .bytes = red, .packed = true, .linked = 0},
               {.timer = 50, .type = "jpg", .bytes = blue, .packed = true, .linked = 1}});
  kestro->SetArchive(ClsPath("silent.dat"));
  kestro->SetMode(kqPlaying);
  const std::string before = dir.Read("silent.dat");
  EXPECT_FALSE(kestro->ReplaceAudio(dir.LibPath("tone.wav")));
  EXPECT_FALSE(kestro->ExportAudio(dir.LibPath("x.wav")));
  EXPECT_EQ(dir.Read("silent.dat"), before);
}

TEST_F(KestroPlay, DamagedRowsAreSkippedWithOneMessage) {
  std::string cut = red.substr(0, red.size() / 3);
  WriteLesson(dir.LibPath("bad.dat"),
              {{.timer = 0, .type = "jpg", .bytes = blue, .packed = true, .linked = 0},
               {.timer = 10, .type = "jpg", .bytes = cut, .packed = true, .linked = 1},
               {.timer = 20, .type = "jpg", .bytes = "garbage", .packed = false, .linked = 2},
               {.timer = 30, .type = "jpg", .linked = 99},
               {.timer = 40, .type = "wav", .bytes = "no sound", .packed = true, .linked = -1}});
  kestro->SetArchive(ClsPath("bad.dat"));
  viewer.Show();
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(shown.size(), 5u);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("danneggiata: 3 fotogrammi"), std::string::npos) << errors[0];
  // The last good picture stays.
  std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
  EXPECT_TRUE(Near(seen->Canvas()->Pixel(40, 30), clBlue));
}

TEST_F(KestroPlay, RowsBeyondWhatTheyMayHoldAreDamagedAndSkipped) {
  // A picture with far more bytes than its size can need, a sound over the
  // limit, and captions whose sums leave 32 bits.
  kestro->SetMaxSoundBytes(tone.size() - 1);
  WriteLesson(
      dir.LibPath("hostile.dat"),
      {{.timer = 0, .type = "wav", .bytes = tone, .packed = true, .linked = -1},
       {.timer = 5, .type = "jpg", .bytes = red, .packed = true, .linked = 1},
       {.timer = 10, .type = "jpg", .bytes = blue + std::string(8u << 20, '\0'), .packed = true, .linked = 2},
       {.timer = 15, .type = "txt", .linked = 3, .text = "a", .x = INT_MAX, .w = 1, .txtTicks = 100},
       {.timer = 20, .type = "txt", .linked = 4, .text = "b", .y = INT_MAX, .h = 1, .txtTicks = 100},
       {.timer = 25,
        .type = "txt",
        .linked = 5,
        .text = "c",
        .w = 10,
        .h = 10,
        .txtStart = INT_MAX,
        .txtTicks = 1}});
  kestro->SetArchive(ClsPath("hostile.dat"));
  viewer.Show();
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(shown.size(), 6u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("danneggiata: 5 fotogrammi"), std::string::npos) << errors[0];
  EXPECT_EQ(Log().find("play"), std::string::npos) << "the sound is not played";
  std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
  EXPECT_TRUE(Near(seen->Canvas()->Pixel(40, 30), clRed)) << "the last good picture stays";
  EXPECT_FALSE(kestro->ExportAudio(dir.LibPath("out.wav")));
  // Within the limit the same sound plays and exports.
  kestro->SetMaxSoundBytes(tone.size());
  errors.clear();
  kestro->SetMode(kqPlaying);
  EXPECT_NE(Log().find("play"), std::string::npos);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("danneggiata: 4 fotogrammi"), std::string::npos) << errors[0];
  EXPECT_TRUE(kestro->ExportAudio(dir.LibPath("out.wav")));
  EXPECT_EQ(FileBytes(dir.Path("out.wav")), tone);
}

TEST(KestroPercent, IsComputedInSixtyFourBits) {
  struct Case {
    int row, length, percent;
  };
  for (Case c :
       {Case{65000, 600000, 10}, Case{30000000, 40000000, 75}, Case{5, 0, 0}, Case{600000, 600000, 100}})
    EXPECT_EQ(LessonPercent(c.row, c.length), c.percent) << c.row;
}

TEST_F(KestroPlay, ALessonWithoutRowsHasNoLength) {
  WriteLesson(dir.LibPath("empty.dat"), {});
  kestro->SetArchive(ClsPath("empty.dat"));
  EXPECT_EQ(kestro->GetTickLast(), 0);
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(kestro->GetTickLast(), 0);
  EXPECT_EQ(kestro->GetTickPosition(), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
}

}  // namespace
}  // namespace qarnapp::test
