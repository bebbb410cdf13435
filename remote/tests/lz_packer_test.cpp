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

// The packer's blocks are the library's own blocks; it only refuses the
// ones that would not be shorter than the payload.
TEST(LzPacker, MakesTheLibraryBlocksAndOnlySmallerOnes) {
  const std::string cases[] = {
      std::string(33, '\0'), std::string(100000, 'a'), "abcabcabcabcabcabcabcabcabcabcabcabc", Noise(40),
      Noise(70000),          std::string(17, 'x')};
  clsLzPacker packer;
  for (const std::string& data : cases) {
    qarnbase::clsCompressLZ lz(9);
    ASSERT_TRUE(lz.Compress({data.data(), int(data.size())}));
    const bool smaller = lz.OutputSize() < int(data.size());
    EXPECT_EQ(packer.PackSmaller(data.data(), int(data.size())), smaller) << data.size();
    if (smaller) {
      EXPECT_EQ(std::string(packer.Output(), size_t(packer.OutputSize())),
                std::string(lz.Output(), size_t(lz.OutputSize())))
          << data.size();
    }
  }
}

}  // namespace
}  // namespace qsockets
