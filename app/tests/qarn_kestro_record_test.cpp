// Recording lessons on the headless screen with the file-backed microphone.
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/tests/kestro_support.h"
#include "platform/text/tests/fixture.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/qarnaudio/wav.h"
#include "platform/vcl/tests/fixture.h"

namespace qarnapp::test {
namespace {

using namespace vcl;

// The JPEG the recorder must store for the capture window as it is now.
std::string ExpectedPicture(TForm& window, int quality) {
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(quality);
  TMemoryStream stream;
  ControlToBmp(&window, &stream, &jpeg, /*previous=*/nullptr);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

class KestroRecord : public KestroFixture {
 protected:
  // Records in a child process that runs during and is then killed (a
  // crash in the middle of a recording): what it wrote stays on disk.
  void KilledWhileRecording(const std::function<void()>& during) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kestro->SetMode(kqRecording);
      during();
      kill(getpid(), SIGKILL);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // Records for ms with appends every 150 ms kept short: a small window and
  // a thin microphone.
  void RecordShortAppends(int ms) {
    WriteTone(dir.Path("thin.wav"), 3000, 4000);
    qarnaudio::SetFileDevice(dir.Path("thin.wav"), dir.Path("speaker.wav"));
    window.SetBounds(kLeft, kTop, 8, 6);
    kestro->SetFlushMs(150);
    RecordFor(ms);
    ASSERT_TRUE(errors.empty());
  }
};

TEST_F(KestroRecord, WritesTheSoundRowThePointerRowAndOnePictureRowPerTick) {
  ASSERT_EQ(vcl::test::kHeadless, 0);
  const std::string red = ExpectedPicture(window, 80);
  const long long start = qarnbase::clsTimer::GetClock();
  kestro->SetMode(kqRecording);
  long long recorded = TimedPump(330);
  // The screen changes and the button goes down with the pointer at (20, 21)
  // of the window.
  window.SetColor(clBlue);
  const std::string blue = ExpectedPicture(window, 80);
  SimulatePointer(TPoint(kLeft + 20, kTop + 21), /*leftDown=*/true);
  SimulatePointer(TPoint(kLeft + 20, kTop + 21), /*leftDown=*/false);
  recorded += TimedPump(330);
  kestro->SetMode(kqStop);
  PumpUntilWaiting();
  const long long elapsed = qarnbase::clsTimer::GetClock() - start;
  EXPECT_TRUE(errors.empty());

  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 10u);
  // Row 0: the sound, a whole WAV file as long as the recording.
  EXPECT_EQ(rows[0].timer, 0);
  EXPECT_EQ(rows[0].type, "wav");
  ASSERT_GE(rows[0].bytes.size(), 44u);
  EXPECT_EQ(rows[0].bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(rows[0].bytes.substr(8, 4), "WAVE");
  // As long as the recording ran (the 660 ms pumped, longer on a busy
  // machine), never longer than the microphone, which keeps real time, had
  // to give (25 ms: one 20-ms read of it, and the clocks' rounding).
  EXPECT_GE(SoundMs(rows[0].bytes), recorded - 120);
  EXPECT_LE(SoundMs(rows[0].bytes), elapsed + 25);
  // Row 1: the pointer when the recording started, relative to the window.
  EXPECT_EQ(rows[1].timer, 1);
  EXPECT_EQ(rows[1].type, "mou");
  EXPECT_FALSE(rows[1].packed);
  EXPECT_EQ(rows[1].mouseX, 5);
  EXPECT_EQ(rows[1].mouseY, 6);

  // The pictures: each red one links to the first, which holds the bytes;
  // the first blue one is stored anew and the later ones link to it.
  int stored = -1, blues = 0, clicks = 0;
  for (size_t i = 2; i < rows.size(); ++i) {
    const FrameRow& r = rows[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.type, "jpg");
    EXPECT_GE(r.timer, rows[i - 1].timer);
    if (i > 2) {
      // About Interval apart: never early, and late only by the loop's
      // jitter (generous: a loaded test machine stretches it).
      EXPECT_GE(r.timer - rows[i - 1].timer, 45);
      EXPECT_LE(r.timer - rows[i - 1].timer, 400);
    }
    if (r.packed) {
      stored = static_cast<int>(i);
      EXPECT_EQ(r.linked, stored);
      EXPECT_TRUE(r.bytes == red || r.bytes == blue);
    } else {
      EXPECT_EQ(r.linked, stored);
    }
    if (rows[r.linked].bytes == blue) ++blues;
    if (r.flags == 1) {
      ++clicks;
      EXPECT_EQ(r.mouseX, 20);
      EXPECT_EQ(r.mouseY, 21);
    }
  }
  EXPECT_EQ(rows[2].bytes, red);
  EXPECT_TRUE(Near(JpegPixel(rows[2].bytes, 30, 30), clRed));
  // The first blue picture and at least one linked to it (a loaded machine
  // may fit fewer ticks into the 330 ms than the six due).
  EXPECT_GE(blues, 2);
  int packedPictures = 0;
  for (size_t i = 2; i < rows.size(); ++i) packedPictures += rows[i].packed;
  EXPECT_EQ(packedPictures, 2);
  // A press between two ticks is not lost, and counts once.
  EXPECT_EQ(clicks, 1);
}

TEST_F(KestroRecord, APauseStopsTheSoundSoSoundAndPicturesKeepTheSameTime) {
  // The recorder and its microphone keep real time, so the test counts the
  // time it let the recording run, however long each step took on a busy
  // machine. Two pauses of 900 ms.
  constexpr int kPause = 900;
  long long recorded = 0;
  kestro->SetMode(kqRecording);
  recorded += TimedPump(300);
  kestro->SetMode(kqPausing);
  Pump(kPause);
  kestro->SetMode(kqRestarting);
  recorded += TimedPump(300);
  kestro->SetMode(kqPausing);
  Pump(kPause);
  kestro->SetMode(kqRestarting);
  recorded += TimedPump(200);
  kestro->SetMode(kqStop);
  PumpUntilWaiting();

  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 10u);
  const int last = rows.back().timer;
  // The pictures' time is the time recorded, less what restarting the
  // microphone took; a pause is taken at the recorder's next tick, later
  // on a busy machine. Half a pause is more than any such delay and less
  // than a pause would add: the pauses are in neither the pictures nor the
  // sound.
  EXPECT_GT(last, 300);
  EXPECT_LT(last, recorded + kPause / 2);
  EXPECT_NEAR(SoundMs(rows[0].bytes), last, kPause / 2);
  for (size_t i = 3; i < rows.size(); ++i) EXPECT_LT(rows[i].timer - rows[i - 1].timer, kPause / 2) << i;
}

TEST_F(KestroRecord, RecordingOverALessonReplacesItOnlyOnceTheNewOneIsSaved) {
  RecordFor(300);
  const std::string first = dir.Read("lesson.dat");
  const size_t firstRows = ReadLesson(dir.LibPath("lesson.dat")).size();
  ASSERT_GT(firstRows, 4u);

  // A recorder killed in the middle of a recording leaves the old lesson.
  window.SetColor(clLime);
  ASSERT_NO_FATAL_FAILURE(KilledWhileRecording([this] { Pump(300); }));
  EXPECT_EQ(dir.Read("lesson.dat"), first);
  EXPECT_EQ(ReadLesson(dir.LibPath("lesson.dat")).size(), firstRows);
  const std::string killed = dir.Read("lesson.dat.recording");
  ASSERT_FALSE(killed.empty());

  // A recording that ends replaces the lesson whole: one sound row, times
  // from 0, only the new pictures. The working file the killed one left is
  // never taken over: the new one works under another name.
  RecordFor(200);
  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const FrameRow& r) { return r.type == "wav"; }), 1);
  EXPECT_EQ(rows[1].timer, 1);
  EXPECT_LE(rows.back().timer, 400);
  EXPECT_TRUE(Near(JpegPixel(rows[2].bytes, 10, 10), clLime));
  EXPECT_EQ(dir.Read("lesson.dat.recording"), killed);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lesson.dat.2.recording")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lesson.dat.2.recording.new")));
}

