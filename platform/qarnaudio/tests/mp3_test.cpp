/*
 * Checks the MP3 encoder and decoder against each other, and the sound file functions on top of
 * them, using generated tones and real files in a temporary folder. Lossy round trips are compared
 * by format and by length within one MP3 frame, not by samples, whereas copies and the two export
 * routes are compared byte for byte. The failure cases expect clsAudioError and check that no
 * target file appears or changes.
 */
#include "platform/qarnaudio/mp3.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qarnaudio/sound_file.h"
#include "platform/qarnaudio/wav.h"
#include "sound_fixture.h"

namespace qarnaudio {
namespace {

// An MPEG-1 layer III frame holds 1152 samples a channel.
constexpr long kMp3Frame = 1152;

TEST(Mp3, EncodedAndDecodedKeepsItsLengthWithinOneFrame) {
  // The lengths are not multiples of 1152, and the last, 1000 frames, is shorter than a single MP3
  // frame, so padding at the end is exercised too.
  struct Case {
    clsSoundFormat format;
    size_t frames;
  } cases[] = {{{44100, 1}, 44100}, {{44100, 2}, 30000}, {{48000, 2}, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.rate) + " Hz, " + std::to_string(c.format.channels) + " ch");
    clsSound tone = test::Tone(c.frames, c.format);
    std::vector<uint8_t> mp3 = EncodeMp3(tone, 128);
    EXPECT_EQ(SniffSound(mp3.data(), mp3.size()), SoundKind::Mp3);
    clsSound back = DecodeMp3(mp3.data(), mp3.size());
    EXPECT_EQ(back.format, c.format);
    // Both counts are made signed before subtracting, since a size_t difference would wrap when
    // the decoded sound is the shorter.
    EXPECT_LE(std::labs(static_cast<long>(back.Frames()) - static_cast<long>(c.frames)), kMp3Frame);
  }
}

// Sniffing looks at the first bytes only, so both inputs pass as MP3 and the refusal has to come
// from DecodeMp3. For the second, 0xFB & 0xE0 is 0xE0 and 0xFB & 0x06 is 2, which meets the frame
// header test.
TEST(Mp3, RefusesWhatHoldsNoAudio) {
  std::vector<uint8_t> id3Only = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> syncOnly = {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3};
  for (const auto& bytes : {id3Only, syncOnly}) {
    EXPECT_EQ(SniffSound(bytes.data(), bytes.size()), SoundKind::Mp3);
    EXPECT_THROW(DecodeMp3(bytes.data(), bytes.size()), clsAudioError);
  }
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_THROW(DecodeSound(text.data(), text.size()), clsAudioError);
  // A null pointer is allowed here because the size is 0.
  EXPECT_THROW(DecodeSound(nullptr, 0), clsAudioError);
  // Three channels and 8000 Hz are within the limits of sound.h, yet the encoder is expected to
  // refuse this sound.
  EXPECT_THROW(EncodeMp3(test::Ramp(10, {8000, 3})), clsAudioError);
}

// A lesson's track may be replaced by an MP3 and exported again under a
// name of either kind.
TEST(SoundFile, ExportWritesTheTypeTheNameAsksFor) {
  test::TempDir dir;
  clsSound tone = test::Tone(22050, {44100, 1});
  std::vector<uint8_t> wav = MakeWav(tone);
  std::vector<uint8_t> mp3 = EncodeMp3(tone);

  // The capital letters also check that TypeOfName ignores case; taken for a WAV name, the bytes
  // would be decoded and differ.
  ExportSound(mp3, dir.Path("same.MP3"));
  EXPECT_EQ(ReadFileBytes(dir.Path("same.MP3")), mp3);
  ExportSound(wav, dir.Path("same.wav"));
  EXPECT_EQ(ReadFileBytes(dir.Path("same.wav")), wav);

  ExportSound(wav, dir.Path("encoded.mp3"));
  clsSound encoded = ReadSoundFile(dir.Path("encoded.mp3"));
  EXPECT_LE(std::labs(static_cast<long>(encoded.Frames()) - 22050), kMp3Frame);
  EXPECT_EQ(test::SoxInfo("-r", dir.Path("encoded.mp3")), "44100");

  ExportSound(mp3, dir.Path("decoded.wav"));
  std::vector<uint8_t> decoded = ReadFileBytes(dir.Path("decoded.wav"));
  EXPECT_EQ(SniffSound(decoded.data(), decoded.size()), SoundKind::Wav);
  long soxSamples = std::atol(test::SoxInfo("-s", dir.Path("decoded.wav")).c_str());
  EXPECT_LE(std::labs(soxSamples - 22050), kMp3Frame);

  std::vector<uint8_t> junk = {'j', 'u', 'n', 'k'};
  EXPECT_THROW(ExportSound(junk, dir.Path("junk.mp3")), clsAudioError);
  // Decoding throws before WriteFileBytes is reached, so not even an empty file may be left.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("junk.mp3")));
}

// A stored track in a file, exported a piece at a time (a tone longer than
// one piece), gives the very bytes its export from memory gives, of each
// kind to each kind; bytes of neither kind write nothing.
TEST(SoundFile, ExportFromAFileWritesWhatTheExportFromMemoryWrites) {
  test::TempDir dir;
  // ExportSoundFile reads 65536 frames at a time, so 150000 take three pieces of 65536, 65536 and
  // 18928. The encoder must carry its state across them to match the encoding made in one go.
  clsSound tone = test::Tone(150000, {22050, 1});
  const std::vector<uint8_t> wav = MakeWav(tone), mp3 = EncodeMp3(tone);
  WriteFileBytes(dir.Path("track.wav"), wav);
  WriteFileBytes(dir.Path("track.mp3"), mp3);
  struct Case {
    const char* from;
    const std::vector<uint8_t>& bytes;
    const char* to;
  };
  // The WAV outputs are written twice under the same names, which is harmless as each pass
  // compares its own pair before the next one starts.
  for (const Case& c : {Case{"track.wav", wav, "wav"}, Case{"track.wav", wav, "mp3"},
                        Case{"track.mp3", mp3, "MP3"}, Case{"track.mp3", mp3, "wav"}}) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    ExportSoundFile(dir.Path(c.from), dir.Path(std::string("file.") + c.to));
    ExportSound(c.bytes, dir.Path(std::string("memory.") + c.to));
    EXPECT_EQ(ReadFileBytes(dir.Path(std::string("file.") + c.to)),
              ReadFileBytes(dir.Path(std::string("memory.") + c.to)));
  }
  WriteFileBytes(dir.Path("junk.wav"), {'j', 'u', 'n', 'k'});
  // Four bytes are too few for a WAV header, so clsWavFile::Open gives null and the error comes
  // from the decoding in ExportSound.
  EXPECT_THROW(ExportSoundFile(dir.Path("junk.wav"), dir.Path("junk.mp3")), clsAudioError);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("junk.mp3")));
  EXPECT_THROW(ExportSoundFile(dir.Path("none.wav"), dir.Path("none.mp3")), clsAudioError);
}

TEST(SoundFile, FailuresNameThePathAndTouchNothing) {
  test::TempDir dir;
  std::string path = dir.Path("keep.wav");
  WriteFileBytes(path, {1, 2, 3});
  // The folder "missing" was never made, so there is nowhere to put the file.
  EXPECT_THROW(WriteFileBytes(dir.Path("missing/x.wav"), {4}), clsAudioError);
  EXPECT_THROW(ReadSoundFile(dir.Path("none.wav")), clsAudioError);
  try {
    ReadSoundFile(path);
    // Without this line the test would pass silently if nothing were thrown.
    ADD_FAILURE() << "three bytes read as a sound";
  } catch (const clsAudioError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qarnaudio
