// A lesson's sound at the bound of one row: a packed sound of exactly one
// text of the lesson file (10 MiB) takes one row, one sample more takes a
// second; a shorter sound put in place of a longer one leaves no piece of
// the longer one to be played after it. (Noise packs to its own length plus
// a few bytes a block, so one byte more cannot be made of it: two are.)
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "QarnBase/compress.h"
#include "QarnBase/file.h"
#include "app/tests/kestro_support.h"
#include "platform/qarnaudio/wav.h"
#include "platform/vcl/tests/fixture.h"

namespace qarnapp::test {
namespace {

constexpr int kRow = qarnbase::clsFile::kMaxStringLength;

// A WAV of noise (which packs to about its own size) whose block, packed as
// a replaced sound is, is exactly packed bytes long; "" when none is found.
std::string WavPackingTo(int packed) {
  uint32_t seed = 12345;
  qarnaudio::clsSound sound;
  sound.format = {22050, 1};
  auto length = [&](size_t frames) {
    sound.samples.resize(frames);
    seed = 12345;
    for (size_t i = 0; i < frames; ++i) {
      seed = seed * 1103515245u + 12345u;
      sound.samples[i] = static_cast<int16_t>(seed >> 16);
    }
    const std::vector<uint8_t> wav = qarnaudio::MakeWav(sound);
    clsString block;
    block.Assign(static_cast<int>(wav.size()), reinterpret_cast<const char*>(wav.data()), 0);
    qarnbase::clsCompressLZ lz(9);
    return std::make_pair(block.Compress(lz).Length(), std::string(wav.begin(), wav.end()));
  };
  // Noise is stored as it is, in blocks of about 16 KB with a head of five
  // bytes: a frame more is two bytes more, and a block more (some 8,192
  // frames) turns the parity.
  size_t frames = static_cast<size_t>(packed) / 2 - 2000;
  for (int attempt = 0; attempt < 12; ++attempt) {
    auto [got, wav] = length(frames);
    if (got == packed) return wav;
    const long long off = static_cast<long long>(packed) - got;
    frames =
        static_cast<size_t>(static_cast<long long>(frames) + (off % 2 == 0 ? off / 2 : -8192 - 97 * attempt));
  }
  return {};
}

using LessonSoundRows = KestroFixture;

TEST_F(LessonSoundRows, APackedSoundOfOneRowExactlyAndOneSampleMore) {
  ASSERT_EQ(vcl::test::kHeadless, 0);
  const std::string one = WavPackingTo(kRow);
  const std::string two = WavPackingTo(kRow + 2);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  std::ofstream(dir.Path("one.wav"), std::ios::binary) << one;
  std::ofstream(dir.Path("two.wav"), std::ios::binary) << two;
  RecordFor(100);
  auto pieces = [&] {
    std::vector<size_t> sizes;
    for (const FrameRow& r : ReadLesson(dir.LibPath("lesson.dat")))
      if (r.type == "wav+") sizes.push_back(r.bytes.size());
    return sizes;
  };
  kestro->SetMaxSoundBytes(64u << 20);
  kestro->SetArchive(ClsPath("lesson.dat"));
  ASSERT_TRUE(kestro->Open(/*forRecording=*/false, /*loadExisting=*/true));
  // Exactly a row: one row, no piece.
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("one.wav"))) << kestro->AudioError().c_str();
  EXPECT_EQ(pieces(), std::vector<size_t>{});
  // Two bytes past a row: a second row holds them.
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("two.wav"))) << kestro->AudioError().c_str();
  EXPECT_EQ(pieces(), std::vector<size_t>{2});
  ASSERT_TRUE(kestro->ExportAudio(dir.LibPath("back.wav"))) << kestro->AudioError().c_str();
  EXPECT_EQ(FileBytes(dir.Path("back.wav")), two);
  // The shorter again: the piece of the longer one is emptied.
  ASSERT_TRUE(kestro->ReplaceAudio(dir.LibPath("one.wav"))) << kestro->AudioError().c_str();
  EXPECT_EQ(pieces(), std::vector<size_t>{0});
  ASSERT_TRUE(kestro->ExportAudio(dir.LibPath("back.wav"))) << kestro->AudioError().c_str();
  EXPECT_EQ(FileBytes(dir.Path("back.wav")), one);
  // Read again from the file, the same.
  TQarnKestro player(nullptr);
  player.SetMaxSoundBytes(64u << 20);
  player.SetArchive(ClsPath("lesson.dat"));
  ASSERT_TRUE(player.Open(/*forRecording=*/false, /*loadExisting=*/true));
  ASSERT_TRUE(player.ExportAudio(dir.LibPath("again.wav"))) << player.AudioError().c_str();
  EXPECT_EQ(FileBytes(dir.Path("again.wav")), one);
}

}  // namespace
}  // namespace qarnapp::test