// What a lesson's pictures must hold: each picture row links to an
// earlier picture row that holds the bytes.
void ExpectPicturesLinked(const std::vector<FrameRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].type != "jpg") continue;
    SCOPED_TRACE(i);
    ASSERT_GE(rows[i].linked, 0);
    ASSERT_LE(static_cast<size_t>(rows[i].linked), i);
    EXPECT_EQ(rows[rows[i].linked].type, "jpg");
    EXPECT_TRUE(rows[rows[i].linked].packed);
  }
}

// Waits for the recorder killed in child and recovers the working file it
// left in dir into "lesson.dat": rows gets the lesson's rows, at least
// least, exactly the rows the working file held whole (a kill may cut its
// last append short) and the sound row; empty on a failure.
void RecoverTheKilled(pid_t child, const qarnbase::test::TempDir& dir, int least,
                      std::vector<FrameRow>& rows) {
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const clsString work = dir.LibPath("lesson.dat.recording");
  const int written = LessonRowCount(work, kLessonKey, /*recording=*/true);
  ASSERT_GE(written, least);
  AnsiString why;
  ASSERT_TRUE(RecoverRecording(work, dir.LibPath("lesson.dat"), kLessonKey, why)) << why.c_str();
  std::vector<FrameRow> read = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_EQ(read.size(), static_cast<size_t>(written) + 1);
  ASSERT_EQ(read[0].type, "wav");
  rows = std::move(read);
}

