// The dataset grid over a query holder: captions and hidden fields, linked
// fields shown as text and edited through their pick list, sizes stored
// back in the holder's rows, append and delete keys, text merged as new
// rows with the hubs quiet, and rows moved by renumbering a field.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/utilitiesgrafiche.h"
#include "controls/orvante_grid.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace {

using qarnbase::clsString;
using qarntest::S;

// Counts the notifications that reach the grid while its own hub is idle
// (the ones it acts on).
class TProbeGrid : public TOrvanteGrid {
 public:
  using TOrvanteGrid::ColWidthsChanged;
  using TOrvanteGrid::GetEditStyle;
  using TOrvanteGrid::SetEditText;
  using TOrvanteGrid::TOrvanteGrid;
  int heard = 0;
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg == kNotifyMessage && Notifier()->IsIdle()) ++heard;
    TOrvanteGrid::Dispatch(message);
  }
};

// People (id, name, city, idTeam) with idTeam linked to Teams' titles, in a
// grid on a form; Tasks (pos, title) of five rows for moving.
struct Grid : qarntest::ArchiveFixture {
  Grid() {
    EXPECT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Tasks", "pos,title", "LT")));
    for (int i = 0; i < 5; ++i)
      archive.SqlExecute(clsString(
          ("insert into Tasks (pos,title) values (" + std::to_string(i) + ",'t" + std::to_string(i) + "')")
              .c_str()));
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(0, 0, 600, 400);
    grid = new TProbeGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 580, 380);
    grid->SetOptions(grid->Options() + vcl::TGridOptions{vcl::goEditing});
    ds.SetOrvanteArchive(&archive);
    src->SetOrvanteDataSet(&ds);
    grid->SetOrvanteDataSource(src.get());
  }
  void Open(const char* sql, const char* hidden = "") {
    grid->SetHiddenColumns(hidden);
    ds.SetSql(sql);
    ds.SetLinkedFieldsExtra("idTeam=Teams.idTeam:title");
    ds.SetConnected(true);
    ds.SetLinkedFields("idTeam=Teams.idTeam:title");
    grid->ShowData();
    form->Show();
  }
  std::string Text(int col, int row) { return grid->GetCellText(col, row).str(); }
  void Key(vcl::Word key, vcl::TShiftState shift = {}) { vcl::headless::Key(*form, key, shift); }

  TOrvanteDataSet ds{nullptr};
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  std::unique_ptr<vcl::TForm> form;
  TProbeGrid* grid = nullptr;
};

TEST_F(Grid, CaptionsComeFromFieldNamesLessTheHiddenOnes) {
  Open("select * from People order by id", " City , nothing");
  ASSERT_EQ(grid->ColCount(), 1 + 3);
  EXPECT_EQ(grid->RowCount(), 1 + 3);
  const char* captions[] = {"", "name", " Team"};  // "id" less its "id"
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Text(1 + k, 0), captions[k]) << k;
  EXPECT_EQ(Text(2, 2), "bruno");
  EXPECT_EQ(grid->ColWidths(0), grid->Canvas()->TextWidth("5x"));  // RowCount + 1, then "x"
  grid->SetShowRowNumber(true);
  EXPECT_EQ(Text(0, 3), "3");
}

TEST_F(Grid, CaptionsSpaceTheWordsOfAName) {
  EXPECT_TRUE(
      archive.CreateTable(orvante::clsTableInfo(nullptr, "Names", "idCustomer,TaxCode,cityZIP", "LTT")));
  Open("select * from Names");
  EXPECT_EQ(grid->Caption(0).c_str(), std::string(" Customer"));
  EXPECT_EQ(grid->Caption(1).c_str(), std::string(" Tax Code"));
  EXPECT_EQ(grid->Caption(2).c_str(), std::string("city ZIP"));
}

