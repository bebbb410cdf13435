#include "QarnOrvante/archive/change_tail.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "QarnOrvante/archive/file_codes.h"

using namespace orvante;

namespace {

using TailBytes = std::vector<unsigned char>;

// The filler of a cut block that looks like blocks everywhere: an opening,
// then a checksum section and close (checksum 0).
const TailBytes kTailFiller = {0x03, 0x05, 0x80, 0x80, 0x80, 0x80, 0x08, 0x04};

TailBytes TailFiller(size_t size) {
  TailBytes bytes;
  while (bytes.size() < size) bytes.insert(bytes.end(), kTailFiller.begin(), kTailFiller.end());
  bytes.resize(size);
  return bytes;
}

// Writes at at the checksum section and close of the CRC-32 of
// bytes[from..at), as a writer does.
void PutTailSection(TailBytes& bytes, size_t from, size_t at) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + from, static_cast<uInt>(at - from)));
  const uint32_t value = kChangeChecksumBit | (crc & ~kChangeChecksumBit);
  bytes[at] = kChangeTable;
  for (int i = 0; i < 4; ++i)
    bytes[at + 1 + i] = static_cast<unsigned char>(0x80 | ((value >> (7 * i)) & 0x7F));
  bytes[at + 5] = static_cast<unsigned char>(value >> 28);
  bytes[at + 6] = kChangeBlockClose;
}

// Every opening after the first byte against every checksum section after
// it, each stretch summed on its own: the slow search the fast one must
// agree with.
bool TailPairByPair(const TailBytes& bytes) {
  const size_t n = bytes.size();
  auto section = [&](size_t at, uint32_t& wanted) {
    if (bytes[at] != kChangeTable || bytes[at + 6] != kChangeBlockClose || (bytes[at + 5] & 0xF8) != 0x08)
      return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if ((bytes[at + 1 + i] & 0x80) == 0) return false;
      value |= static_cast<uint32_t>(bytes[at + 1 + i] & 0x7F) << (7 * i);
    }
    wanted = (value | static_cast<uint32_t>(bytes[at + 5]) << 28) & ~kChangeChecksumBit;
    return true;
  };
  uint32_t wanted = 0;
  if (n >= 8 && section(n - 7, wanted)) return true;
  for (size_t a = 1; a + 7 <= n; ++a) {
    if (!section(a, wanted)) continue;
    for (size_t o = 1; o < a; ++o)
      if (bytes[o] == kChangeBlockOpen &&
          (crc32(0, bytes.data() + o, static_cast<uInt>(a - o)) & ~kChangeChecksumBit) == wanted)
        return true;
  }
  return false;
}

// The search finds a whole block exactly where comparing every pair does:
// bytes dense with openings and checksum-like sections, with and without a
// block planted at random places, the file's end a section or not.
TEST(ChangeTail, FindsWhatComparingEveryPairFinds) {
  std::mt19937 random(114);
  int found = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const size_t n = 9 + random() % 200;
    TailBytes bytes(n);
    // Small byte values make openings and section bytes common.
    for (unsigned char& b : bytes)
      b = static_cast<unsigned char>(random() % 3 == 0 ? random() % 8 : random());
    bytes[0] = kChangeBlockOpen;
    const int plant = static_cast<int>(random() % 4);
    if (plant > 0 && n > 12) {
      // A block from o (its opening) to a (its section), o >= 1.
      const size_t a = 2 + random() % (n - 8), o = 1 + random() % (a - 1);
      bytes[o] = kChangeBlockOpen;
      PutTailSection(bytes, o, a);
      // Spoiled by one bit after it was summed; or a section, matching or
      // not, as the last bytes.
      if (plant == 2) bytes[o + (a - o) / 2] ^= 0x10;
      if (plant == 3) PutTailSection(bytes, random() % (n - 7), n - 7);
    }
    const bool expected = TailPairByPair(bytes);
    found += expected;
    EXPECT_EQ(FindWholeBlockAfter(bytes.data(), bytes.size()).found, expected);
  }
  // Both answers were met often.
  EXPECT_GT(found, 500);
  EXPECT_LT(found, 2500);
}

// The work of a search grows with the bytes searched, whatever they are: a
// cut block's tail of checksum-like filler (an opening and a section every
// 8 bytes, none matching) and random bytes, at 16 KB, 64 KB and 1 MB, each
// cut at a point of every phase of the filler. Comparing every opening with
// every section made 2 million comparisons at 16 KB and 8.6 billion at 1 MB.
TEST(ChangeTail, WorkGrowsWithTheBytesNotWithTheirPairs) {
  std::mt19937 generator(7);
  for (size_t size : {size_t{16} << 10, size_t{64} << 10, size_t{1} << 20}) {
    TailBytes noise(size);
    for (unsigned char& b : noise) b = static_cast<unsigned char>(generator());
    noise[0] = kChangeBlockOpen;
    for (size_t cut = size - 8; cut <= size; ++cut)
      for (const bool random : {false, true}) {
        const TailBytes bytes =
            random ? TailBytes(noise.begin(), noise.begin() + static_cast<long>(cut)) : TailFiller(cut);
        SCOPED_TRACE(testing::Message() << size << (random ? " random" : " filler") << " cut at " << cut);
        const clsWholeBlockSearch search = FindWholeBlockAfter(bytes.data(), bytes.size());
        // A filler cut after its section's close ends as a whole block ends.
        const bool endsInSection = !random && cut % 8 == 0;
        EXPECT_EQ(search.found, endsInSection);
        EXPECT_LE(search.examined, static_cast<long long>(cut));
      }
  }
}

}  // namespace