TEST_F(KestroRecord, ARecordingKilledMidwayIsRecoveredWithItsPicturesAndItsSound) {
  // The rows and the sound go into the working file as the recording goes:
  // a recorder killed leaves them up to its last append, and the recovery
  // makes them a lesson, its sound included.
  kestro->SetFlushMs(200);
  ASSERT_NO_FATAL_FAILURE(KilledWhileRecording([this] {
    PumpUntilRecorded(500);
    window.SetColor(clBlue);
    PumpUntilRecorded(1200);
  }));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lesson.dat")));
  const clsString work = dir.LibPath("lesson.dat.recording");
  // The kill may have cut an append short: the rows before it count.
  const int written = LessonRowCount(work, kLessonKey, /*recording=*/true);
  ASSERT_GE(written, 10);

  AnsiString why;
  const mode_t mask = ::umask(022);
  const bool recovered = RecoverRecording(work, dir.LibPath("lesson.dat"), kLessonKey, why);
  ::umask(mask);
  ASSERT_TRUE(recovered) << why.c_str();
  const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_EQ(rows.size(), static_cast<size_t>(written) + 1);
  ASSERT_EQ(rows[0].type, "wav");
  const int last = rows.back().timer;
  EXPECT_GE(last, 800);
  // The sound up to the last append, which came with the last rows.
  EXPECT_NEAR(SoundMs(rows[0].bytes), last, 150);
  ExpectPicturesLinked(rows);
  int red = 0, blue = 0;
  for (const FrameRow& r : rows)
    if (r.type == "jpg") (Near(JpegPixel(rows[r.linked].bytes, 10, 10), clRed) ? red : blue) += 1;
  EXPECT_GE(red, 3);
  EXPECT_GE(blue, 3);
  // Readable as a recorded lesson is, not private as a new archive.
  EXPECT_EQ(std::filesystem::status(dir.Path("lesson.dat")).permissions(), std::filesystem::perms(0644));
  // It plays: the player takes its sound whole.
  TQarnKestro player(nullptr);
  player.SetArchive(ClsPath("lesson.dat"));
  ASSERT_TRUE(player.Open(/*forRecording=*/false, /*loadExisting=*/true));
  EXPECT_TRUE(player.ExportAudio(dir.LibPath("back.wav"))) << player.AudioError().c_str();
  EXPECT_EQ(FileBytes(dir.Path("back.wav")), rows[0].bytes);

  // Cut inside its last append, it still gives the rows and the sound
  // appended before; a lesson cut so is refused as damaged.
  const std::string whole = dir.Read("lesson.dat.recording");
  dir.Write("cut.dat.recording", whole.substr(0, whole.size() - 40));
  EXPECT_FALSE(IsLessonFile(dir.LibPath("cut.dat.recording"), kLessonKey));
  ASSERT_TRUE(RecoverRecording(dir.LibPath("cut.dat.recording"), dir.LibPath("cut.dat"), kLessonKey, why))
      << why.c_str();
  const std::vector<FrameRow> before = ReadLesson(dir.LibPath("cut.dat"));
  ASSERT_GE(before.size(), 10u);
  EXPECT_LT(before.size(), rows.size());
  ASSERT_EQ(before[0].type, "wav");
  EXPECT_GT(SoundMs(before[0].bytes), 300);
  ExpectPicturesLinked(before);
}

// An append is whole or absent: a recording cut anywhere in its last two
// appends (the last one made at Stop) recovers with pictures and sound both
// up to the last whole append. Every 13th byte and every byte at the edges
// of an append here; every byte of a three-minute recording in the slow set.
TEST_F(KestroRecord, ACutAnywhereInAnAppendLeavesPicturesAndSoundToTheAppendBefore) {
  ASSERT_NO_FATAL_FAILURE(RecordShortAppends(500));
  RecoverEveryCutOfTheLastTwoAppends(dir, "lesson.dat", /*step=*/13);
}

namespace {

// A piece's bytes and its place among the pieces' bytes, in row at of q.
struct Piece {
  clsString frame;
  int start = 0;
};
Piece PieceAt(orvante::clsArchivio& a, int q, int row) {
  return {a.SqlGetTextFieldByNameRow(q, row, "Frame", -1), a.SqlGetIntFieldByNameRow(q, row, "TxtStart", -1)};
}
void PutPiece(orvante::clsArchivio& a, int q, int row, const Piece& piece) {
  a.SqlSetTextFieldByColumnRow(q, row, a.SqlGetFieldColumn(q, "Frame"), piece.frame, -1);
  a.SqlSetIntFieldByNameRow(q, row, "TxtStart", piece.start, -1);
}

}  // namespace

