// A three-minute recording cut at every byte of its last two appends: each
// cut recovers with pictures and sound both up to the last whole append.
#include "app/tests/kestro_support.h"
#include "platform/vcl/tests/fixture.h"

namespace qarnapp::test {
namespace {

using KestroCut = KestroFixture;

TEST_F(KestroCut, AThreeMinuteRecordingCutAtEveryByteOfItsLastTwoAppends) {
  ASSERT_EQ(vcl::test::kHeadless, 0);
  WriteTone(dir.Path("thin.wav"), 200000, 4000);
  qarnaudio::SetFileDevice(dir.Path("thin.wav"), dir.Path("speaker.wav"));
  window.SetBounds(kLeft, kTop, 16, 12);
  // An append every 300 ms: the last two are some hundreds of bytes, each
  // cut a recovery of the whole three minutes.
  kestro->SetFlushMs(300);
  kestro->SetMode(kqRecording);
  ASSERT_EQ(kestro->GetMode(), kqRecording);
  // The picture changes now and then, as a screen does.
  for (int second = 0; second < 180; ++second) {
    if (second % 7 == 0) window.SetColor(second % 2 ? vcl::clBlue : vcl::clRed);
    Pump(1000);
  }
  kestro->SetMode(kqStop);
  PumpUntilWaiting();
  ASSERT_TRUE(errors.empty());
  const std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.back().timer, 179000);
  RecoverEveryCutOfTheLastTwoAppends(dir, "lesson.dat");
}

}  // namespace
}  // namespace qarnapp::test
