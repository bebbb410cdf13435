/*
 * Drives a media player against a sound device made of files, so that what is played can be read
 * back and compared sample by sample. The fixture directs the output to speaker.wav in a temporary
 * directory before a test and resets it afterwards. One test follows the path from opening through
 * seeking and playing to closing; the other checks that failures arrive as EMCIDeviceError and
 * leave the player in a known mode.
 */
#include "platform/vcl/mplayer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/qarnaudio/device.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/text/tests/fixture.h"

namespace vcl {
namespace {

class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { qarnaudio::SetFileDevice("", Path("speaker.wav")); }
  void TearDown() override { qarnaudio::SetFileDevice("", ""); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  qarntext::test::TempDir dir_{"qarn_mplayer"};
};

TEST_F(MediaPlayerTest, OpensALibraryPathAndPlaysToTheEndWhenAskedToWait) {
  qarnaudio::clsSound tone;
  tone.format = {8000, 1};
  // 800 frames at 8000 per second last 100 ms, the Length expected below. The ramp peaks at 799 *
  // 40 = 31960, within 16 bits, and its differing values reveal a wrong starting point.
  for (int i = 0; i < 800; ++i) tone.samples.push_back(static_cast<int16_t>(i * 40));
  qarnaudio::WriteSoundFile(Path("tone.wav"), tone, qarnaudio::SoundFileType::Wav);

  TMediaPlayer mp(nullptr);
  mp.SetVisible(false);
  mp.SetTimeFormat(tfMilliseconds);
  EXPECT_EQ(mp.Mode(), mpNotReady);
  std::string libraryPath = Path("tone.wav");
  // The player must accept a path written with backslashes.
  std::replace(libraryPath.begin(), libraryPath.end(), '/', '\\');
  mp.SetFileName(AnsiString(libraryPath));
  mp.SetWait(true);
  mp.Open();
  EXPECT_FALSE(mp.Wait());  // held for one call
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Length(), 100);
  mp.SetPosition(50);
  // Open used up the earlier Wait, so it is set again; Play then returns only when the sound has
  // ended.
  mp.SetWait(true);
  mp.Play();
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Position(), 100);
  mp.Close();
  EXPECT_EQ(mp.Mode(), mpNotReady);
  mp.Close();  // closing twice is harmless

  qarnaudio::clsSound heard = qarnaudio::ReadSoundFile(Path("speaker.wav"));
  EXPECT_TRUE(std::equal(heard.samples.begin(), heard.samples.end(), tone.samples.begin() + 400));
  // Position 50 ms is frame 400, so the second half alone is heard. The count matters because
  // std::equal also holds for an empty recording.
  EXPECT_EQ(heard.Frames(), 400u);
}

TEST_F(MediaPlayerTest, ReportsDeviceErrorsAsEMCIDeviceError) {
  TMediaPlayer mp(nullptr);
  EXPECT_THROW(mp.SetTimeFormat(tfSamples), EMCIDeviceError);
  // Calls that need an open device say so; a pause leaves a closed device
  // as it is.
  EXPECT_THROW(mp.Play(), EMCIDeviceError);
  EXPECT_THROW(mp.StartRecording(), EMCIDeviceError);
  EXPECT_THROW(mp.Save(), EMCIDeviceError);
  EXPECT_THROW(mp.SetPosition(10), EMCIDeviceError);
  EXPECT_NO_THROW(mp.Pause());
  EXPECT_EQ(mp.Position(), 0);

  mp.SetFileName(AnsiString(Path("missing.wav")));
  try {
    mp.Open();
    ADD_FAILURE() << "opened a missing file";
  } catch (const EMCIDeviceError& e) {
    EXPECT_NE(std::string(e.Message.c_str()).find("missing.wav"), std::string::npos) << e.Message.c_str();
  }
  EXPECT_EQ(mp.Mode(), mpNotReady);

  // Recording without an input device fails clearly and leaves the device
  // open and stopped.
  qarnaudio::WriteSoundFile(Path("empty.wav"), qarnaudio::clsSound{}, qarnaudio::SoundFileType::Wav);
  std::string config = Path("asound.conf");
  // An empty ALSA configuration defines no devices, so recording finds no input whatever the
  // machine has. The variable belongs to the whole process and is removed at the end.
  qarnaudio::WriteFileBytes(config, {});
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  unsetenv("QARN_AUDIO_INPUT");
  mp.SetFileName(AnsiString(Path("empty.wav")));
  mp.Open();
  try {
    mp.StartRecording();
    ADD_FAILURE() << "recorded without an input";
  } catch (const EMCIDeviceError& e) {
    EXPECT_NE(std::string(e.Message.c_str()).find("No sound input device"), std::string::npos)
        << e.Message.c_str();
  }
  EXPECT_EQ(mp.Mode(), mpStopped);
  unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
}  // namespace vcl