// Every piece of a recording's sound is checked as it is read: a piece that
// does not inflate, one repeated, one missing or two out of order end the
// sound there. What comes before plays, the rest is told as damage.
TEST_F(KestroRecord, TheSoundOfARecordingEndsAtItsFirstBadPiece) {
  kestro->SetFlushMs(150);
  ASSERT_NO_FATAL_FAILURE(KilledWhileRecording([this] { PumpUntilRecorded(1600); }));
  AnsiString why;
  ASSERT_TRUE(
      RecoverRecording(dir.LibPath("lesson.dat.recording"), dir.LibPath("whole.dat"), kLessonKey, why));
  const std::string wholeSound = ReadLesson(dir.LibPath("whole.dat"))[0].bytes;
  ASSERT_GT(SoundMs(wholeSound), 500);
  EXPECT_TRUE(InspectRecording(dir.LibPath("lesson.dat.recording"), kLessonKey).damage.IsEmpty());
  using Pieces = std::vector<int>;  // the pieces' rows in the frame query
  struct Lie {
    const char* what;
    int at;  // the first piece that lies; -1: the last
    void (*make)(orvante::clsArchivio& a, int q, const Pieces& p, size_t at);
  };
  const Lie lies[] = {
      {
          "noise",
          2,
          [](orvante::clsArchivio& a, int q, const Pieces& p, size_t at) {
            Piece noise = PieceAt(a, q, p[at]);
            for (int i = 0; i < noise.frame.Length(); ++i)
              noise.frame.Data()[i] = static_cast<char>(i * 7919 + 13);
            PutPiece(a, q, p[at], noise);
          },
      },
      {"noise first", 0,
       [](orvante::clsArchivio& a, int q, const Pieces& p, size_t at) {
         PutPiece(a, q, p[at], {clsString("\xFF\xFF\xFF\xFF"), 0});
       }},
      {"noise last", -1,
       [](orvante::clsArchivio& a, int q, const Pieces& p, size_t at) {
         PutPiece(a, q, p[at], {clsString("\xFF\xFF\xFF\xFF"), PieceAt(a, q, p[at]).start});
       }},
      {"the one before repeated", 2,
       [](orvante::clsArchivio& a, int q, const Pieces& p, size_t at) {
         PutPiece(a, q, p[at], PieceAt(a, q, p[at - 1]));
       }},
      {"two out of order", 1,
       [](orvante::clsArchivio& a, int q, const Pieces& p, size_t at) {
         const Piece first = PieceAt(a, q, p[at]);
         PutPiece(a, q, p[at], PieceAt(a, q, p[at + 1]));
         PutPiece(a, q, p[at + 1], first);
       }},
      {"missing", 2,
       [](orvante::clsArchivio& a, int q, const Pieces& p, size_t at) {
         for (size_t i = at; i + 1 < p.size(); ++i) PutPiece(a, q, p[i], PieceAt(a, q, p[i + 1]));
         PutPiece(a, q, p.back(), {clsString(), 0});
         a.SqlSetTextFieldByColumnRow(q, p.back(), a.SqlGetFieldColumn(q, "Type"), clsString("mou"), -1);
       }},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    orvante::clsArchivio archive;
    orvante::clsArchivio::clsLoadArchive options;
    options.Key = kLessonKey;
    options.ReadOnly = true;
    ASSERT_EQ(archive.LoadArchive(dir.LibPath("lesson.dat.recording"), &options), 1);
    const int q = archive.SqlQuery("select * from Frames order by Timer,idFrame", 0, clsString());
    Pieces pieces;
    for (int r = 0; r < archive.SqlGetRowCount(q); ++r)
      if (archive.SqlGetTextFieldByNameRow(q, r, "Type", -1).Compare("wav+") == 0) pieces.push_back(r);
    ASSERT_GE(pieces.size(), 4u);
    const size_t at = lie.at < 0 ? pieces.size() - 1 : static_cast<size_t>(lie.at);
    lie.make(archive, q, pieces, at);
    clsString built;
    ASSERT_TRUE(archive.SaveAs(dir.LibPath("lie.dat.recording"), archive.GetUserRelease(built), kLessonKey,
                               /*backup=*/false, /*structureMode=*/false, /*changesOnly=*/false,
                               clsString()));
    const tagRecordingState state = InspectRecording(dir.LibPath("lie.dat.recording"), kLessonKey);
    EXPECT_NE(std::string(state.damage.c_str()).find("audio"), std::string::npos) << state.damage.c_str();
    std::filesystem::remove(dir.Path("lie.dat"));
    ASSERT_TRUE(RecoverRecording(dir.LibPath("lie.dat.recording"), dir.LibPath("lie.dat"), kLessonKey, why));
    const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lie.dat"));
    if (at == 0) {
      EXPECT_NE(rows[0].type, "wav");
      continue;
    }
    // The sound of the pieces before the lie: the whole one's beginning.
    ASSERT_EQ(rows[0].type, "wav");
    ASSERT_GT(rows[0].bytes.size(), 44u);
    const std::string samples = rows[0].bytes.substr(44);
    EXPECT_LT(samples.size(), wholeSound.size() - 44);
    EXPECT_EQ(wholeSound.substr(44, samples.size()), samples);
  }
}

// A byte of a recording changed anywhere in its last three appends (a disk
// that went bad, not a crash) is damage: the rows of every append before
// the changed one are offered, and the rest is said to be damaged, never
// taken for a cut the recovery may drop. Every seventh byte, and every
// byte within 8 of where an append begins or the file ends (each byte
// passes too: 37 s in the checked build).
TEST_F(KestroRecord, AChangedByteOfAnAppendKeepsEveryAppendBeforeItAndIsDamage) {
  ASSERT_NO_FATAL_FAILURE(RecordShortAppends(900));
  const std::string whole = dir.Read("lesson.dat");
  const std::vector<size_t> starts = AppendStarts(whole, 3);
  ASSERT_EQ(starts.size(), 3u);
  // The rows of the file up to each append (starts run from the last).
  std::vector<int> rowsBefore;
  for (size_t start : starts) {
    dir.Write("cut.dat.recording", whole.substr(0, start));
    rowsBefore.push_back(LessonRowCount(dir.LibPath("cut.dat.recording"), kLessonKey, /*recording=*/true));
    ASSERT_GT(rowsBefore.back(), 0);
  }
  const int all = LessonRowCount(dir.LibPath("lesson.dat"), kLessonKey, /*recording=*/true);
  ASSERT_GT(all, rowsBefore[0]);
  auto nearEdge = [&](size_t at) {
    for (size_t edge : {starts[2], starts[1], starts[0], whole.size()})
      if (at + 8 >= edge && at <= edge + 8) return true;
    return false;
  };
  for (size_t at = starts[2]; at < whole.size(); ++at) {
    if ((at - starts[2]) % 7 != 0 && !nearEdge(at)) continue;
    SCOPED_TRACE(testing::Message() << "byte " << at << " of " << whole.size());
    std::string bytes = whole;
    bytes[at] = static_cast<char>(~bytes[at]);
    dir.Write("flip.dat.recording", bytes);
    const tagRecordingState state = InspectRecording(dir.LibPath("flip.dat.recording"), kLessonKey);
    const size_t block = at >= starts[0] ? 0 : at >= starts[1] ? 1 : 2;
    ASSERT_FALSE(state.cutShort);
    if (state.damage.IsEmpty()) {
      ASSERT_EQ(state.rows, all);
    } else {
      ASSERT_GE(state.rows, rowsBefore[block]) << state.damage.c_str();
    }
  }
}

