// The dataset grid over the remote archive client works as over a local
// archive: a served archive on loopback, shown, edited and pasted into.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "controls/orvo_grid_tcp.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"
#include "remote/tests/archive_fixture.h"

namespace {

using qarnbase::clsString;

using qarntest::S;

TEST(RemoteGrid, ShowsEditsAndPastesIntoAServedArchive) {
  qsockets::test::ServedArchive served(/*open=*/true);
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,name,city", "LTT")));
  ASSERT_EQ(served.archive.SqlExecute("insert into People (id,name,city) values (1,'anna','Roma')"), 1);
  ASSERT_EQ(served.archive.SqlExecute("insert into People (id,name,city) values (2,'bruno','Pisa')"), 1);
  // Declared after the served archive, so the client is destroyed before the server it talks to.
  qsockets::test::RemoteClient remote(served);
  ASSERT_TRUE(remote.ok);

  TOrvanteDataSet ds(nullptr);
  TOrvanteDataSource src(nullptr);
  auto form = std::make_unique<vcl::TForm>(nullptr);
  form->SetBounds(0, 0, 500, 300);
  auto* grid = new TOrvoGridTcp(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 480, 280);
  grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing});
  // With id hidden, grid column 0 is name and column 1 is city, so cell (1, 1) below is the city
  // of the record with id 2.
  grid->SetHiddenColumns("id");
  grid->SetOrvanteDataSource(&src);
  src.SetOrvanteDataSet(&ds);
  ds.SetSql("select * from People order by id");
  ds.SetOrvanteArchive(&remote.client);
  ds.SetConnected(true);
  form->Show();
  vcl::headless::Snapshot(*form);

  ASSERT_TRUE(grid->GetConnected());
  EXPECT_EQ(grid->GetColCount(), 2);
  EXPECT_EQ(grid->GetRowCount(), 2);
  EXPECT_EQ(S(grid->GetCellText(1, 1)), "Pisa");

  ASSERT_TRUE(grid->SetCellFocus(0, 0));
  // Entering a cell selects its whole value; End drops that selection, so the typing is added to
  // "anna" instead of replacing it.
  vcl::headless::Key(*form, vcl::VK_END);
  vcl::headless::Type(*form, "lisa");
  // Leaving the cell is what writes the typing, so the stored name is read from row 0 after the
  // cursor has moved to row 1.
  vcl::headless::Key(*form, vcl::VK_DOWN);
  EXPECT_EQ(grid->GetRow(), 1);
  EXPECT_EQ(ds.GetCurrentRow(), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "annalisa");

  // The quotes keep the second tab inside its field: the line holds two values, not three, and
  // pasting from column 0 puts the second in city.
  vcl::Clipboard()->SetAsText("carla\t\"Bari\tsud\"");
  grid->SetColRow(0, 2, false);  // nothing there yet: stays on row 1
  grid->SetColRow(0, 1, false);
  grid->PasteFromClipboard();
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 1, -1)), "Bari\tsud");
  // Destroys the grid along with its owner while the data source, data set and client are still
  // alive.
  form.reset();
}

}  // namespace
