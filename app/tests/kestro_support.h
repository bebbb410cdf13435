// A recorder on the headless screen for the lesson tests: a capture window
// the tests paint, the file-backed microphone and speaker, the event loop
// run for a while, and the rows of a lesson file read back with a plain
// archive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "QarnBase/numeric.h"
#include "QarnBase/tests/test_support.h"
#include "QarnBase/timer.h"
#include "QarnOrvante/archive/archive.h"
#include "app/qarn_kestro.h"
#include "platform/qarnaudio/device.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/mplayer.h"
#include "platform/vcl/pointer_state.h"

namespace qarnapp::test {

// One row of a lesson file, the picture or sound bytes unpacked.
struct FrameRow {
  int timer = 0;
  std::string type = {};
  std::string bytes = {};  // unpacked Frame; empty when the row holds none
  bool packed = false;     // Frame held bytes
  int linked = 0;
  int mouseX = 0, mouseY = 0, flags = 0;
  std::string text = {};
  int x = 0, y = 0, w = 0, h = 0, txtStart = 0, txtTicks = 0;
};

// Every row of the lesson at path in the frame query's order; fails the
// test when the file does not load as a lesson. A sound row's bytes are its
// whole sound, its "wav+" rows joined to it.
inline std::vector<FrameRow> ReadLesson(const clsString& path, int key = kLessonKey) {
  orvante::clsArchivio archive;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = key;
  std::vector<FrameRow> rows;
  EXPECT_EQ(archive.LoadArchive(path, &options), 1);
  EXPECT_FALSE(archive.IsCorrupted());
  int q = archive.SqlQuery("select * from Frames order by Timer,idFrame", 0, clsString());
  EXPECT_GE(q, 0);
  if (q < 0) return rows;
  for (archive.SqlFirst(q); !archive.SqlEof(q); archive.SqlNext(q)) {
    FrameRow r;
    r.timer = archive.SqlGetIntFieldByName(q, "Timer", -1);
    r.type = archive.SqlGetTextFieldByName(q, "Type", -1).c_str();
    clsString frame = archive.SqlGetTextFieldByName(q, "Frame", -1);
    r.packed = !frame.IsEmpty();
    if (r.type == "wav+") {
      r.bytes.assign(frame.Data(), frame.Length());
      rows.push_back(r);
      continue;
    }
    if (r.type == "wav")
      for (int next = archive.SqlGetCurrentRow(q) + 1; next < archive.SqlGetRowCount(q); ++next)
        if (archive.SqlGetTextFieldByNameRow(q, next, "Type", -1).Compare("wav+") == 0)
          frame.Append(archive.SqlGetTextFieldByNameRow(q, next, "Frame", -1));
    if (r.packed) {
      EXPECT_TRUE(frame.Decompress());
      r.bytes.assign(frame.Data(), frame.Length());
    }
    r.linked = archive.SqlGetIntFieldByName(q, "LinkedFrame", -1);
    r.mouseX = archive.SqlGetIntFieldByName(q, "MouseX", -1);
    r.mouseY = archive.SqlGetIntFieldByName(q, "MouseY", -1);
    r.flags = archive.SqlGetIntFieldByName(q, "MouseFlags", -1);
    r.text = archive.SqlGetTextFieldByName(q, "Text", -1).c_str();
    r.x = archive.SqlGetIntFieldByName(q, "X", -1);
    r.y = archive.SqlGetIntFieldByName(q, "Y", -1);
    r.w = archive.SqlGetIntFieldByName(q, "W", -1);
    r.h = archive.SqlGetIntFieldByName(q, "H", -1);
    r.txtStart = archive.SqlGetIntFieldByName(q, "TxtStart", -1);
    r.txtTicks = archive.SqlGetIntFieldByName(q, "TxtTicks", -1);
    rows.push_back(r);
  }
  return rows;
}

// Sets the current row of the frame query q to r (its bytes packed when
// r.packed).
inline void SetFrameRow(orvante::clsArchivio& archive, int q, const FrameRow& r) {
  clsString frame;
  frame.Assign(static_cast<int>(r.bytes.size()), r.bytes.data(), 0);
  if (r.packed) frame.Compress();
  archive.SqlSetIntFieldByName(q, "Timer", r.timer, -1);
  archive.SqlSetTextFieldByName(q, "Type", r.type.c_str(), -1);
  archive.SqlSetTextFieldByName(q, "Frame", frame, -1);
  archive.SqlSetTextFieldByName(q, "Text", r.text.c_str(), -1);
  archive.SqlSetIntFieldByName(q, "LinkedFrame", r.linked, -1);
  archive.SqlSetIntFieldByName(q, "MouseX", r.mouseX, -1);
  archive.SqlSetIntFieldByName(q, "MouseY", r.mouseY, -1);
  archive.SqlSetIntFieldByName(q, "MouseFlags", r.flags, -1);
  archive.SqlSetIntFieldByName(q, "X", r.x, -1);
  archive.SqlSetIntFieldByName(q, "Y", r.y, -1);
  archive.SqlSetIntFieldByName(q, "W", r.w, -1);
  archive.SqlSetIntFieldByName(q, "H", r.h, -1);
  archive.SqlSetIntFieldByName(q, "TxtStart", r.txtStart, -1);
  archive.SqlSetIntFieldByName(q, "TxtTicks", r.txtTicks, -1);
}

inline constexpr const char* kTestFrameQuery = "select * from Frames order by Timer,idFrame";

// Writes a lesson file holding rows (bytes packed when not empty), in the
// order given, with the key.
inline void WriteLesson(const clsString& path, const std::vector<FrameRow>& rows, int key = kLessonKey) {
  orvante::clsArchivio archive;
  ASSERT_TRUE(archive.New(path, clsString(), key, /*backup=*/false));
  archive.CreateTable(orvante::clsTableInfo(
      /*owner=*/nullptr, "Frames",
      "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,TxtStart,TxtTicks",
      "LLTTTLLLLLLLLLL", "idFrame", "Timer,idFrame", clsString(), 0, /*widths=*/nullptr, 2, 0, 1));
  int q = archive.SqlQuery(kTestFrameQuery, 0, clsString());
  ASSERT_GE(q, 0);
  for (const FrameRow& r : rows) {
    archive.SqlNewDataRow(q, /*transient=*/false);
    SetFrameRow(archive, q, r);
  }
  ASSERT_TRUE(archive.Save(/*backup=*/false, /*changesOnly=*/false));
}

// Writes a lesson as a recording leaves one: an empty lesson, then each of
// blocks appended to the file as a change block of its own.
inline void WriteAppendedLesson(const clsString& path, const std::vector<std::vector<FrameRow>>& blocks,
                                int key = kLessonKey) {
  WriteLesson(path, {}, key);
  orvante::clsArchivio archive;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = key;
  ASSERT_EQ(archive.LoadArchive(path, &options), 1);
  for (const std::vector<FrameRow>& block : blocks) {
    int q = archive.SqlQuery(kTestFrameQuery, 0, clsString());
    ASSERT_GE(q, 0);
    for (const FrameRow& r : block) {
      archive.SqlNewDataRow(q, /*transient=*/false);
      SetFrameRow(archive, q, r);
    }
    archive.SqlClose(q);
    ASSERT_TRUE(archive.AppendRowChanges("Frames", -1)) << archive.GetSaveFailure().c_str();
    // The rows appended leave memory, as a recording's do.
    orvante::clsRowSet* frames = archive.FindRowSet("Frames");
    for (int row = frames->GetRowCount() - 1; row >= 0; --row)
      if (frames->GetRow(row)) frames->RemoveRow(row);
  }
}

// The bytes of the picture as a JPEG of that quality.
inline std::string JpegBytes(vcl::TBitmap& bitmap, int quality) {
  vcl::TJPEGImage jpeg;
  jpeg.SetCompressionQuality(quality);
  jpeg.Assign(bitmap);
  vcl::TMemoryStream stream;
  jpeg.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The bytes of a JPEG of a plain picture.
inline std::string JpegOf(int width, int height, vcl::TColor colour) {
  vcl::TBitmap bitmap;
  bitmap.SetSize(width, height);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect(vcl::TRect(0, 0, width, height));
  return JpegBytes(bitmap, 90);
}

// The bytes of a file ("" when missing).
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tone of the given length, for the file-backed microphone.
inline void WriteTone(const std::string& path, int ms, uint32_t rate = 22050) {
  qarnaudio::clsSound tone;
  tone.format = {rate, 1};
  const size_t frames = static_cast<size_t>(rate) * ms / 1000;
  for (size_t i = 0; i < frames; ++i) tone.samples.push_back(static_cast<int16_t>((i % 50) * 400 - 10000));
  qarnaudio::WriteSoundFile(path, tone, qarnaudio::SoundFileType::Wav);
}

// The length in ms of a WAV or MP3 held in bytes.
// Runs the event loop (pump, a few ms at a time) until kestro's recording
// holds ms of sound (at most 10 s more): the microphone is read on a thread
// of its own, which a busy machine may run late, so a fixed time may record
// much less.
template <typename Pump>
void PumpUntilRecorded(const TQarnKestro& kestro, int ms, Pump pump) {
  const long long end = qarnbase::clsTimer::GetClock() + ms + 10000;
  while (kestro.MediaPlayer() && kestro.MediaPlayer()->Position() < ms &&
         qarnbase::clsTimer::GetClock() < end)
    pump(10);
}

inline int64_t SoundMs(const std::string& bytes) {
  return qarnaudio::DecodeSound(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Milliseconds();
}

// The colour at (x, y) of a JPEG held in bytes.
inline vcl::TColor JpegPixel(const std::string& bytes, int x, int y) {
  vcl::TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int>(bytes.size()));
  stream.SetPosition(0);
  vcl::TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  return jpeg.Bitmap()->Canvas()->Pixel(x, y);
}

// Near: each channel within 24 of the other's (JPEG is lossy).
inline bool Near(vcl::TColor a, vcl::TColor b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(vcl::GetRValue(a), vcl::GetRValue(b)) < 24 && d(vcl::GetGValue(a), vcl::GetGValue(b)) < 24 &&
         d(vcl::GetBValue(a), vcl::GetBValue(b)) < 24;
}

// Where the change blocks of a lesson written by appends begin, found from
// its end: each ends with its checksum section (byte 5, five bytes of a
// varint with the top bit set, byte 4), and the next begins with byte 3.
inline std::vector<size_t> AppendStarts(const std::string& file, size_t count) {
  std::vector<size_t> starts;
  size_t end = file.size();
  while (starts.size() < count && end >= 8) {
    size_t at = end - 8;
    // The byte before a block's opening byte ends the block before it.
    for (; at >= 7; --at) {
      const auto u = [&](size_t i) { return static_cast<unsigned char>(file[i]); };
      if (u(at) == 3 && u(at - 1) == 4 && u(at - 7) == 5 && (u(at - 2) & 0xF8) == 0x08 && u(at - 3) >= 0x80 &&
          u(at - 4) >= 0x80 && u(at - 5) >= 0x80 && u(at - 6) >= 0x80)
        break;
    }
    if (at < 7) break;
    starts.push_back(at);
    end = at;
  }
  return starts;
}

// Cuts the lesson at path at every step-th byte of its last two appends (and
// at every byte next to where an append begins or ends), recovers each cut
// as a recording and checks that its sound and its pictures both run to the
// same append: the sound as long as the last picture's time (within a
// tick), and the rows those of the last whole append.
inline void RecoverEveryCutOfTheLastTwoAppends(const qarnbase::test::TempDir& lessonDir,
                                               const std::string& lesson, size_t step = 1) {
  const std::string whole = lessonDir.Read(lesson);
  // The cuts are written, recovered and read back in memory where the
  // machine has a memory file system: each recovery syncs its lesson.
  const qarnbase::test::TempDir dir(std::filesystem::is_directory("/dev/shm") ? "/dev/shm/qarn_cut"
                                                                              : "qarn_cut");
  const std::vector<size_t> starts = AppendStarts(whole, 2);
  ASSERT_EQ(starts.size(), 2u);
  size_t lastRows = 0;
  auto nearEdge = [&](size_t cut) {
    for (size_t edge : {starts[1], starts[0], whole.size()})
      if (cut + 4 >= edge && cut <= edge + 4) return true;
    return false;
  };
  for (size_t cut = starts[1]; cut < whole.size(); ++cut) {
    if ((cut - starts[1]) % step != 0 && !nearEdge(cut)) continue;
    SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << whole.size());
    dir.Write("cut.dat.recording", whole.substr(0, cut));
    vcl::AnsiString why;
    ASSERT_TRUE(RecoverRecording(dir.LibPath("cut.dat.recording"), dir.LibPath("cut.dat"), kLessonKey, why))
        << why.c_str();
    const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("cut.dat"));
    ASSERT_GE(rows.size(), 3u);
    ASSERT_EQ(rows[0].type, "wav");
    int last = 0;
    for (const FrameRow& r : rows)
      if (r.type == "jpg") last = std::max(last, r.timer);
    const int64_t sound = SoundMs(rows[0].bytes);
    ASSERT_NEAR(sound, last, 150) << rows.size() << " rows";
    // Every cut inside one append gives what the appends before it gave.
    if (cut == starts[1] || cut == starts[0]) lastRows = rows.size();
    ASSERT_EQ(rows.size(), lastRows);
  }
}

