// The lesson's sound packed a piece at a time, and made whole again from
// the pieces a recording cut short left.
#include "app/lesson_sound.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "QarnBase/compress.h"

namespace {

using qarnbase::clsString;

// n bytes deflated raw and flushed to a byte boundary, as a packer's piece.
clsString Piece(size_t n) {
  std::vector<unsigned char> in(n);
  for (size_t i = 0; i < n; ++i) in[i] = static_cast<unsigned char>(i * 7);
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> out(n + 1024);
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_NE(deflate(&z, Z_SYNC_FLUSH), Z_STREAM_ERROR);
  clsString piece;
  piece.Assign(static_cast<int>(out.size() - z.avail_out), reinterpret_cast<const char*>(out.data()), 0);
  deflateEnd(&z);
  return piece;
}

// Pieces holding whole samples (an even count of bytes) are a sound; an odd
// count is not one a packer made, at the exact boundary.
TEST(LessonSound, PiecesOfWholeSamplesAreRecoveredAndAnOddByteIsRefused) {
  const clsString wav = clsLessonSoundPacker(qarnaudio::clsSoundFormat{}).Template();
  for (size_t n : {2u, 3u, 4000u, 4001u, 70000u, 70001u}) {
    SCOPED_TRACE(n);
    clsString head, tail;
    const bool recovered = RecoveredSound(wav, Piece(n), head, tail);
    EXPECT_EQ(recovered, n % 2 == 0);
    if (!recovered) continue;
    // Head, pieces and tail make one block holding the WAV and the bytes.
    clsString block = head;
    block.Append(Piece(n));
    block.Append(tail);
    ASSERT_TRUE(block.Decompress());
    EXPECT_EQ(block.Length(), static_cast<int>(44 + n));
  }
  // Split into pieces read one at a time, the same.
  const clsString whole = Piece(70000);
  clsString head, tail;
  ASSERT_TRUE(RecoveredSound(
      wav, 3,
      [&](int i, clsString& into) {
        const int third = whole.Length() / 3;
        const int from = i * third, to = i == 2 ? whole.Length() : from + third;
        into.Assign(to - from, whole.Data() + from, 0);
        return true;
      },
      head, tail));
  clsString block = head;
  block.Append(whole);
  block.Append(tail);
  ASSERT_TRUE(block.Decompress());
  EXPECT_EQ(block.Length(), 44 + 70000);
}

}  // namespace
