// A statement at full size, with the shipped settings: a delete of 20,000
// terms over 130,000 rows gives way to a login made meanwhile within about a
// second, and deletes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "remote/tests/archive_fixture.h"

namespace qsockets {
namespace {

TEST(LongStatement, AFullSizeDeleteGivesWayToALoginWithinASecond) {
  test::TestClock clock;
  test::ServedArchive served(/*open=*/false, &clock);
  constexpr int kRows = 130000;
  served.Locked([&] {
    served.archive.CreateTable(orvante::clsTableInfo(nullptr, "Acks", "id,name", "LT"));
    test::AddNumberedRows(served.archive, "Acks", kRows);
  });
  const std::string statement = "delete" + test::ManyTermSelect("Acks", 20000).substr(8);
  EXPECT_LT(test::LoginWaitBehind(served, clock, statement), std::chrono::milliseconds(1500));
  const int rows = served.Locked([&] {
    const int q = served.archive.SqlQuery("select * from Acks", "");
    const int count = served.archive.SqlGetRowCount(q);
    served.archive.SqlClose(q);
    return count;
  });
  EXPECT_EQ(rows, kRows);
}

}  // namespace
}  // namespace qsockets
