#include "platform/qarnaudio/player.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "QarnBase/tests/heap_bytes.h"
#include "platform/qarnaudio/sound_file.h"
#include "sound_fixture.h"

namespace qarnaudio {
namespace {

using test::Events;
using test::Ramp;
using test::ReadLog;

// Waits for a condition the sound thread brings about; the bound is
// generous so a loaded machine does not fail it.
bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Every test plays into its own file-backed device.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFileDevice(dir.Path("mic.wav"), dir.Path("speaker.wav")); }
  void TearDown() override { SetFileDevice("", ""); }

  std::string Source(const clsSound& sound) {
    std::string path = dir.Path("source.wav");
    WriteSoundFile(path, sound, SoundFileType::Wav);
    return path;
  }
  clsSound Heard() { return ReadSoundFile(dir.Path("speaker.wav")); }
  std::vector<test::LogLine> Log() { return ReadLog(dir.Path("speaker.wav.log")); }

  test::TempDir dir;
};

TEST_F(PlayerTest, PlaysTheWholeSoundIntoTheDevice) {
  clsSound source = Ramp(6615);  // 300 ms
  clsPlayer p;
  EXPECT_EQ(p.Mode(), PlayerMode::NotReady);
  p.Open(Source(source));
  EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
  EXPECT_EQ(p.Length(), 300);
  p.Play();
  p.WaitForEnd();
  EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
  EXPECT_EQ(p.Position(), 300);
  p.Close();
  EXPECT_EQ(p.Mode(), PlayerMode::NotReady);
  EXPECT_EQ(Heard().samples, source.samples);
  auto log = Log();
  EXPECT_EQ(Events(log), "open play end close");
  EXPECT_EQ(log[2].deviceMs, 300);
  EXPECT_EQ(log[2].positionMs, 300);
}

TEST_F(PlayerTest, AStopAndAPlayLoseAndRepeatNothing) {
  clsSound source = Ramp(22050, {22050, 2});
  clsPlayer p;
  p.Open(Source(source));
  p.Play();
  ASSERT_TRUE(WaitFor([&] { return p.Position() >= 100; }));
  p.Stop();
  EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
  int64_t stoppedAt = p.Position();
  EXPECT_GE(stoppedAt, 100);
  EXPECT_LT(stoppedAt, 1000);
  p.Play();
  p.WaitForEnd();
  p.Close();
  EXPECT_EQ(Heard().samples, source.samples);
  auto log = Log();
  EXPECT_EQ(Events(log), "open play stop play end close");
  EXPECT_EQ(log[2].positionMs, stoppedAt);
  EXPECT_EQ(log[3].positionMs, stoppedAt);
}

TEST_F(PlayerTest, PauseSeekAndResumeFollowTheTimeline) {
  const uint32_t rate = 22050;
  clsSound source = Ramp(2 * rate);
  clsPlayer p;
  p.Open(Source(source));
  p.Pause();  // a stopped device stays stopped
  EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
  p.Play();
  ASSERT_TRUE(WaitFor([&] { return p.Position() >= 200; }));
  p.Pause();
  EXPECT_EQ(p.Mode(), PlayerMode::Paused);
  p.Seek(1500);
  EXPECT_EQ(p.Mode(), PlayerMode::Paused);
  EXPECT_EQ(p.Position(), 1500);
  p.Pause();
  EXPECT_EQ(p.Mode(), PlayerMode::Playing);
  p.WaitForEnd();
  EXPECT_EQ(p.Position(), 2000);
  p.Close();

  auto log = Log();
  ASSERT_EQ(Events(log), "open play pause seek resume end close");
  // What was heard: the start up to the pause, then from 1500 ms to the end.
  clsSound heard = Heard();
  size_t cut = 0;
  while (cut < heard.samples.size() && heard.samples[cut] == source.samples[cut]) ++cut;
  EXPECT_EQ(static_cast<int64_t>(cut * 1000 / rate), log[2].deviceMs);
  EXPECT_EQ(log[2].positionMs, log[2].deviceMs);
  EXPECT_GE(log[2].positionMs, 200);
  EXPECT_EQ(log[3].positionMs, 1500);
  EXPECT_EQ(log[3].deviceMs, log[2].deviceMs);  // nothing played while paused
  const size_t from = 1500 * rate / 1000;
  ASSERT_EQ(heard.samples.size(), cut + source.samples.size() - from);
  EXPECT_TRUE(std::equal(heard.samples.begin() + cut, heard.samples.end(), source.samples.begin() + from));
}

