// A query id holds its result's position in the open list in 20 bits, so
// the list is filled to its last position here: a million row sets, too
// many for the default run.
#include <gtest/gtest.h>

#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"

namespace {

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;

// The last position takes a query; at the one after, the statement is
// refused and leaves no result behind in the open list.
TEST(QuerySlots, TheLastPositionTakesAQueryAndTheNextIsRefusedWithoutTrace) {
  clsArchivio archive;
  archive.Clear();
  ASSERT_GE(archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "n", "L")), 0);
  while (archive.GetRowSetCount() < clsArchivio::kQuerySlots - 1) {
    auto plain = std::make_unique<clsRowSet>(&archive);
    ASSERT_GE(archive.AddRowSet(plain.get()), 0);
    plain.release();
  }
  const clsString select("select * from T");
  const int last = archive.SqlQuery(select, 0, clsString());
  ASSERT_GE(last, 0);
  EXPECT_EQ(clsArchivio::kQuerySlots - 1, clsArchivio::QuerySlot(last));
  EXPECT_NE(nullptr, archive.GetQuery(last));

  EXPECT_EQ(-1, archive.SqlQuery(select, 0, clsString()));
  EXPECT_EQ(nullptr, archive.GetRowSet(clsArchivio::kQuerySlots));
  EXPECT_EQ(1, archive.GetCurrentUser()->GetOpenQueries().Count());
  EXPECT_NE(nullptr, archive.GetQuery(last));
}

}  // namespace