class KestroFixture : public ::testing::Test {
 protected:
  // Where the capture window lies on the headless screen.
  static constexpr int kLeft = 40, kTop = 30, kWidth = 64, kHeight = 48;

  void SetUp() override {
    WriteTone(dir.Path("mic.wav"), 20000);
    qarnaudio::SetFileDevice(dir.Path("mic.wav"), dir.Path("speaker.wav"));
    window.SetBounds(kLeft, kTop, kWidth, kHeight);
    window.SetColor(vcl::clRed);
    window.Show();
    kestro = std::make_unique<TQarnKestro>(nullptr);
    kestro->SetArchive(ClsPath("lesson.dat"));
    kestro->SetInterval(50);
    kestro->SetQuality(80);
    kestro->SetFrame(&window);
    vcl::SimulatePointer(vcl::TPoint(kLeft + 5, kTop + 6), /*leftDown=*/false);
    vcl::Application->OnException = [this](vcl::TObject*, const std::exception& e) {
      errors.push_back(e.what());
    };
    kestro->OnNotice = [this](vcl::TObject*, const vcl::AnsiString& text) { notices.push_back(text.str()); };
  }
  void TearDown() override {
    kestro.reset();
    vcl::Application->OnException = nullptr;
    qarnaudio::SetFileDevice("", "");
  }