TEST_F(PlayerTest, ASeekWhilePlayingGoesOnFromThere) {
  clsSound source = Ramp(22050);
  clsPlayer p;
  p.Open(Source(source));
  p.Seek(5000);  // clamped to the end
  EXPECT_EQ(p.Position(), 1000);
  p.Seek(800);
  p.Play();
  p.Seek(0);
  EXPECT_NE(p.Mode(), PlayerMode::Paused);
  p.WaitForEnd();
  p.Close();
  auto log = Log();
  EXPECT_EQ(Events(log), "open seek seek play seek end close");
  // Heard: a little from 800 ms, then the whole sound.
  clsSound heard = Heard();
  ASSERT_GE(heard.samples.size(), source.samples.size());
  EXPECT_TRUE(std::equal(source.samples.begin(), source.samples.end(),
                         heard.samples.end() - static_cast<ptrdiff_t>(source.samples.size())));
}

TEST_F(PlayerTest, RecordsFromTheInputIntoAValidWav) {
  clsSound mic = Ramp(3 * 22050);  // longer than the recordings
  WriteSoundFile(dir.Path("mic.wav"), mic, SoundFileType::Wav);
  // The recorder is given a header to record into, as the lesson recorder
  // does: 22050 Hz mono, no samples.
  clsSound empty;
  std::string target = dir.Path("take.wav");
  WriteSoundFile(target, empty, SoundFileType::Wav);
  clsPlayer p;
  p.Open(target);
  p.Record();
  EXPECT_EQ(p.Mode(), PlayerMode::Recording);
  p.Pause();  // does not interrupt a recording
  EXPECT_EQ(p.Mode(), PlayerMode::Recording);
  ASSERT_TRUE(WaitFor([&] { return p.Position() >= 300; }));
  p.Stop();
  EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
  size_t frames = p.Sound().Frames();
  p.Save();
  EXPECT_EQ(test::SoxInfo("-s", target), std::to_string(frames));
  EXPECT_EQ(test::SoxInfo("-r", target), "22050");
  clsSound recorded = ReadSoundFile(target);
  ASSERT_GE(recorded.Frames(), 300u * 22050 / 1000);
  EXPECT_TRUE(std::equal(recorded.samples.begin(), recorded.samples.end(), mic.samples.begin()));

  // A recording with an end of its own, from a position: it replaces what
  // followed and stops by itself; the input starts again from its start.
  p.Seek(100);
  p.Record(250);
  p.Seek(0);  // ignored while recording
  EXPECT_EQ(p.Mode(), PlayerMode::Recording);
  p.WaitForEnd();
  clsSound again = p.Sound();
  EXPECT_EQ(again.Frames(), 2205u + 5512u);
  EXPECT_TRUE(std::equal(again.samples.begin() + 2205, again.samples.end(), mic.samples.begin()));
  p.Close();
  EXPECT_EQ(Events(Log()), "open record stop seek record end close");
}