// A thin microphone for the recorder, and its sound's bound at 300 ms of
// its 22,050 samples a second with the header, to the byte; the bound.
uint64_t ThinMicrophoneAndASoundBound(const qarnbase::test::TempDir& dir, TQarnKestro& kestro) {
  WriteTone(dir.Path("thin.wav"), 3000, 4000);
  qarnaudio::SetFileDevice(dir.Path("thin.wav"), dir.Path("speaker.wav"));
  const uint64_t bound = qarnaudio::kWavHeaderSize + 2 * 6615;
  kestro.SetMaxSoundBytes(bound);
  return bound;
}

// A recording whose sound reaches MaxSoundBytes says so at the tick that
// reaches it, without a box, ends its sound there and goes on with its
// pictures: what it wrote, it plays.
TEST_F(KestroRecord, ASoundAtItsBoundEndsAtItsTickAndPlays) {
  const uint64_t bound = ThinMicrophoneAndASoundBound(dir, *kestro);
  // No append before Stop: only a tick can meet the bound.
  kestro->SetFlushMs(0);
  kestro->SetMode(kqRecording);
  PumpUntil([&] { return !notices.empty(); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("MaxSoundMB"), std::string::npos) << notices[0];
  EXPECT_EQ(kestro->GetMode(), kqRecording);
  EXPECT_EQ(kestro->MediaPlayer()->Mode(), mpStopped);
  Pump(200);
  kestro->SetMode(kqStop);
  PumpUntilWaiting();
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(notices.size(), 1u);
  const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_EQ(rows[0].type, "wav");
  EXPECT_EQ(rows[0].bytes.size(), bound);
  EXPECT_GE(rows.back().timer, 500);
  TQarnKestro player(nullptr);
  player.SetMaxSoundBytes(bound);
  player.SetArchive(ClsPath("lesson.dat"));
  ASSERT_TRUE(player.Open(/*forRecording=*/false, /*loadExisting=*/true));
  EXPECT_TRUE(player.ExportAudio(dir.LibPath("back.wav"))) << player.AudioError().c_str();
  EXPECT_EQ(FileBytes(dir.Path("back.wav")), rows[0].bytes);
  EXPECT_EQ(SoundMs(rows[0].bytes), 300);
}

// A dialog service that answers nothing: a person away from the desk, who
// leaves a box open until the recorder is killed.
class clsUnansweredDialogs : public TDialogService {
 public:
  TDialogAnswer Ask(const TDialogRequest&) override {
    for (;;) pause();
  }
};

// A recording that passes its sound's bound goes on appending with nobody to
// answer anything; killed later, it is recovered up to its last append with
// the sound to its bound.
TEST_F(KestroRecord, ARecordingPastItsSoundBoundKilledLaterKeepsEveryAppend) {
  const uint64_t bound = ThinMicrophoneAndASoundBound(dir, *kestro);
  kestro->SetFlushMs(100);
  const clsString work = dir.LibPath("lesson.dat.recording");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As in the program: what is reported goes to a box.
    vcl::Application->OnException = nullptr;
    kestro->OnNotice = nullptr;
    static clsUnansweredDialogs away;
    SetDialogService(&away);
    kestro->SetMode(kqRecording);
    for (;;) Pump(100);
  }
  // Killed once its appends hold 40 rows (at 50 ms a tick, several times
  // the 300 ms of its sound), or after half a minute without them.
  const long long end = qarnbase::clsTimer::GetClock() + 30000;
  while (LessonRowCount(work, kLessonKey, /*recording=*/true) < 40 && qarnbase::clsTimer::GetClock() < end)
    qarnbase::SleepMs(20);
  kill(child, SIGKILL);
  std::vector<FrameRow> rows;
  RecoverTheKilled(child, dir, 40, rows);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].bytes.size(), bound);
}

TEST_F(KestroRecord, RowsLeaveMemoryOnceAppendedAndTheLessonKeepsThemAll) {
  kestro->SetFlushMs(150);
  kestro->SetMode(kqRecording);
  int most = 0;
  for (int i = 0; i < 30; ++i) {
    Pump(50);
    if (i == 15) window.SetColor(clBlue);
    most = std::max(most, kestro->RowsInMemory());
  }
  kestro->SetMode(kqStop);
  PumpUntilWaiting();
  EXPECT_TRUE(errors.empty());
  const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  const auto pictures =
      std::count_if(rows.begin(), rows.end(), [](const FrameRow& r) { return r.type == "jpg"; });
  ASSERT_GE(pictures, 15);
  // The sound row and the few rows of one append's time, never the lesson.
  EXPECT_LE(most, 8);
  const auto pieces =
      std::count_if(rows.begin(), rows.end(), [](const FrameRow& r) { return r.type == "wav+"; });
  EXPECT_GE(pieces, 3);
  EXPECT_EQ(rows[0].type, "wav");
  EXPECT_NEAR(SoundMs(rows[0].bytes), rows.back().timer, 150);
  ExpectPicturesLinked(rows);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i].timer, rows[i - 1].timer) << i;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lesson.dat.recording")));
}

