// The query holder, data source and field edit work unchanged over the
// remote archive client: a served archive on loopback, edited through it.
#include <string>

#include <gtest/gtest.h>

#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "controls/orvante_edit.h"
#include "controls/tests/fixture.h"
#include "remote/tests/archive_fixture.h"

namespace {

using qarnbase::clsString;

using qarntest::S;

TEST(RemoteControls, EditsReadAndWriteAServedArchive) {
  qsockets::test::ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,name", "LT")));
  ASSERT_EQ(served.archive.SqlExecute("insert into People (id,name) values (1,'anna')"), 1);
  qsockets::test::RemoteClient remote(served);
  ASSERT_TRUE(remote.ok);

  TOrvanteDataSet ds(nullptr);
  ds.SetSql("select * from People order by id");
  ds.SetOrvanteArchive(&remote.client);
  TOrvanteDataSource src(nullptr);
  src.SetOrvanteDataSet(&ds);
  TOrvanteEdit name(nullptr);
  name.SetFieldName("name");
  name.SetOrvanteDataSource(&src);
  ds.SetConnected(true);
  ASSERT_TRUE(ds.GetConnected());
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(std::string(name.Text().c_str()), "anna");

  // A new row from the edit's exit, written on the server.
  ds.SetCurrentRow(-1);
  name.SetText("bruno");
  name.SetModified(true);
  name.HandleExit();
  EXPECT_EQ(ds.GetRowCount(), 2);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 1, -1)), "bruno");
  EXPECT_EQ(ds.FindRowByStrName("name", "anna", TOrvanteDataSet::dsFindFirst), 0);
  EXPECT_EQ(std::string(name.Text().c_str()), "anna");
  EXPECT_EQ(ds.GetIntFieldByName("id", 0, -1), 1);
  EXPECT_EQ(ds.GetCurrentRow(), 0);
}

}  // namespace