// A long recording is handed over as it goes and leaves memory: the pieces
// taken, joined, are the microphone's sound, and the position (and the
// device's log) goes on counting them.
TEST_F(PlayerTest, RecordedSoundIsHandedOverAsItGoes) {
  clsSound mic = Ramp(3 * 22050);
  WriteSoundFile(dir.Path("mic.wav"), mic, SoundFileType::Wav);
  WriteSoundFile(dir.Path("take.wav"), clsSound{}, SoundFileType::Wav);
  clsPlayer p;
  p.Open(dir.Path("take.wav"));
  p.Record();
  std::vector<int16_t> joined;
  for (int ms : {200, 500}) {
    ASSERT_TRUE(WaitFor([&] { return p.Position() >= ms; }));
    const clsSound piece = p.TakeRecorded();
    EXPECT_EQ(piece.format, mic.format);
    joined.insert(joined.end(), piece.samples.begin(), piece.samples.end());
    EXPECT_LE(p.Sound().Frames(), 22050u / 5);
    EXPECT_GE(p.Position(), ms);
  }
  p.Stop();
  const int64_t length = p.Length();
  // The log tells the position the recorder reads: what was handed over
  // counts.
  const std::vector<test::LogLine> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().event, "stop");
  EXPECT_EQ(log.back().positionMs, p.Position());
  const clsSound rest = p.TakeRecorded();
  joined.insert(joined.end(), rest.samples.begin(), rest.samples.end());
  EXPECT_EQ(static_cast<int64_t>(joined.size()) * 1000 / 22050, length);
  ASSERT_GE(joined.size(), 22050u / 2);
  EXPECT_TRUE(std::equal(joined.begin(), joined.end(), mic.samples.begin()));
  EXPECT_TRUE(p.TakeRecorded().samples.empty());
  // Nothing is handed over while a sound plays.
  clsPlayer playing;
  playing.Open(dir.Path("mic.wav"));
  playing.Play();
  EXPECT_THROW(playing.TakeRecorded(), clsAudioError);
}