TEST_F(KestroRecord, LeavingAndResumingARecordingKeepsItsRows) {
  // Each part records for 200 ms and until it has three rows more in
  // memory: a loaded machine takes fewer pictures in a fixed time.
  auto recordRows = [&] {
    const int before = kestro->RowsInMemory();
    Pump(200);
    const long long end = qarnbase::clsTimer::GetClock() + 5000;
    while (kestro->RowsInMemory() < before + 3 && qarnbase::clsTimer::GetClock() < end) Pump(5);
  };
  kestro->SetMode(kqRecording);
  recordRows();
  kestro->SetMode(kqWaiting);
  Pump(100);
  // Nothing plays over the lesson being recorded.
  kestro->SetMode(kqPlaying);
  EXPECT_EQ(kestro->GetMode(), kqWaiting);
  EXPECT_FALSE(kestro->Open(/*forRecording=*/false, /*loadExisting=*/true));
  EXPECT_TRUE(kestro->RecordingOpen());
  window.SetColor(clBlue);
  kestro->SetMode(kqRecording);
  recordRows();
  kestro->SetMode(kqStop);
  PumpUntilWaiting();

  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  int red = 0, blue = 0;
  for (size_t i = 2; i < rows.size(); ++i) {
    const std::string& bytes = rows[rows[i].linked].bytes;
    (Near(JpegPixel(bytes, 10, 10), clRed) ? red : blue) += 1;
  }
  EXPECT_GE(red, 2);
  EXPECT_GE(blue, 2);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const FrameRow& r) { return r.type == "wav"; }), 1);
}

TEST_F(KestroRecord, ASeekWhileRecordingNeverEndsTheRecording) {
  kestro->SetMode(kqRecording);
  Pump(200);
  kestro->SetTickPosition(100);  // a click on the time strip
  EXPECT_EQ(kestro->GetMode(), kqRecording);
  Pump(200);
  EXPECT_EQ(kestro->GetMode(), kqRecording);
  EXPECT_TRUE(kestro->RecordingOpen());
  kestro->SetMode(kqStop);
  PumpUntilWaiting();
  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_GT(rows.back().timer, 250);  // the rows went on after the click
}

TEST_F(KestroRecord, ALeftPauseEndsWhenTheRecordingIsResumed) {
  // The time the recording ran, as the test counts it however long each
  // pump takes on a busy machine, and the 750 ms it did not.
  long long recorded = 0;
  constexpr int kLeft = 150 + 600;
  kestro->SetMode(kqRecording);
  recorded += TimedPump(250);
  kestro->SetMode(kqPausing);
  Pump(150);
  kestro->SetMode(kqWaiting);
  Pump(600);
  kestro->SetMode(kqRecording);
  recorded += TimedPump(250);
  kestro->SetMode(kqStop);
  PumpUntilWaiting();
  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 6u);
  // Half the time left out is more than the recorder's ticks are late on a
  // busy machine and less than that time would add, to the pictures or to
  // the sound.
  EXPECT_NEAR(SoundMs(rows[0].bytes), rows.back().timer, kLeft / 2);
  EXPECT_LT(rows.back().timer, recorded + kLeft / 2);
}

TEST_F(KestroRecord, ClosingTheControlWhileRecordingSavesTheLesson) {
  kestro->SetMode(kqRecording);
  PumpUntilRecorded(250);
  kestro.reset();
  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0].type, "wav");
  EXPECT_GT(SoundMs(rows[0].bytes), 150);
  EXPECT_EQ(rows[2].type, "jpg");
}

