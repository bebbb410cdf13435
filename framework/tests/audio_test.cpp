/*
 * Drives the clsAudio binding through a loaded sound library, with sound files standing in for the
 * microphone and speaker. The fixture points the library at a temporary folder through environment
 * variables, so each test builds its bindings only after SetUp has run. One test follows a stream
 * from creation through recording, saving, playing and reloading to removal; the others check
 * which values come back when a file, a device or the library itself fails.
 */
#include "framework/audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "platform/qarnaudio/player.h"
#include "platform/qarnaudio/sound_file.h"
#include "platform/qarnaudio/tests/sound_fixture.h"

namespace qarnaudio {
namespace {

// The library is a separate copy of the sound code: it takes its file-backed
// device and its folder from the environment.
class AudioBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 16000 samples at 8000 Hz make two seconds of input, more than the 250 ms a test records.
    WriteSoundFile(dir.Path("mic.wav"), test::Ramp(16000, {8000, 1}), SoundFileType::Wav);
    setenv("QARN_AUDIO_DIR", dir.String().c_str(), 1);
    setenv("QARN_AUDIO_INPUT", dir.Path("mic.wav").c_str(), 1);
    setenv("QARN_AUDIO_OUTPUT", dir.Path("speaker.wav").c_str(), 1);
    // A value inherited from the shell would otherwise choose which library the tests load.
    unsetenv("QARN_AUDIO_LIBRARY");
  }
  void TearDown() override {
    for (const char* name : {"QARN_AUDIO_DIR", "QARN_AUDIO_INPUT", "QARN_AUDIO_OUTPUT", "QARN_AUDIO_LIBRARY"})
      unsetenv(name);
  }
  test::TempDir dir;
};

TEST_F(AudioBindingTest, RecordsSavesAndPlaysAStreamThroughTheLibrary) {
  clsAudio audio;
  ASSERT_TRUE(audio.Loaded());
  EXPECT_EQ(audio.GetStream(kAudioStreams, false, false), 0);
  ASSERT_TRUE(audio.CreateStream());
  int handle = audio.Stream();
  EXPECT_GE(handle, 0);
  // One stream at a time: the library is not asked for a second.
  EXPECT_FALSE(audio.CreateStream());
  // The refused second call must leave the first stream's handle in place.
  EXPECT_EQ(audio.Stream(), handle);
  EXPECT_EQ(audio.GetStream(kAudioStreams, false, false), 1);

  // Matches the rate of mic.wav, so 250 ms gives exactly 2000 samples and the later comparison can
  // be sample for sample.
  EXPECT_EQ(audio.SetStream(kAudioRate, 8000, false, false), 8000);
  ASSERT_TRUE(audio.RecordStream(250));
  EXPECT_EQ(audio.GetStream(kAudioLength, true, false), 250);
  EXPECT_EQ(audio.GetStream(kAudioMode, false, false), static_cast<int>(PlayerMode::Stopped));
  ASSERT_TRUE(audio.SaveStream(0, false));
  // Saved files carry the stream's handle in their names, which is how the test finds them.
  std::string wav = dir.Path("QarnAudio" + std::to_string(handle) + ".wav");
  EXPECT_EQ(test::SoxInfo("-s", wav), "2000");
  ASSERT_TRUE(audio.SaveStream(64, true));
  EXPECT_EQ(test::SoxInfo("-r", dir.Path("QarnAudio" + std::to_string(handle) + ".mp3")), "8000");

  EXPECT_EQ(audio.SetStream(kAudioPosition, 0, false, false), 0);
  ASSERT_TRUE(audio.PlayStream());
  EXPECT_EQ(audio.GetStream(kAudioPosition, true, false), 250);
  EXPECT_EQ(ReadSoundFile(wav).samples, test::Ramp(2000, {8000, 1}).samples);

  // The MP3 read back holds the same length within one frame.
  EXPECT_EQ(audio.SetStream(kAudioLoad, 0, true, false), 1);
  // One frame of 1152 samples lasts 144 ms at 8000 Hz, so lengths from 106 to 394 pass.
  EXPECT_NEAR(audio.GetStream(kAudioLength, false, false), 250, 1152 * 1000 / 8000);

  EXPECT_TRUE(audio.RemoveStream());
  EXPECT_EQ(audio.Stream(), -1);
  EXPECT_EQ(audio.GetStream(kAudioStreams, false, false), 0);
  EXPECT_FALSE(audio.PlayStream());
  ASSERT_TRUE(audio.CreateStream());
  EXPECT_NE(audio.Stream(), handle);  // handles are not reused
}

TEST_F(AudioBindingTest, ABadFileOrMissingDeviceIsAFailedCallNotACrash) {
  clsAudio audio;
  ASSERT_TRUE(audio.CreateStream());
  std::string wav = dir.Path("QarnAudio" + std::to_string(audio.Stream()) + ".wav");
  // Twelve bytes only: the RIFF size claims 255 more, but no format or data chunk follows.
  WriteFileBytes(wav, {'R', 'I', 'F', 'F', 0xFF, 0, 0, 0, 'W', 'A', 'V', 'E'});
  EXPECT_EQ(audio.SetStream(kAudioLoad, 0, false, false), -1);
  EXPECT_EQ(audio.SetStream(kAudioChannels, 9, false, false), -1);
  EXPECT_EQ(audio.GetStream(kAudioRate, false, false), 22050);  // unchanged
  unsetenv("QARN_AUDIO_INPUT");
  WriteFileBytes(dir.Path("asound.conf"), {});
  setenv("ALSA_CONFIG_PATH", dir.Path("asound.conf").c_str(), 1);  // no ALSA device either
  EXPECT_FALSE(audio.RecordStream(100));
  // TearDown does not clear this variable, and it would stay set for later tests in the same
  // process.
  unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(AudioBindingTest, WithoutItsLibraryEveryOperationAnswersFalseOrZero) {
  setenv("QARN_AUDIO_LIBRARY", dir.Path("libQarnAudio.so").c_str(), 1);
  std::vector<std::unique_ptr<clsAudio>> bindings;
  bindings.push_back(std::make_unique<clsAudio>());
  bindings.push_back(std::make_unique<clsAudio>(dir.Path("missing.so")));
  // A real shared library that has none of the sound entries, so here loading succeeds and the
  // entry lookup is what comes up empty.
  bindings.push_back(std::make_unique<clsAudio>("libz.so.1"));
  for (auto& audio : bindings) {
    EXPECT_FALSE(audio->CreateStream());
    EXPECT_EQ(audio->Stream(), -1);
    EXPECT_FALSE(audio->PlayStream());
    EXPECT_FALSE(audio->RecordStream(100));
    EXPECT_FALSE(audio->SaveStream(0, false));
    EXPECT_EQ(audio->GetStream(kAudioStreams, false, false), 0);
    // Without the entries the answer is 0, unlike the -1 of a setting the library refuses.
    EXPECT_EQ(audio->SetStream(kAudioRate, 8000, false, false), 0);
    EXPECT_TRUE(audio->RemoveStream());
    audio.reset();  // unloads without errors
  }
  // A library without the entries is loaded all the same.
  clsAudio other("libz.so.1");
  EXPECT_TRUE(other.Loaded());
  EXPECT_EQ(other.CreateAudioStream, nullptr);
}

}  // namespace
}  // namespace qarnaudio