// Without a speaker a sound still opens, to be recorded into: playing it is
// what fails, and says how to get a device.
TEST_F(PlayerTest, WithoutADevicePlayingAndRecordingSayHowToGetOne) {
  SetFileDevice("", "");
  unsetenv("QARN_AUDIO_OUTPUT");
  unsetenv("QARN_AUDIO_INPUT");
  // An ALSA with no devices configured, whatever this machine has.
  std::string config = dir.Path("asound.conf");
  WriteFileBytes(config, {});
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  for (bool held : {false, true}) {
    clsPlayer p;
    if (held)
      p.Hold(dir.Path("x.wav"), clsSound{});
    else
      p.Open(Source(Ramp(100)));
    EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
    try {
      p.Play();
      ADD_FAILURE() << "played without a device";
    } catch (const clsAudioError& e) {
      EXPECT_NE(std::string(e.what()).find("No sound output device"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("QARN_AUDIO_OUTPUT"), std::string::npos) << e.what();
    }
    try {
      p.Record();
      ADD_FAILURE() << "recorded without a device";
    } catch (const clsAudioError& e) {
      EXPECT_NE(std::string(e.what()).find("QARN_AUDIO_INPUT"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p.Mode(), PlayerMode::Stopped);
  }
  // A microphone alone is enough to record.
  const clsSound mic = Ramp(4410);
  WriteSoundFile(dir.Path("mic.wav"), mic, SoundFileType::Wav);
  SetFileDevice(dir.Path("mic.wav"), "");
  clsPlayer p;
  p.Open(Source(Ramp(0)));
  p.Record(50);
  p.WaitForEnd();
  EXPECT_EQ(p.LastError(), "");
  const clsSound recorded = p.Sound();
  ASSERT_EQ(recorded.Frames(), 1102u);
  EXPECT_TRUE(std::equal(recorded.samples.begin(), recorded.samples.end(), mic.samples.begin()));
  unsetenv("ALSA_CONFIG_PATH");
}

// A file for a microphone is read while the recording runs, not before it
// starts: one that looks like a sound but is damaged fails the recording's
// sound once it runs (the opening never decoded it); one that cannot be
// opened, or whose first bytes are no sound, fails at once.
TEST_F(PlayerTest, AFileMicrophoneIsReadOnceTheRecordingRuns) {
  WriteFileBytes(dir.Path("cut.wav"),
                 {'R', 'I', 'F', 'F', 200, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 200, 0, 0, 0});
  SetFileDevice(dir.Path("cut.wav"), "");
  clsPlayer p;
  p.Open(Source(Ramp(0)));
  p.Record(50);
  p.WaitForEnd();
  EXPECT_NE(p.LastError().find("The file-backed sound input cannot be used"), std::string::npos)
      << p.LastError();
  WriteFileBytes(dir.Path("text.wav"), {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
  for (const char* name : {"missing.wav", "text.wav"}) {
    SCOPED_TRACE(name);
    SetFileDevice(dir.Path(name), "");
    clsPlayer q;
    q.Open(Source(Ramp(0)));
    EXPECT_THROW(q.Record(50), clsAudioError);
  }
}

// A WAV for a microphone is read as the recorder asks for sound, a piece at
// a time: a long one never sits whole in memory, and what it gives, in
// whatever format the recording asks, is what the whole file converted
// gives, then silence.
TEST_F(PlayerTest, AFileMicrophoneIsReadAPieceAtATime) {
  struct Case {
    clsSoundFormat file, recorded;
  };
  const Case cases[] = {
      {{22050, 1}, {22050, 1}},  // as it is
      {{44100, 2}, {22050, 1}},  // mixed down and halved
      {{8000, 1}, {22050, 2}},   // copied up and stretched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.file.rate) + "/" + std::to_string(c.file.channels));
    const clsSound file = Ramp(c.file.rate / 5, c.file);  // 200 ms
    WriteSoundFile(dir.Path("mic.wav"), file, SoundFileType::Wav);
    const clsSound expected = ConvertSound(file, c.recorded);
    std::unique_ptr<clsSoundInput> mic = OpenFileInput(dir.Path("mic.wav"), c.recorded);
    // Pieces of odd sizes, past the end of the file.
    std::vector<int16_t> heard, piece;
    const size_t want = expected.Frames() + 100;
    for (size_t n = 1; heard.size() < want * c.recorded.channels; n = (n * 7 + 333) % 1000 + 1) {
      piece.assign(n * c.recorded.channels, 1);
      piece.resize(mic->Read(piece.data(), n) * c.recorded.channels);
      heard.insert(heard.end(), piece.begin(), piece.end());
    }
    heard.resize(want * c.recorded.channels);
    std::vector<int16_t> wanted = expected.samples;
    wanted.resize(heard.size(), 0);
    EXPECT_EQ(heard, wanted);
  }
  // Two minutes of CD sound (21 MB): its first moments are given without
  // it in memory.
  WriteSoundFile(dir.Path("long.wav"), Ramp(44100 * 120, {44100, 2}), SoundFileType::Wav);
  const long long before = qarnbase::test::HeapBytes();
  std::unique_ptr<clsSoundInput> mic = OpenFileInput(dir.Path("long.wav"), {22050, 1});
  std::vector<int16_t> piece(2205);
  EXPECT_EQ(mic->Read(piece.data(), piece.size()), piece.size());
  EXPECT_LT(qarnbase::test::HeapBytes() - before, 1 << 20);
}

// A lesson whose track was replaced by an MP3 keeps it in a file named
// ".wav": the content decides.
TEST_F(PlayerTest, PlaysAnMp3WhateverItsName) {
  std::string track = dir.Path("track.wav");
  WriteSoundFile(track, test::Tone(22050, {44100, 2}), SoundFileType::Mp3);
  clsPlayer p;
  p.Open(track);
  EXPECT_NEAR(static_cast<double>(p.Length()), 500, 1152 * 1000 / 44100);
  p.Play();
  p.WaitForEnd();
  p.Close();
  clsSound heard = Heard();
  EXPECT_EQ(heard.format, (clsSoundFormat{44100, 2}));
  EXPECT_NEAR(static_cast<double>(heard.Frames()), 22050, 1152);
}

// ALSA's own null device takes the place of a sound card: it drops what it
// plays and records silence, at no pace of its own.
TEST_F(PlayerTest, PlaysAndRecordsThroughAlsa) {
  SetFileDevice("", "");
  unsetenv("QARN_AUDIO_OUTPUT");
  unsetenv("QARN_AUDIO_INPUT");
  std::string config = dir.Path("asound.conf");
  std::string text = "pcm.!default { type null }\n";
  WriteFileBytes(config, std::vector<uint8_t>(text.begin(), text.end()));
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  clsPlayer p;
  p.Open(Source(Ramp(22050, {22050, 2})));
  p.Play();
  p.WaitForEnd();
  EXPECT_EQ(p.Position(), 1000);
  EXPECT_EQ(p.LastError(), "");
  p.Seek(0);
  p.Record(200);
  p.WaitForEnd();
  clsSound recorded = p.Sound();
  EXPECT_EQ(recorded.Frames(), 4410u);
  EXPECT_EQ(recorded.samples, std::vector<int16_t>(2 * 4410, 0));
  p.Close();
  unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(PlayerTest, ALongWavIsPlayedFromItsFileNeverHeldWhole) {
  // Two minutes of 24-bit stereo (16 MB), a chunk of odd size before the
  // samples: the layout comes from the chunk headers.
  const uint32_t rate = 22050, frames = rate * 120;
  auto le = [](std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto sample = [](uint32_t frame, int channel) { return static_cast<int16_t>(frame * 7 + channel * 1000); };
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  le(wav, 4 + 24 + 12 + 8 + frames * 6, 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, 2, 2);
  le(wav, rate, 4);
  le(wav, rate * 6, 4);
  le(wav, 6, 2);
  le(wav, 24, 2);
  wav.insert(wav.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0, 'd', 'a', 't', 'a'});
  le(wav, frames * 6, 4);
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) {
      wav.push_back(0x5A);
      le(wav, static_cast<uint16_t>(sample(f, c)), 2);
    }
  const std::string path = dir.Path("long.wav");
  WriteFileBytes(path, wav);
  wav = std::vector<uint8_t>();

  clsPlayer p;
  const long long before = qarnbase::test::HeapBytes();
  p.Open(path);
  EXPECT_EQ(p.Length(), 120000);
  // Neither the file's 16 MB nor its 10 MB of samples are in memory.
  EXPECT_LT(qarnbase::test::HeapBytes() - before, 1 << 20);
  p.Seek(119800);
  p.Play();
  p.WaitForEnd();
  EXPECT_LT(qarnbase::test::HeapBytes() - before, 1 << 20);
  EXPECT_EQ(p.Position(), 120000);
  p.Close();
  const clsSound heard = Heard();
  const uint32_t from = 119800 * rate / 1000;
  ASSERT_EQ(heard.Frames(), frames - from);
  for (uint32_t f = 0; f < frames - from; ++f) ASSERT_EQ(heard.samples[2 * f + 1], sample(from + f, 1)) << f;
}

TEST_F(PlayerTest, ABadFileIsRefusedAndNothingIsOpen) {
  std::string junk = dir.Path("junk.wav");
  WriteFileBytes(junk, {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0, 0, 'W', 'A', 'V', 'E'});
  clsPlayer p;
  EXPECT_THROW(p.Open(junk), clsAudioError);
  EXPECT_EQ(p.Mode(), PlayerMode::NotReady);
  EXPECT_THROW(p.Play(), clsAudioError);
  EXPECT_THROW(p.Save(), clsAudioError);
  EXPECT_EQ(ReadFileBytes(junk).size(), 12u);
}

}  // namespace
}  // namespace qarnaudio
