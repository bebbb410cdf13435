// A lesson played holds its rows' times, kinds and small values, never its
// pictures or sound, which are read from its file as they are shown: what it
// holds grows with its rows alone, far below its file, whatever the
// lesson's length. A picture or sound read from a file changed since the
// load is damage, said as such, never shown.
#include "app/tests/kestro_play.h"
#include "bench/long_lesson.h"
#include "platform/vcl/headless.h"

namespace qarnapp::test {
namespace {

using namespace vcl;

using KestroLessonMemory = KestroPlay;

TEST_F(KestroLessonMemory, WhatALessonHoldsGrowsWithItsRowsAloneFarBelowItsFile) {
  struct Held {
    long long bytes, file;
    int rows;
  };
  // Played to its first row, then stopped: the lesson is loaded whole by then.
  auto play = [&](int minutes, qarnbench::LessonShape shape) {
    qarnbench::tagLongLesson lesson{.minutes = minutes, .shape = shape};
    const std::string name = "long" + std::to_string(minutes) + ".dat";
    qarnbench::WriteLongLesson(dir.LibPath(name), lesson);
    kestro->SetArchive(ClsPath(name));
    onRow = [&](int) { kestro->SetMode(kqStop); };
    kestro->SetMode(kqPlaying);
    EXPECT_TRUE(errors.empty()) << errors[0];
    return Held{kestro->LessonBytesHeld(), static_cast<long long>(FileBytes(dir.Path(name)).size()),
                LessonRowCount(dir.LibPath(name), kLessonKey)};
  };
  for (qarnbench::LessonShape shape :
       {qarnbench::LessonShape::kSavedWhole, qarnbench::LessonShape::kAppended}) {
    SCOPED_TRACE(static_cast<int>(shape));
    const Held one = play(1, shape), four = play(4, shape);
    ASSERT_GT(four.rows, one.rows);
    // A row is its time, kind, pointer and click, and the place of its text
    // left in the file: some tens of bytes (full records of the archive and
    // their places in a frame query took some hundreds). One picture alone
    // takes thousands, and three minutes of sound megabytes.
    EXPECT_LE(four.bytes - one.bytes, (four.rows - one.rows) * 64LL) << one.bytes << " " << four.bytes;
    EXPECT_LT(four.bytes * 20, four.file) << four.bytes << " of " << four.file;
  }
}

TEST_F(KestroLessonMemory, PicturesReadFromALessonChangedSinceItWasLoadedAreDamageAndNotShown) {
  viewer.Show();
  kestro->SetMode(kqPlaying);
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_TRUE(Near(headless::Snapshot(viewer)->Canvas()->Pixel(40, 30), clBlue));
  // The lesson's file changed in place (every byte inverted) after the load:
  // played again from what was loaded, its three picture rows cannot show.
  std::string bytes = dir.Read("lesson.dat");
  for (char& c : bytes) c = static_cast<char>(~c);
  dir.Write("lesson.dat", bytes);
  shown.clear();
  kestro->SetTickPosition(0);
  EXPECT_EQ(shown.size(), 5u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("danneggiata: 3 fotogrammi"), std::string::npos) << errors[0];
  // The last good picture stays; nothing of the changed bytes shows.
  EXPECT_TRUE(Near(headless::Snapshot(viewer)->Canvas()->Pixel(40, 30), clBlue));
}

}  // namespace
}  // namespace qarnapp::test
