// A recording's working file made into a lesson, written here row by row as
// a recorder leaves one: its sound, as far as the player will take it,
// whatever ids, times and sound heads the file holds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/lesson_rows.h"
#include "app/lesson_sound.h"
#include "app/qarn_kestro.h"
#include "app/tests/kestro_support.h"

namespace {

using qarnapp::test::FrameRow;
using qarnapp::test::ReadLesson;
using qarnapp::test::WriteAppendedLesson;

// A recording cut short: its sound row of kind "mou" holding the template,
// a pointer row, and pieces of a tone in two appends; the whole WAV the
// pieces make.
struct tagRecording {
  std::vector<std::vector<FrameRow>> blocks;
  std::string wav;
};

tagRecording MakeRecording(int pieces, qarnaudio::clsSoundFormat format = {}) {
  tagRecording made;
  clsLessonSoundPacker packer(format);
  FrameRow sound{.timer = 0, .type = "mou", .packed = true};
  const clsString templateWav = packer.Template();
  sound.bytes.assign(templateWav.Data(), templateWav.Length());
  made.blocks.push_back({sound, FrameRow{.timer = 1, .type = "mou"}});
  made.blocks.push_back({});
  clsString all;
  std::vector<int16_t> samples(4000);
  for (int p = 0; p < pieces; ++p) {
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>((i * 37 + p * 1000) % 20000);
    const clsString piece = packer.Add(samples.data(), samples.size() / format.channels);
    FrameRow row{.timer = 100 * (p + 1), .type = "wav+"};
    row.bytes.assign(piece.Data(), piece.Length());
    row.txtStart = all.Length();
    all.Append(piece);
    made.blocks[p < pieces / 2 ? 0 : 1].push_back(row);
  }
  clsString head, tail;
  packer.HeadAndTail(head, tail);
  clsString block = head;
  block.Append(all);
  block.Append(tail);
  EXPECT_TRUE(block.Decompress());
  made.wav.assign(block.Data(), block.Length());
  return made;
}

// Writes the recording at path, then sets the last row's id and time (the
// order is by time, then id) and the table's id counter as a file may.
void WriteRecording(const clsString& path, const tagRecording& recording, int lastId, int lastTime) {
  const clsString plain = path + ".plain";
  WriteAppendedLesson(plain, recording.blocks);
  orvante::clsArchivio archive;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = kLessonKey;
  ASSERT_EQ(archive.LoadArchive(plain, &options), 1);
  const int q = archive.SqlQuery(qarnapp::test::kTestFrameQuery, 0, clsString());
  ASSERT_GE(q, 0);
  archive.SqlSetCurrentRow(q, archive.SqlGetRowCount(q) - 1);
  archive.SqlSetIntFieldByName(q, "idFrame", lastId, -1);
  archive.SqlSetIntFieldByName(q, "Timer", lastTime, -1);
  archive.SqlClose(q);
  ASSERT_TRUE(archive.FindRowSet("Frames")->SetAutoIncValue(lastId));
  clsString built;
  ASSERT_TRUE(
      archive.SaveAs(path, archive.GetUserRelease(built), kLessonKey, false, false, false, clsString()))
      << archive.GetSaveFailure().c_str();
}

// The sound of the lesson at path as the player reads it, held to
// maxBytes (the WAV whole, its header included); empty when it has none or
// the player would refuse it.
std::string PlayedSound(const clsString& path, uint64_t maxBytes) {
  const std::vector<FrameRow> rows = ReadLesson(path);
  if (rows.empty() || rows[0].type != "wav" || rows[0].bytes.size() > maxBytes) return "";
  return rows[0].bytes;
}

}  // namespace