TEST_F(Grid, ALinkedFieldShowsItsTextAndOffersItsPickList) {
  Open("select * from People order by id");
  EXPECT_EQ(Text(4, 1), "red");
  EXPECT_EQ(Text(4, 2), "blue");
  EXPECT_EQ(grid->GetEditStyle(4, 1), vcl::esPickList);
  EXPECT_EQ(grid->GetEditStyle(2, 1), vcl::esSimple);
  vcl::TStringList items;
  grid->MyOnGetPickListItems(4, 1, &items);
  ASSERT_EQ(items.Count(), 2);  // in the lookup's order
  EXPECT_EQ(items.Strings(0).str(), "blue");
  EXPECT_EQ(items.Strings(1).str(), "red");
  grid->MyOnGetPickListItems(2, 1, &items);  // not a linked field
  EXPECT_EQ(items.Count(), 0);
  // Picking a text stores its key.
  grid->SetEditText(4, 1, "blue");
  EXPECT_EQ(S(ds.GetTextFieldByName("idTeam", 0, -1)), "2");
  EXPECT_EQ(Text(4, 1), "blue");
}

// A cell typed into while the query holder has no current row is written
// into its own row; a row is made only for the empty row of an empty grid.
TEST_F(Grid, ATypedCellGoesIntoItsRowWithoutACurrentOne) {
  Open("select * from People order by id");
  ds.SetCurrentRow(-1);
  grid->SetEditText(2, 2, "Zeno");
  EXPECT_EQ(ds.GetRowCount(), 3);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 1, -1)), "Zeno");
  archive.SqlExecute("delete from People");
  ds.Reload(/*connect=*/true);
  grid->ShowData();
  ASSERT_EQ(ds.GetRowCount(), 0);
  grid->SetEditText(2, 1, "Ada");
  EXPECT_EQ(ds.GetRowCount(), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 0, -1)), "Ada");
}

TEST_F(Grid, RowHeightsAreStoredInTheirOwnRows) {
  Open("select * from People order by id");
  grid->SetRowHeights(2, 40);  // data row 1
  const int dmm = PixelsToDmm(grid->Canvas(), 40, 0);
  const int normal = PixelsToDmm(grid->Canvas(), grid->DefaultRowHeight(), 0);
  EXPECT_EQ(ds.GetRowHeight(1), dmm);
  EXPECT_EQ(ds.GetRowHeight(0), normal);
  EXPECT_EQ(ds.GetRowHeight(2), normal);
  grid->ShowData();
  EXPECT_EQ(grid->RowHeights(2), DmmToPixels(grid->Canvas(), dmm, 0));
}

TEST_F(Grid, DownOnTheLastRowAppendsAndCtrlDeleteDeletes) {
  Open("select * from People order by id");
  grid->SetFocus();
  grid->SetRow(3);
  Key(vcl::VK_DOWN);
  EXPECT_EQ(ds.GetRowCount(), 4);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->Row(), 4);
  grid->HideEditor();
  grid->SetFocus();
  grid->SetRow(3);
  const std::string gone = Text(2, 3);
  Key(vcl::VK_DELETE, vcl::TShiftState{vcl::ssCtrl});
  EXPECT_EQ(ds.GetRowCount(), 3);
  EXPECT_EQ(grid->Row(), 3);
  for (int r = 1; r <= 3; ++r) EXPECT_NE(Text(2, r), gone) << r;
  grid->SetRow(0 + 1);
  Key(vcl::VK_DELETE, vcl::TShiftState{vcl::ssCtrl});
  EXPECT_EQ(ds.GetRowCount(), 2);
}

TEST_F(Grid, EnterInTheLastCellAppendsARowAndLeavesItsEditorOpen) {
  Open("select * from People order by id");
  grid->SetFocus();
  grid->SetRow(3);
  grid->SetCol(grid->ColCount() - 1);
  vcl::headless::Type(*form, "\r");
  EXPECT_EQ(ds.GetRowCount(), 4);
  EXPECT_EQ(grid->Row(), 4);
  EXPECT_TRUE(grid->EditorMode());
}

