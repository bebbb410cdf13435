// A long lesson sound saved, read back and played whole: CPU work on
// twenty minutes of sound that measures no time, so it runs beside the
// other tests rather than among the playback tests that run alone.
#include "app/tests/kestro_play.h"

namespace qarnapp::test {
namespace {

using namespace vcl;

// The playback fixture, under a name of its own for this program.
using KestroLongSound = KestroPlay;

TEST_F(KestroLongSound, ALongSoundIsSavedReadBackAndPlayedWhole) {
  // 20 minutes pack to about 19 MB, past what one text of the lesson file
  // may hold: the lesson still opens, plays and gives the sound back whole.
  const std::string noise = NoiseWav(dir.Path("long.wav"), 20 * 60 * 1000);
  kestro->SetMode(kqPlaying);
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("long.wav"))) << kestro->AudioError().c_str();
  EXPECT_TRUE(IsLessonFile(dir.LibPath("lesson.dat"), kLessonKey));
  shown.clear();
  kestro->SetMode(kqPlaying);
  EXPECT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(shown.size(), 5u + 1u) << "the picture rows, then the rest of the sound";
  EXPECT_EQ(kestro->GetTickLast(), 1000);
  std::vector<int16_t> heard = Heard(), expected = qarnaudio::ReadSoundFile(dir.Path("long.wav")).samples;
  EXPECT_GT(heard.size(), 4000u) << "the sound plays with the pictures";
  ASSERT_LE(heard.size(), expected.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
  ASSERT_TRUE(kestro->ExportAudio(dir.LibPath("out.wav")));
  EXPECT_TRUE(FileBytes(dir.Path("out.wav")) == noise);
  // A shorter sound then takes the first row alone again; the rest is emptied.
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("tone.wav")));
  kestro->SetMode(kqPlaying);
  ASSERT_TRUE(kestro->ExportAudio(dir.LibPath("out.wav")));
  EXPECT_TRUE(FileBytes(dir.Path("out.wav")) == tone);

  // A sound row of 9 MiB, within what one row holds, is no damage.
  WriteLesson(dir.LibPath("nine.dat"),
              {{.timer = 0,
                .type = "wav",
                .bytes = NoiseWav(dir.Path("nine.wav"), 589000),
                .packed = true,
                .linked = -1},
               {.timer = 200, .type = "jpg", .bytes = red, .packed = true, .linked = 1}});
  kestro->SetArchive(ClsPath("nine.dat"));
  kestro->SetMode(kqPlaying);
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_NE(Log().find("play"), std::string::npos);
}

}  // namespace
}  // namespace qarnapp::test