  vcl::AnsiString ClsPath(const std::string& name) const { return dir.LibPath(name).c_str(); }

  // Runs the event loop for ms.
  static void Pump(int ms) {
    const long long end = qarnbase::clsTimer::GetClock() + ms;
    while (qarnbase::clsTimer::GetClock() < end) {
      vcl::Application->ProcessMessages();
      qarnbase::SleepMs(1);
    }
  }
  // Pump, returning the ms it took: more than ms on a busy machine, so a
  // test that bounds a recording's length counts this, not ms.
  static long long TimedPump(int ms) {
    const long long start = qarnbase::clsTimer::GetClock();
    Pump(ms);
    return qarnbase::clsTimer::GetClock() - start;
  }
  // Runs the event loop until done holds, or at most limitMs (a bound only
  // against a test that would hang): what a busy machine does later than
  // usual is waited for, never judged by the time it took. Whether done.
  static bool PumpUntil(const std::function<bool()>& done, int limitMs = 30000) {
    const long long end = qarnbase::clsTimer::GetClock() + limitMs;
    while (!done() && qarnbase::clsTimer::GetClock() < end) Pump(5);
    return done();
  }
  // Runs the event loop until the recorder is idle again (at most 5 s).
  void PumpUntilWaiting() {
    const long long end = qarnbase::clsTimer::GetClock() + 5000;
    while (kestro->GetMode() != kqWaiting && qarnbase::clsTimer::GetClock() < end) Pump(5);
    ASSERT_EQ(kestro->GetMode(), kqWaiting);
  }
  void PumpUntilRecorded(int ms) { test::PumpUntilRecorded(*kestro, ms, Pump); }
  // Records for ms, then stops and waits for the lesson to be saved.
  void RecordFor(int ms) {
    kestro->SetMode(kqRecording);
    ASSERT_EQ(kestro->GetMode(), kqRecording);
    Pump(ms);
    kestro->SetMode(kqStop);
    PumpUntilWaiting();
  }

  qarnbase::test::TempDir dir{"qarn_kestro"};
  vcl::TForm window{nullptr};
  std::unique_ptr<TQarnKestro> kestro;
  // The errors the recorder reported to the application (a box, in the
  // program), and what a recording told while it went on.
  std::vector<std::string> errors;
  std::vector<std::string> notices;
};

}  // namespace qarnapp::test