TEST_F(Grid, MergedTextBecomesRowsWithTheHubsQuiet) {
  Open("select * from People order by id", "id");
  grid->heard = 0;
  EXPECT_EQ(grid->MergeFromText("dario\tComo\tblue\r\nelsa\t\tred\r\n", /*header=*/false), 2);
  EXPECT_EQ(grid->heard, 0);
  EXPECT_EQ(grid->Notifier()->BusyCount(), 0);
  EXPECT_EQ(src->Notifier()->BusyCount(), 0);
  EXPECT_EQ(ds.GetRowCount(), 5);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 3, -1)), "dario");
  EXPECT_EQ(S(ds.GetTextFieldByName("idTeam", 3, -1)), "2");  // the linked text's key
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 4, -1)), "");
  // With a header the cells go to the columns it names; unknown names nowhere.
  EXPECT_EQ(grid->MergeFromText("city\tname\tid\r\nLodi\tfranco\t99\r\n", /*header=*/true), 1);
  EXPECT_EQ(S(ds.GetTextFieldByName("name", 5, -1)), "franco");
  EXPECT_EQ(S(ds.GetTextFieldByName("city", 5, -1)), "Lodi");
  EXPECT_NE(S(ds.GetTextFieldByName("id", 5, -1)), "99");  // id is hidden
  EXPECT_EQ(grid->MergeFromText("", false), 0);
}

// An archive that counts the row-height calls (a round trip each through
// the remote client).
class TCountingArchive : public TOrvanteArchive {
 public:
  using TOrvanteArchive::TOrvanteArchive;
  int SqlGetRowHeight(int query, int row) const override {
    ++asked;
    return TOrvanteArchive::SqlGetRowHeight(query, row);
  }
  void SqlSetRowHeight(int query, int row, int height) override {
    ++stored;
    TOrvanteArchive::SqlSetRowHeight(query, row, height);
  }
  mutable int asked = 0;
  int stored = 0;
};

// A grid on table T of n rows (n, name) of a new counting archive, shown.
class GridRowHeights : public ::testing::Test {
 protected:
  void Open(int n) {
    archive.SetArchive(vcl::AnsiString(dir.LibPath("rows.qrn").c_str()));
    archive.Engine()->SetLogFolder(clsString(dir.String().c_str()));
    archive.SetConnected(true);
    ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "n,name", "LT")));
    for (int i = 0; i < n; ++i)
      archive.SqlExecute(("insert into T (n,name) values (" + std::to_string(i) + ",'r')").c_str());
    form.SetBounds(0, 0, 600, 400);
    grid = new TOrvanteGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 580, 380);
    ds.SetOrvanteArchive(&archive);
    ds.SetSql("select * from T order by n");
    src.SetOrvanteDataSet(&ds);
    grid->SetOrvanteDataSource(&src);
    form.Show();
    ds.SetConnected(true);
  }

  qarnbase::test::TempDir dir;
  TCountingArchive archive{nullptr};
  TOrvanteDataSet ds{nullptr};
  TOrvanteDataSource src{nullptr};
  vcl::TForm form{nullptr};
  TOrvanteGrid* grid = nullptr;
};