// The tail of a recovered sound sorts after every row, whatever the ids and
// times of the rows: at the top of the id range a millisecond later; with
// both at the top there is no place for it, and the lesson goes without
// sound, said as damage beforehand. A file's id counter at the top of its
// range makes the next row's id wrap round, never overflow.
TEST(RecordingRecovery, TheSoundsTailGoesAfterEveryRowWhateverTheirIds) {
  const tagRecording recording = MakeRecording(6);
  struct Case {
    int lastId, lastTime;
    bool sound;
  } cases[] = {
      {5000, 600, true},         {INT_MAX, 600, true},  {INT_MAX - 1, 600, true},
      {INT_MAX, INT_MAX, false}, {5000, INT_MAX, true},
  };
  qarnbase::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lastId << " at " << c.lastTime);
    const clsString work = dir.LibPath("r.dat.recording"), target = dir.LibPath("r.dat");
    std::filesystem::remove(dir.Path("r.dat"));
    ASSERT_NO_FATAL_FAILURE(WriteRecording(work, recording, c.lastId, c.lastTime));
    const tagRecordingState state = InspectRecording(work, kLessonKey);
    EXPECT_EQ(state.rows, 8);
    EXPECT_EQ(state.damage.IsEmpty(), c.sound) << state.damage.c_str();
    vcl::AnsiString why;
    ASSERT_TRUE(RecoverRecording(work, target, kLessonKey, why)) << why.c_str();
    const std::string played = PlayedSound(target, uint64_t{kDefaultMaxSoundMB} << 20);
    if (c.sound)
      EXPECT_EQ(played, recording.wav);
    else
      EXPECT_EQ(ReadLesson(target)[0].type, "mou");
  }
}

// The recovery holds a sound to the bounds the player holds it to, and says
// so in the program's words: a sound longer than MaxSoundBytes ends at the
// last piece within it (so the lesson plays), and a sound head no player
// takes (65,535 channels at 4,294,967,295 Hz) gives no sound at all.
TEST(RecordingRecovery, TheSoundKeepsToThePlayersBounds) {
  qarnbase::test::TempDir dir;
  const tagRecording recording = MakeRecording(6);
  const clsString work = dir.LibPath("r.dat.recording");
  ASSERT_NO_FATAL_FAILURE(WriteRecording(work, recording, 5000, 600));
  // Four pieces of 8,000 bytes and the header fit; the fifth does not.
  const uint64_t bound = 44 + 4 * 8000 + 100;
  tagRecordingState state = InspectRecording(work, kLessonKey, bound);
  EXPECT_NE(std::string(state.damage.c_str()).find("MaxSoundMB"), std::string::npos) << state.damage.c_str();
  EXPECT_NE(std::string(state.damage.c_str()).find("4 pezzi su 6"), std::string::npos)
      << state.damage.c_str();
  vcl::AnsiString why;
  ASSERT_TRUE(RecoverRecording(work, dir.LibPath("r.dat"), kLessonKey, why, bound)) << why.c_str();
  const std::string played = PlayedSound(dir.LibPath("r.dat"), bound);
  ASSERT_EQ(played.size(), 44u + 4 * 8000);
  EXPECT_EQ(played.substr(44), recording.wav.substr(44, 4 * 8000));
  // At the shipped bound the same recording is whole.
  EXPECT_TRUE(InspectRecording(work, kLessonKey).damage.IsEmpty());

  // A head the player refuses.
  tagRecording odd = recording;
  std::string& head = odd.blocks[0][0].bytes;
  head[22] = head[23] = '\xFF';
  for (int i = 24; i < 28; ++i) head[i] = '\xFF';
  ASSERT_NO_FATAL_FAILURE(WriteRecording(dir.LibPath("odd.dat.recording"), odd, 5000, 600));
  state = InspectRecording(dir.LibPath("odd.dat.recording"), kLessonKey);
  EXPECT_NE(std::string(state.damage.c_str()).find("formato del suo audio"), std::string::npos)
      << state.damage.c_str();
  ASSERT_TRUE(RecoverRecording(dir.LibPath("odd.dat.recording"), dir.LibPath("odd.dat"), kLessonKey, why));
  EXPECT_EQ(ReadLesson(dir.LibPath("odd.dat"))[0].type, "mou");
}
