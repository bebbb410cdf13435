// The rule that bounds what a server holds for all its connections'
// transfers, and the budget that counts them.
#include "remote/transfer_limit.h"

#include <gtest/gtest.h>

namespace qsockets {
namespace {

TEST(TransferLimit, LargeTransfersLeaveTheLastEighthToSmallOnes) {
  // The limit is 8388608 bytes, so large transfers stop at 7340032 and the last 1048576 are left
  // to small ones.
  constexpr long long kLimit = 8 << 20, kSevenEighths = kLimit - kLimit / 8;
  const struct {
    const char* name;
    // own, not bytes, picks the bound: one more byte is refused at seven eighths once own exceeds
    // kSmallTransfer.
    long long held, own, bytes;
    bool fits;
  } cases[] = {
      {"large, to seven eighths", kSevenEighths - 100000, 100000, 100000, true},
      {"large, a byte past seven eighths", kSevenEighths - 99999, 100000, 100000, false},
      {"small, to the whole limit", kLimit - 100, 100, 100, true},
      {"small, a byte past the limit", kLimit - 99, 100, 100, false},
      {"small bytes of a connection holding much", kSevenEighths, kSmallTransfer + 1, 1, false},
      {"the largest small transfer", kLimit - kSmallTransfer, kSmallTransfer, kSmallTransfer, true},
  };
  for (const auto& c : cases) EXPECT_EQ(FitsTransferLimit(c.held, c.own, c.bytes, kLimit), c.fits) << c.name;
  EXPECT_TRUE(FitsTransferLimit(1LL << 40, 1LL << 40, 1LL << 40, 0)) << "0 bounds nothing";
}

TEST(TransferLimit, ABudgetTakesInPlaceOfWhatAConnectionHeldAndGivesItBack) {
  clsTransferBudget budget;
  constexpr long long kLimit = 1 << 20;
  // The caller keeps each connection's count; Take and Give update it along with the budget's
  // total.
  long long a = 0, b = 0;
  EXPECT_TRUE(budget.Take(a, 600000, kLimit));
  EXPECT_FALSE(budget.Take(b, 600000, kLimit)) << "two large ones pass seven eighths";
  // A refused Take leaves the count alone, so a later Give returns nothing that was never added.
  EXPECT_EQ(b, 0);
  // a's next transfer replaces its last.
  EXPECT_TRUE(budget.Take(a, 800000, kLimit));
  // Added to the 600000 already held, 800000 would make 1400000 and be refused; replacing it stays
  // under 917504.
  EXPECT_EQ(budget.Held(), 800000);
  EXPECT_TRUE(budget.Take(b, 1000, kLimit));
  budget.Give(a);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(budget.Held(), 1000);
  // The peak is 800000 + 1000, which Give does not lower; the refused 1200000 never counted.
  EXPECT_EQ(budget.Peak(), 801000);
}

}  // namespace
}  // namespace qsockets