// Appending, deleting and merging ask nothing per row: the heights the grid
// shows stay with their rows, and a new row comes without one.
TEST_F(GridRowHeights, AppendDeleteAndMergeAskNoRowHeights) {
  Open(20);
  // Data rows 2 and 5 are taller.
  ds.SetRowHeight(2, 90);
  ds.SetRowHeight(5, 120);
  grid->ShowData();
  const int tall2 = DmmToPixels(grid->Canvas(), 90, 0);
  const int tall5 = DmmToPixels(grid->Canvas(), 120, 0);
  ASSERT_EQ(grid->RowHeights(1 + 2), tall2);
  // Every row seen once, so that a step that scrolls asks nothing of a row
  // coming into view for the first time.
  grid->SetTopRow(grid->RowCount() - 1);
  grid->SetTopRow(1);
  struct Step {
    const char* name;
    std::function<void()> act;
    int rows;        // data rows after
    int row2, row5;  // the grid rows of the taller rows after
  } steps[] = {
      {"append", [&] { grid->AppendDataRow(); }, 21, 3, 6},
      {"delete above the tall rows",
       [&] {
         grid->SetRow(1 + 0);
         grid->DeleteCurrentRow();
       },
       20, 2, 5},
      {"merge", [&] { grid->MergeFromText("100\tx\r\n101\ty\r\n", false); }, 22, 2, 5},
      {"delete the last row",
       [&] {
         grid->SetRow(grid->RowCount() - 1);
         grid->DeleteCurrentRow();
       },
       21, 2, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    archive.asked = 0;
    archive.stored = 0;
    step.act();
    EXPECT_EQ(ds.GetRowCount(), step.rows);
    EXPECT_EQ(grid->RowCount(), 1 + step.rows);
    EXPECT_LE(archive.asked, 1);
    EXPECT_EQ(archive.stored, 0);
    EXPECT_EQ(grid->RowHeights(step.row2), tall2);
    EXPECT_EQ(grid->RowHeights(step.row5), tall5);
    EXPECT_EQ(grid->RowHeights(grid->RowCount() - 1), grid->DefaultRowHeight());
  }
}

// A full reload asks the heights of the rows in view only, and a scroll
// those that come into view; the heights shown are the stored ones, and a
// row resized by the user leaves the stored height of a row never seen.
TEST_F(GridRowHeights, AReloadAsksOnlyTheRowsInView) {
  Open(200);
  ds.SetRowHeight(2, 90);
  ds.SetRowHeight(150, 120);
  const int tall2 = DmmToPixels(grid->Canvas(), 90, 0);
  const int tall150 = DmmToPixels(grid->Canvas(), 120, 0);
  // The rows in view, with one more that fits partly.
  const int inView = grid->VisibleRowCount() + 1;
  ASSERT_GT(inView, 3);
  ASSERT_LT(inView, 40);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "reload" : "open");
    archive.asked = 0;
    grid->ShowData();
    EXPECT_LE(archive.asked, inView);
    EXPECT_GE(archive.asked, 3);
    EXPECT_EQ(grid->RowHeights(1 + 2), tall2);
  }
  archive.asked = 0;
  grid->SetTopRow(1 + 140);
  EXPECT_LE(archive.asked, inView + 1);
  EXPECT_EQ(grid->RowHeights(1 + 150), tall150);
  // Back up: the rows seen are not asked again.
  archive.asked = 0;
  grid->SetTopRow(1);
  EXPECT_EQ(archive.asked, 0);
  EXPECT_EQ(grid->RowHeights(1 + 2), tall2);
  // A new reload forgets what was seen, and a row resized in view is
  // stored without touching the row far below.
  grid->ShowData();
  grid->SetRowHeights(1 + 3, tall2);
  EXPECT_EQ(ds.GetRowHeight(3), PixelsToDmm(grid->Canvas(), tall2, 0));
  EXPECT_EQ(ds.GetRowHeight(150), 120);
  EXPECT_EQ(ds.GetRowHeight(2), 90);
}

TEST_F(Grid, DraggingARowRenumbersTheMovingField) {
  Open("select * from Tasks order by pos");
  grid->SetOptions(grid->Options() + vcl::TGridOptions{vcl::goRowMoving});
  grid->MoveRow(1, 2);  // no moving field: nothing stored
  EXPECT_EQ(S(ds.GetTextFieldByName("title", 0, -1)), "t0");
  grid->SetRowMovingField("pos");
  grid->ShowData();
  grid->MoveRow(1, 4);  // the first of five to position 3
  std::string order;
  for (int i = 0; i < 5; ++i) order += S(ds.GetTextFieldByName("title", i, -1));
  EXPECT_EQ(order, "t1t2t3t0t4");
  EXPECT_EQ(Text(2, 4), "t0");
}

TEST_F(Grid, DraggingAColumnMovesTheField) {
  Open("select * from Tasks order by pos");
  grid->MoveColumn(2, 1);
  EXPECT_EQ(grid->VisibleField(0).c_str(), std::string("title"));
  EXPECT_EQ(Text(1, 1), "t0");
}

TEST_F(Grid, ADoubleClickNearAHeaderBorderSizesTheColumn) {
  Open("select * from People order by id");
  const vcl::TRect name = grid->CellRect(2, 0);
  const int before = grid->ColWidths(2);
  vcl::headless::DoubleClick(*form, (name.Left + name.Right) / 2, 5);  // the middle: nothing
  EXPECT_EQ(grid->ColWidths(2), before);
  vcl::headless::DoubleClick(*form, name.Right - 4, 5);
  const int m = ds.GetMaxColumnWidth(1);
  vcl::TCanvas* c = grid->Canvas();
  const int expected =
      std::max(c->TextWidth("namex10"),
               (c->TextWidth(std::string(m + 1, 'A')) + c->TextWidth(std::string(m + 1, 'a'))) / 2);
  EXPECT_EQ(grid->ColWidths(2), expected);
}

}  // namespace
