// Formula columns of a table evaluated by the archive's current session.
#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/row.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

TEST(FormulaColumns, ReadTheCurrentRowOfTheirTable) {
  SqlFixture f;
  clsRowSet* t = f.Table("Orders", "Qty,Price,Total", "LL=");
  t->GetTableInfo().SetFormulas("Total=Orders.Qty*Orders.Price");
  for (const char* qty : {"2", "5"}) {
    const int row = t->NewDataRow(false);
    t->SetTextField(0, clsString(qty), row);
    t->SetTextField(1, clsString("10"), row);
  }
  // The variables are those of the table's current row.
  t->SetCurrentRow(0);
  EXPECT_STREQ("20", t->GetTextField(2, 0).c_str());
  t->SetCurrentRow(1);
  EXPECT_STREQ("50", t->GetTextField(2, 1).c_str());
  EXPECT_STREQ("50", t->GetTextField(2, 0).c_str());
  // SetFromFormula on a row evaluates in the same session.
  clsRow* row = t->GetRow(0);
  EXPECT_EQ(0, row->SetFromFormula(t, clsString(), 'L', clsString("Orders.Qty+1"), false, false, 0));
  EXPECT_EQ(6, t->GetIntField(0, 0));
  // Without a session a formula column reads as the empty text.
  f.archive.ClearSessions();
  EXPECT_STREQ("", t->GetTextField(2, 0).c_str());
}

}  // namespace
