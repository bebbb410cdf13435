// The payload area of a packet at the edges of its growth: it doubles when
// an item does not fit, takes exactly what an item needs past the double,
// and never doubles past the largest payload a packet may carry.
#include <gtest/gtest.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "remote/remote.h"

namespace qsockets {

using qarnbase::test::C;

TEST(PacketGrowthBounds, TheAreaDoublesTakesWhatAnItemNeedsAndStopsAtTheLargestPayload) {
  // A string item takes its text and six bytes (tag and length); an int five.
  constexpr int kString = 6, kInt = 5;
  clsTcpPacket fits(/*keepOwnTag=*/false, 1000);
  fits.Pack_string(C(std::string(1000 - kString, 'a')));
  EXPECT_EQ(fits.GetCapacity(), 1000);
  fits.Pack_int(1);
  EXPECT_EQ(fits.GetCapacity(), 2000);

  clsTcpPacket past(/*keepOwnTag=*/false, 1000);
  past.Pack_string(C(std::string(3000, 'b')));
  EXPECT_EQ(past.GetCapacity(), 3000 + kString);

  // Twice 20 MiB would pass the largest payload: the area stops there.
  clsTcpPacket large(/*keepOwnTag=*/false, clsTcpPacket::kServerCapacity);
  large.Pack_string(C(std::string((20 << 20) - kString, 'c')));
  EXPECT_EQ(large.GetCapacity(), 20 << 20);
  large.Pack_int(kInt);
  EXPECT_EQ(large.GetCapacity(), clsTcpPacket::kMaxPlainLength + 4096);
}

}  // namespace qsockets