TEST_F(KestroRecord, RowsWithoutAWindowOrAPictureFollowTheirRules) {
  ASSERT_TRUE(kestro->Open(/*forRecording=*/true, /*loadExisting=*/true));
  // Without a window: no kind, no bytes, no pointer.
  kestro->SetFrame(nullptr);
  EXPECT_EQ(kestro->PushFrame(10, /*pointerOnly=*/false, "", 0, 0, 0, 0, 0, 0), 2);
  kestro->SetFrame(&window);
  // Two equal captures: bytes in the first only, both linked to it.
  EXPECT_EQ(kestro->PushFrame(20, /*pointerOnly=*/false, "", 0, 0, 0, 0, 0, 0), 3);
  EXPECT_EQ(kestro->PushFrame(30, /*pointerOnly=*/false, "", 0, 0, 0, 0, 0, 0), 4);
  // The arguments of a caption row are written as given.
  EXPECT_EQ(kestro->PushFrame(40, /*pointerOnly=*/true, "ciao", 1, 2, 3, 4, 5, 6), 5);
  kestro->CloseOutput();

  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[2].type, "");
  EXPECT_FALSE(rows[2].packed);
  EXPECT_EQ(rows[2].mouseX, -1);
  EXPECT_EQ(rows[2].mouseY, -1);
  EXPECT_TRUE(rows[3].packed);
  EXPECT_FALSE(rows[4].packed);
  EXPECT_EQ(rows[3].linked, 3);
  EXPECT_EQ(rows[4].linked, 3);
  EXPECT_EQ(rows[5].type, "mou");
  EXPECT_EQ(rows[5].text, "ciao");
  EXPECT_EQ(
      (std::vector<int>{rows[5].x, rows[5].y, rows[5].w, rows[5].h, rows[5].txtStart, rows[5].txtTicks}),
      (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(KestroRecord, DamagedOrForeignFilesAreReportedAndLeftAsTheyWere) {
  RecordFor(150);
  const std::string lesson = dir.Read("lesson.dat");
  // A lesson of another key, an archive without frames, one whose "Frames"
  // table is another's, lessons cut short and a file that is no archive.
  {
    orvante::clsArchivio other;
    ASSERT_TRUE(other.New(dir.LibPath("other.dat"), clsString(), kLessonKey, /*backup=*/false));
    orvante::clsArchivio frames;
    ASSERT_TRUE(frames.New(dir.LibPath("frames.dat"), clsString(), kLessonKey, /*backup=*/false));
    frames.CreateTable(orvante::clsTableInfo(/*owner=*/nullptr, "Frames", "idFrame,Timer", "LL"));
    ASSERT_TRUE(frames.Save(/*backup=*/false, /*changesOnly=*/false));
  }
  std::ofstream(dir.Path("cut.dat"), std::ios::binary) << lesson.substr(0, lesson.size() / 2);
  std::ofstream(dir.Path("end.dat"), std::ios::binary) << lesson.substr(0, lesson.size() - 3);
  std::ofstream(dir.Path("text.dat"), std::ios::binary) << "not a lesson at all";
  TQarnKestro otherKey(nullptr);
  otherKey.SetKey(42);
  otherKey.SetArchive(ClsPath("lesson.dat"));
  for (const char* name : {"other.dat", "frames.dat", "cut.dat", "end.dat", "text.dat"}) {
    SCOPED_TRACE(name);
    const std::string before = dir.Read(name);
    kestro->SetArchive(ClsPath(name));
    try {
      kestro->Open(/*forRecording=*/false, /*loadExisting=*/true);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message.Pos(name), 0) << e.Message.c_str();
    }
    EXPECT_EQ(dir.Read(name), before);
  }
  EXPECT_THROW(otherKey.Open(/*forRecording=*/false, /*loadExisting=*/true), Exception);
  EXPECT_EQ(dir.Read("lesson.dat"), lesson);

  // A recording that cannot create its file says so and stops.
  kestro->SetArchive(ClsPath("missing\\folder\\lesson.dat"));
  kestro->SetMode(kqRecording);
  EXPECT_EQ(kestro->GetMode(), kqStop);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Non posso creare la lezione"), std::string::npos);
  EXPECT_FALSE(kestro->RecordingOpen());
}

// A lesson that cannot be saved (a full disk: a small tmpfs filled up) says
// why, with the lesson's name as the system shows it: the appends that fail
// while it records tell it once, without a box, naming the file once, and
// retry without a word until Stop.
TEST_F(KestroRecord, ASaveOnAFullDiskSaysWhyOnce) {
  qarntext::test::SmallDisk disk(2048);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  // A recording that cannot start names the lesson asked for (not its
  // working files) and the reason.
  disk.Fill();
  kestro->SetArchive(disk.Path("L0.dat").c_str());
  kestro->SetMode(kqRecording);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Non posso creare la lezione \"" + disk.Path("L0.dat") + "\": No space left on device");
  EXPECT_NE(kestro->GetMode(), kqRecording);
  errors.clear();
  disk.Free();
  kestro->SetArchive(disk.Path("L1.dat").c_str());
  kestro->SetFlushMs(50);
  kestro->SetMode(kqRecording);
  ASSERT_EQ(kestro->GetMode(), kqRecording);
  Pump(150);
  disk.Fill();
  PumpUntil([&] { return !notices.empty(); });
  // The appends that fail after the first say nothing more.
  Pump(400);
  // Told while it records, never asked: the recording goes on.
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(notices.size(), 1u);
  const std::string path = "\"" + disk.Path("L1.dat.recording") + "\"";
  EXPECT_EQ(notices[0].rfind("Non posso salvare la registrazione in " + path + ": ", 0), 0u) << notices[0];
  EXPECT_EQ(notices[0].find(disk.Path("L1.dat")), notices[0].rfind(disk.Path("L1.dat"))) << notices[0];
  EXPECT_NE(notices[0].find("No space left on device"), std::string::npos) << notices[0];
  EXPECT_EQ(kestro->GetMode(), kqRecording);
  kestro->SetMode(kqStop);
  PumpUntil([&] { return !errors.empty(); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Non ho potuto salvare la lezione \"" + disk.Path("L1.dat") + "\": ", 0), 0u)
      << errors[0];
  EXPECT_NE(errors[0].find("No space left on device"), std::string::npos) << errors[0];
  // The recording stays, to be offered back; no lesson half written.
  EXPECT_TRUE(std::filesystem::exists(disk.Path("L1.dat.recording")));
  EXPECT_FALSE(std::filesystem::exists(disk.Path("L1.dat")));
  disk.Free();
  AnsiString why;
  EXPECT_TRUE(
      RecoverRecording(disk.Path("L1.dat.recording").c_str(), disk.Path("L1.dat").c_str(), kLessonKey, why))
      << why.c_str();
  const std::vector<FrameRow> rows = ReadLesson(disk.Path("L1.dat").c_str());
  ASSERT_GE(rows.size(), 2u);
}

