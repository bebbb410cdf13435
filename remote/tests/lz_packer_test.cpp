#include "remote/lz_packer.h"

#include <gtest/gtest.h>

#include <string>

namespace qsockets {
namespace {

std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 7;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  return s;
}

// Below the fast size the packer's blocks are the library's own blocks; from
// it on they are zlib's fastest, which the library unpacks all the same. It
// only refuses the blocks that would not be shorter than the payload.
TEST(LzPacker, MakesTheLibraryBlocksAndOnlySmallerOnes) {
  const std::string cases[] = {std::string(33, '\0'),
                               std::string(clsLzPacker::kFastFrom - 1, 'a'),
                               std::string(clsLzPacker::kFastFrom, 'a'),
                               "abcabcabcabcabcabcabcabcabcabcabcabc",
                               Noise(40),
                               Noise(70000),
                               std::string(17, 'x'),
                               std::string(20000, 'b')};
  clsLzPacker packer;
  for (const std::string& data : cases) {
    const int n = int(data.size());
    qarnbase::clsCompressLZ lz(n >= clsLzPacker::kFastFrom ? 1 : 9);
    ASSERT_TRUE(lz.Compress({data.data(), n}));
    const bool smaller = lz.OutputSize() < n;
    EXPECT_EQ(packer.PackSmaller(data.data(), n), smaller) << n;
    if (!smaller) continue;
    EXPECT_EQ(std::string(packer.Output(), size_t(packer.OutputSize())),
              std::string(lz.Output(), size_t(lz.OutputSize())))
        << n;
    qarnbase::clsCompressLZ unpacker(9);
    ASSERT_TRUE(unpacker.Decompress({packer.Output(), packer.OutputSize()})) << n;
    EXPECT_EQ(std::string(unpacker.Output(), size_t(unpacker.OutputSize())), data) << n;
  }
}

}  // namespace
}  // namespace qsockets
