// Recovered sound at the edge of what a packer writes: its pieces end where
// a flush ended, never with a last block; a last block (a stream finished,
// as no piece of a recording is) is not a packer's piece and is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "app/lesson_sound.h"

namespace {

using qarnbase::clsString;

// n bytes deflated raw and ended with flush: a sync flush (as the packer's
// pieces) or a finish (a last block).
clsString Deflated(size_t n, int flush) {
  std::vector<unsigned char> in(n);
  for (size_t i = 0; i < n; ++i) in[i] = static_cast<unsigned char>(i * 13);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> out(n + 1024);
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
  clsString bytes;
  bytes.Assign(static_cast<int>(out.size() - z.avail_out), reinterpret_cast<const char*>(out.data()), 0);
  deflateEnd(&z);
  return bytes;
}

}  // namespace

TEST(LessonSoundBounds, PiecesEndingWithALastBlockAreNoPackersSound) {
  const clsString wav = clsLessonSoundPacker(qarnaudio::clsSoundFormat{}).Template();
  clsString head, tail;
  EXPECT_TRUE(RecoveredSound(wav, Deflated(4000, Z_SYNC_FLUSH), head, tail));
  EXPECT_FALSE(RecoveredSound(wav, Deflated(4000, Z_FINISH), head, tail));
}

// A piece cut anywhere short of the end of its flush is no packer's piece:
// the sound ends with the pieces before it, and their head and tail make a
// block that inflates to those pieces' samples alone.
TEST(LessonSoundBounds, APieceCutShortOfItsFlushEndsTheSoundBeforeIt) {
  clsLessonSoundPacker packer(qarnaudio::clsSoundFormat{});
  const clsString wav = packer.Template();
  std::vector<int16_t> samples(3000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 91 % 30000);
  const clsString first = packer.Add(samples.data(), samples.size());
  const clsString second = packer.Add(samples.data(), samples.size());
  for (int cut = 1; cut < second.Length(); ++cut) {
    SCOPED_TRACE(cut);
    clsString head, tail;
    const int whole = RecoveredSoundPieces(
        wav, 2,
        [&](int i, clsString& into) {
          if (i == 0)
            into = first;
          else
            into.Assign(cut, second.Data(), 0);
          return true;
        },
        head, tail);
    ASSERT_EQ(whole, 1);
    clsString block = head;
    block.Append(first);
    block.Append(tail);
    ASSERT_TRUE(block.Decompress());
    EXPECT_EQ(block.Length(), 44 + 6000);
  }
}
