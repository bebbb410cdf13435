// Statements at the sizes the limits document, with the shipped settings:
// about 20 s each under the checked build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

// With the shipped bounds, an insert of 800,000 rows (a statement of 20 MB)
// and one of 1,250,000 rows (32.5 MB, just within the 32 MiB packet) run on
// an idle server, each within the 10^7 rows a statement may make: a
// request's packet is not held beside its text, and its work is counted
// once. Both were refused with "send it again later", for ever.
TEST(LargeStatement, InsertsWithinTheDocumentedLimitsRunOnAnIdleServer) {
  test::ServedArchive served;
  // The statements' time does not pass: only their memory could stop them,
  // however slowly the machine makes their rows.
  served.server.SetStatementClock([] { return 0LL; });
  test::RawClient c{served.port};
  ASSERT_GE(c.Login(), 0);
  for (const int rows : {800000, 1250000}) {
    ASSERT_TRUE(served.Locked([&] {
      served.archive.RemoveTable("T", false);
      return served.archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"));
    }));
    const std::string sql = test::InsertOf(0, rows);
    ASSERT_LE(sql.size(), size_t(clsTcpPacket::kMaxPlainLength) - 64);
    std::string why;
    EXPECT_EQ(test::Execute(c, served, sql, &why), 1) << rows << " rows: " << why;
    EXPECT_EQ(test::RowsOf(served, "T"), rows);
    EXPECT_LE(served.server.RequestsPeak(), served.server.RequestBuffer());
    std::printf("%d rows (%zu bytes): RequestBuffer peak %lld MB\n", rows, sql.size(),
                served.server.RequestsPeak() >> 20);
    EXPECT_TRUE(test::WaitUntil([&] { return served.server.RequestsHeld() == 0; }));
  }
}

}  // namespace
}  // namespace qsockets