// A working file removed under a recording (by hand: no kestro removes one
// it does not hold) makes the next append fail with that reason; what the
// recording still holds in memory is saved beside the lesson at Stop.
TEST_F(KestroRecord, AnAppendThatFindsItsFileGoneFailsAndKeepsWhatIsInMemory) {
  kestro->SetFlushMs(60);
  kestro->SetMode(kqRecording);
  Pump(150);
  ASSERT_TRUE(std::filesystem::remove(dir.Path("lesson.dat.recording")));
  PumpUntil([&] { return !notices.empty(); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("removed or replaced"), std::string::npos) << notices[0];
  kestro->SetMode(kqStop);
  PumpUntil([&] { return !errors.empty(); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("lesson (ultime righe).dat"), std::string::npos) << errors[0];
  const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson (ultime righe).dat"));
  EXPECT_GE(rows.size(), 3u);
  for (const FrameRow& r : rows) EXPECT_TRUE(r.type == "jpg" || r.type == "mou") << r.type;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lesson.dat")));
}

// A lesson recorded again keeps who may read it; a new one gets the mode of
// any new file, not the working file's private one.
// A lesson reached through a link stays one: Stop replaces the file the
// link leads to (there or not yet, through a chain of links, in a folder
// whose name a library path cannot hold), and nothing else is left.
TEST_F(KestroRecord, StopReplacesTheLessonALinkLeadsTo) {
  namespace fs = std::filesystem;
  for (const std::string folder : {"store", "\xe6\x97\xa5\xe6\x9c\xac"})
    for (const bool chained : {false, true})
      for (const bool present : {true, false}) {
        SCOPED_TRACE(folder + (chained ? " chained" : " direct") + (present ? " to a file" : " dangling"));
        fs::remove_all(dir.Path(folder));
        fs::create_directory(dir.Path(folder));
        const std::string real = folder + "/real.dat";
        if (present) dir.Write(real, "old");
        fs::remove(dir.Path("lesson.dat"));
        fs::remove(dir.Path("hop.dat"));
        fs::create_symlink(chained ? "hop.dat" : real, dir.Path("lesson.dat"));
        if (chained) fs::create_symlink(real, dir.Path("hop.dat"));
        RecordFor(100);
        EXPECT_TRUE(errors.empty());
        errors.clear();
        EXPECT_TRUE(fs::is_symlink(dir.Path("lesson.dat")));
        EXPECT_TRUE(!chained || fs::is_symlink(dir.Path("hop.dat")));
        EXPECT_GE(ReadLesson(dir.LibPath("lesson.dat")).size(), 2u);
        EXPECT_NE(dir.Read(real), "old");
        EXPECT_FALSE(fs::exists(dir.Path("lesson.dat.recording")));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path(folder)), {}), 1) << "only the lesson";
      }
}

TEST_F(KestroRecord, ARecordedLessonKeepsItsFileMode) {
  RecordFor(100);
  const mode_t mask = ::umask(022);
  RecordFor(100);
  EXPECT_EQ(std::filesystem::status(dir.Path("lesson.dat")).permissions(), std::filesystem::perms(0644));
  std::filesystem::permissions(dir.Path("lesson.dat"), std::filesystem::perms(0640));
  RecordFor(100);
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(dir.Path("lesson.dat")).permissions(), std::filesystem::perms(0640));
  EXPECT_TRUE(errors.empty());
}

// What says "this is a lesson" is what opens one: a change block that
// deletes the row of the largest id is damage (no writer of blocks deletes
// rows), so such a file is no lesson, and as a recording it offers the rows
// before the block with the damage told; the recovery of something that is
// no recording says so in the library's text.
TEST_F(KestroRecord, ALessonIsWhatTheRecorderCanOpen) {
  RecordFor(100);
  orvante::clsArchivio archive;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = kLessonKey;
  ASSERT_EQ(archive.LoadArchive(dir.LibPath("lesson.dat"), &options), 1);
  const unsigned id = static_cast<unsigned>(archive.FindRowSet("Frames")->GetTableId());
  ASSERT_LT(id, 0x80u);
  std::string bytes = dir.Read("lesson.dat");
  bytes += std::string("\x03\x05") + static_cast<char>(id) +
           "\x06\xFF\xFF\xFF\xFF\x07\x45\xFF\xFF\xFF\xFF\x07\x07\x04";
  dir.Write("deleted.dat", bytes);
  const bool lesson = IsLessonFile(dir.LibPath("deleted.dat"), kLessonKey);
  bool opened = true;
  kestro->SetArchive(ClsPath("deleted.dat"));
  try {
    kestro->Open(/*forRecording=*/false, /*loadExisting=*/true);
  } catch (const Exception&) {
    opened = false;
  }
  EXPECT_EQ(lesson, opened);
  EXPECT_FALSE(opened);
  dir.Write("deleted.dat.recording", bytes);
  const tagRecordingState state = InspectRecording(dir.LibPath("deleted.dat.recording"), kLessonKey);
  EXPECT_EQ(state.rows, LessonRowCount(dir.LibPath("lesson.dat"), kLessonKey));
  EXPECT_FALSE(state.damage.IsEmpty());
  AnsiString why;
  dir.Write("text.dat.recording", "not a recording");
  EXPECT_FALSE(RecoverRecording(dir.LibPath("text.dat.recording"), dir.LibPath("text.dat"), kLessonKey, why));
  EXPECT_STREQ(why.c_str(), "non \xE8 una registrazione di Kestro");
}

TEST_F(KestroRecord, ArchivePathsUseBackslashes) {
  kestro->SetArchive("a/b/c.dat");
  EXPECT_STREQ(kestro->Archive().c_str(), "a\\b\\c.dat");
}

}  // namespace
}  // namespace qarnapp::test
