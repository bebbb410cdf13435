// The dataset grid over a small archive table on the headless backend:
// hidden columns and the source-column map, the key table, typing into a
// cell, selected-row commands, column widths and moves, and copy and paste
// between two grids.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/orvo_grid_tcp.h"
#include "controls/orvo_table_info.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace {

using qarnbase::clsString;
using qarntest::S;

// One grid over one query, on its own form.
struct GridOver {
  GridOver(TOrvanteArchive& archive, const char* sql, const char* hidden = "") {
    form->SetBounds(0, 0, 600, 400);
    grid = new TOrvoGridTcp(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 560, 360);
    grid->SetHiddenColumns(hidden);
    grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing});
    grid->SetOrvanteDataSource(src.get());
    src->SetOrvanteDataSet(ds.get());
    ds->SetSql(sql);
    ds->SetOrvanteArchive(&archive);
    ds->SetConnected(true);
    form->Show();
    vcl::headless::Snapshot(*form);
  }
  ~GridOver() {
    form.reset();
    src.reset();
    ds.reset();
  }
  std::string Cell(int col, int row) { return S(grid->GetCellText(col, row)); }

  std::unique_ptr<TOrvanteDataSet> ds = std::make_unique<TOrvanteDataSet>(nullptr);
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  std::unique_ptr<vcl::TForm> form = std::make_unique<vcl::TForm>(nullptr);
  TOrvoGridTcp* grid;
};

// A fresh archive for one case of a table.
struct FreshArchive : qarntest::ArchiveFixture {
  void TestBody() override {}
};

struct DatasetGrid : qarntest::ArchiveFixture {
  DatasetGrid() { vcl::ScriptedDialogs().Clear(); }
  void Key(vcl::Word key, vcl::TShiftState shift = {}) { vcl::headless::Key(*g.form, key, shift); }
  GridOver g{archive, "select * from People order by id"};
};

TEST_F(DatasetGrid, ShowsTheQueryLessItsHiddenColumns) {
  EXPECT_TRUE(g.grid->GetConnected());
  EXPECT_EQ(g.grid->GetColCount(), 4);
  EXPECT_EQ(g.grid->GetRowCount(), 3);
  EXPECT_EQ(g.Cell(1, 2), "carla");
  g.grid->SetHiddenColumns(" name , idTeam ");
  ASSERT_TRUE(g.grid->Reload(true));
  EXPECT_EQ(g.grid->GetColCount(), 2);
  EXPECT_EQ(S(g.grid->GetColHeader(1)), "city");
  EXPECT_EQ(g.grid->GetSourceCol(1), 2);
  EXPECT_EQ(g.grid->GetSourceCol(2), -1);
  EXPECT_EQ(g.Cell(1, 0), "Roma");
  EXPECT_EQ(g.Cell(2, 0), "");
}

TEST_F(DatasetGrid, FailedReloadLeavesNoColumnsAndNoRows) {
  g.grid->SetOrvanteDataSource(nullptr);
  EXPECT_FALSE(g.grid->Reload(true));
  EXPECT_FALSE(g.grid->GetConnected());
  EXPECT_EQ(g.grid->GetColCount(), 0);
  EXPECT_EQ(g.grid->GetRowCount(), 0);
  EXPECT_EQ(g.Cell(0, 0), "");
  EXPECT_FALSE(g.grid->AddRows(1));
}

struct KeyCase {
  const char* name;
  int col, row;  // where the editor starts
  std::vector<std::pair<vcl::Word, vcl::TShiftState>> keys;
  int endCol, endRow;
  int rows;  // the query's rows afterwards
};

TEST_F(DatasetGrid, KeyTableMovesTheEditedCell) {
  const vcl::TShiftState alt{vcl::ssAlt};
  const std::vector<KeyCase> cases = {
      {"down", 0, 0, {{vcl::VK_DOWN, {}}}, 0, 1, 3},
      {"up", 2, 2, {{vcl::VK_UP, {}}}, 2, 1, 3},
      {"up on row 0 stays", 1, 0, {{vcl::VK_UP, {}}}, 1, 0, 3},
      {"alt page down to the last row", 1, 0, {{vcl::VK_NEXT, alt}}, 1, 2, 3},
      {"alt page up to row 0", 1, 2, {{vcl::VK_PRIOR, alt}}, 1, 0, 3},
      {"alt end to the last column", 1, 1, {{vcl::VK_END, alt}}, 3, 1, 3},
      {"alt home to column 0", 2, 1, {{vcl::VK_HOME, alt}}, 0, 1, 3},
      {"home without alt stays", 2, 1, {{vcl::VK_HOME, {}}}, 2, 1, 3},
      {"right at the text's end", 1, 0, {{vcl::VK_END, {}}, {vcl::VK_RIGHT, {}}}, 2, 0, 3},
      {"right on the last column wraps", 3, 0, {{vcl::VK_END, {}}, {vcl::VK_RIGHT, {}}}, 0, 1, 3},
      {"left at caret 0 wraps back", 0, 1, {{vcl::VK_HOME, {}}, {vcl::VK_LEFT, {}}}, 3, 0, 3},
      {"left inside the text moves the caret only", 1, 0, {{vcl::VK_END, {}}, {vcl::VK_LEFT, {}}}, 1, 0, 3},
      {"enter goes right", 1, 0, {{vcl::VK_RETURN, {}}}, 2, 0, 3},
      {"enter on the last column goes to the next row", 3, 1, {{vcl::VK_RETURN, {}}}, 0, 2, 3},
      {"insert without alt does nothing", 1, 1, {{vcl::VK_INSERT, {}}}, 1, 1, 3},
      {"alt insert adds a row and goes there", 1, 0, {{vcl::VK_INSERT, alt}}, 1, 3, 4},
      {"alt down on the last row stays", 0, 2, {{vcl::VK_DOWN, alt}}, 0, 2, 3},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshArchive fresh;
    GridOver over(fresh.archive, "select * from People order by id");
    ASSERT_TRUE(over.grid->SetCellFocus(c.col, c.row));
    for (const auto& [key, shift] : c.keys) {
      if (key == vcl::VK_RETURN)
        vcl::headless::Type(*over.form, "\r");
      else
        vcl::headless::Key(*over.form, key, shift);
    }
    EXPECT_EQ(std::make_pair(over.grid->GetCol(), over.grid->GetRow()), std::make_pair(c.endCol, c.endRow));
    EXPECT_EQ(over.ds->GetRowCount(), c.rows);
    EXPECT_EQ(over.ds->GetCurrentRow(), c.endRow);  // the query holder follows the row
  }
}

TEST_F(DatasetGrid, EscapeMaximizesTheEditorAndArrowsThenStay) {
  ASSERT_TRUE(g.grid->SetCellFocus(1, 1));
  Key(vcl::VK_ESCAPE);
  EXPECT_TRUE(g.grid->GetMaximizeEditor());
  EXPECT_TRUE(g.grid->Editor()->WantReturns());
  Key(vcl::VK_DOWN);
  EXPECT_EQ(g.grid->GetRow(), 1);
  Key(vcl::VK_ESCAPE);
  EXPECT_FALSE(g.grid->GetMaximizeEditor());
}

TEST_F(DatasetGrid, ShiftDownSelectsTheRowsItLeaves) {
  ASSERT_TRUE(g.grid->SetCellFocus(0, 0));
  Key(vcl::VK_DOWN, {vcl::ssShift});
  Key(vcl::VK_DOWN, {vcl::ssShift});
  Key(vcl::VK_DOWN, {vcl::ssShift});  // the last row: selected, no move
  qarnbase::clsCInts rows;
  EXPECT_EQ(g.grid->GetSelectedRows(rows), 3);
  EXPECT_EQ(g.grid->GetRow(), 2);
}

TEST_F(DatasetGrid, AltDeleteAsksWithTheRowNumberAndDeletesOnYes) {
  g.grid->SetOptions(g.grid->GetOptions() + TOrvoGridOptions{ogRowHeadersStartFromOne});
  g.grid->SetTextAskDeleteRow("Row #row#: delete #row#?");
  ASSERT_TRUE(g.grid->SetCellFocus(1, 1));
  vcl::ScriptedDialogs().Answer(vcl::IDNO);
  Key(vcl::VK_DELETE, {vcl::ssAlt});
  EXPECT_EQ(g.ds->GetRowCount(), 3);
  ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(std::string(vcl::ScriptedDialogs().asked[0].text.c_str()), "Row 2: delete 2?");
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  Key(vcl::VK_DELETE, {vcl::ssAlt});
  EXPECT_EQ(g.ds->GetRowCount(), 2);
  EXPECT_EQ(g.grid->GetRow(), 1);
}

// Deleting the only row leaves an empty grid: no row is added in its place,
// and nothing points at the row that went.
TEST_F(DatasetGrid, DeletingTheOnlyRowLeavesNoRows) {
  GridOver one(archive, "select * from People where id=2");
  ASSERT_EQ(one.grid->GetRowCount(), 1);
  ASSERT_TRUE(one.grid->SetCellFocus(1, 0));
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  vcl::headless::Key(*one.form, vcl::VK_DELETE, {vcl::ssAlt});
  EXPECT_EQ(one.ds->GetRowCount(), 0);
  EXPECT_EQ(one.grid->GetRowCount(), 0);
  EXPECT_LT(one.ds->GetCurrentRow(), 0);
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=2", "none", false)), "");
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=3", "none", false)), "carla");
  vcl::headless::Snapshot(*one.form);
  EXPECT_EQ(one.grid->GetRowCount(), 0);
}

TEST_F(DatasetGrid, TypedTextIsSavedWhenTheCellIsLeft) {
  ASSERT_TRUE(g.grid->SetCellFocus(1, 1));
  vcl::headless::Key(*g.form, vcl::VK_END);
  vcl::headless::Type(*g.form, "ne");
  Key(vcl::VK_DOWN);
  EXPECT_EQ(S(g.ds->GetTextFieldByName("name", 1, -1)), "brunone");
  EXPECT_EQ(g.Cell(1, 1), "brunone");
  // Leaving without a change writes nothing.
  int writes = 0;
  g.ds->OnAfterSaveField = [&](vcl::TObject*, const clsString&) { ++writes; };
  Key(vcl::VK_UP);
  EXPECT_EQ(writes, 0);
}

// A window narrowed below a column's width: the cell never fits, so each
// placing of its editor scrolls, which ends the editing and takes the focus
// out of the editor, and focusing it again enters it. It is edited as any.
TEST_F(DatasetGrid, ACellWiderThanTheGridIsEditedInPlace) {
  g.grid->SetBounds(0, 0, 90, 360);
  vcl::headless::Snapshot(*g.form);
  ASSERT_TRUE(g.grid->SetCellFocus(1, 1));
  EXPECT_TRUE(g.grid->Editor()->Focused());
  EXPECT_TRUE(g.grid->Editor()->Visible());
  EXPECT_EQ(std::string(g.grid->Editor()->Text().c_str()), "bruno");
  vcl::headless::Type(*g.form, "berto\r");
  EXPECT_EQ(S(g.ds->GetTextFieldByName("name", 1, -1)), "berto");
  EXPECT_EQ(std::make_pair(g.grid->GetCol(), g.grid->GetRow()), std::make_pair(2, 1));
  EXPECT_TRUE(g.grid->Editor()->Focused());
  EXPECT_EQ(std::string(g.grid->Editor()->Text().c_str()), "Pisa");
}

// A cell entered by any way in (a call, an arrow, Enter) holds its value
// wholly selected: what is typed replaces it, and the arrows still move
// from cell to cell. F2 puts the caret at the end to edit in place.
TEST_F(DatasetGrid, TypingIntoACellReplacesItsValueAndF2EditsInPlace) {
  struct Step {
    vcl::Word key;  // 0: type the text
    const char* text;
  };
  struct Case {
    const char* name;
    int col, row;
    std::vector<Step> steps;
    int endCol, endRow;
    const char* field;
    int storedRow;
    const char* stored;
  };
  const std::vector<Case> cases = {
      {"typed over", 1, 1, {{0, "Mod"}, {vcl::VK_DOWN, ""}}, 1, 2, "name", 1, "Mod"},
      {"a number typed over", 3, 1, {{0, "123456789\r"}}, 0, 2, "idTeam", 1, "123456789"},
      {"F2 edits in place",
       1,
       1,
       {{vcl::VK_F2, ""}, {0, "ne"}, {vcl::VK_DOWN, ""}},
       1,
       2,
       "name",
       1,
       "brunone"},
      {"reached with Right", 0, 1, {{vcl::VK_RIGHT, ""}, {0, "x"}, {vcl::VK_UP, ""}}, 1, 0, "name", 1, "x"},
      {"reached with Down", 1, 0, {{vcl::VK_DOWN, ""}, {0, "y\r"}}, 2, 1, "name", 1, "y"},
      {"reached with Enter", 0, 2, {{0, "\r"}, {0, "z\r"}}, 2, 2, "name", 2, "z"},
      {"Right on a selected value moves on", 1, 1, {{vcl::VK_RIGHT, ""}}, 2, 1, "name", 1, "bruno"},
      {"Left after F2 moves the caret",
       1,
       1,
       {{vcl::VK_F2, ""}, {vcl::VK_LEFT, ""}, {0, "X\r"}},
       2,
       1,
       "name",
       1,
       "brunXo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshArchive fresh;
    GridOver over(fresh.archive, "select * from People order by id");
    ASSERT_TRUE(over.grid->SetCellFocus(c.col, c.row));
    for (const Step& step : c.steps) {
      if (step.key)
        vcl::headless::Key(*over.form, step.key);
      else
        vcl::headless::Type(*over.form, step.text);
    }
    EXPECT_EQ(std::make_pair(over.grid->GetCol(), over.grid->GetRow()), std::make_pair(c.endCol, c.endRow));
    EXPECT_EQ(S(over.ds->GetTextFieldByName(c.field, c.storedRow, -1)), c.stored);
  }
}

// Enter in a cell of orvogrid's form, beside the description grid with its
// corner button, writes the cell and moves on along the row: the button is
// not pressed, and the table is not reloaded under the cursor.
TEST_F(DatasetGrid, EnterBesideTheDescriptionWritesTheCellAndStaysOnTheRow) {
  // Laid out as orvogrid lays them: the description on the right.
  g.form->SetBounds(0, 0, 960, 560);
  auto* info = new TOrvoTableInfo(g.form.get());
  info->SetParent(g.form.get());
  info->SetAlign(vcl::alRight);
  info->SetWidth(300);
  info->SetOrvanteDataSource(g.src.get());
  g.grid->SetAlign(vcl::alClient);
  info->Reload(true);
  vcl::headless::Snapshot(*g.form);
  ASSERT_TRUE(g.grid->SetCellFocus(1, 1));
  vcl::headless::Key(*g.form, vcl::VK_END);
  vcl::headless::Type(*g.form, "X\r");
  EXPECT_EQ(S(g.ds->GetTextFieldByName("name", 1, -1)), "brunoX");
  EXPECT_EQ(std::make_pair(g.grid->GetCol(), g.grid->GetRow()), std::make_pair(2, 1));
  EXPECT_EQ(g.ds->GetCurrentRow(), 1);
  EXPECT_TRUE(g.grid->Editor()->Visible());
  vcl::headless::Key(*g.form, vcl::VK_END);
  vcl::headless::Type(*g.form, "7\r");
  EXPECT_EQ(S(g.ds->GetTextFieldByName("city", 1, -1)), "Pisa7");
  EXPECT_EQ(std::make_pair(g.grid->GetCol(), g.grid->GetRow()), std::make_pair(3, 1));
  // A new row: Alt+Insert, typing, Enter; it keeps what was typed and the
  // cursor stays on it.
  ASSERT_TRUE(g.grid->SetCellFocus(1, 2));
  vcl::headless::Key(*g.form, vcl::VK_INSERT, {vcl::ssAlt});
  ASSERT_EQ(g.grid->GetRow(), 3);
  vcl::headless::Type(*g.form, "dario\r");
  EXPECT_EQ(S(g.ds->GetTextFieldByName("name", 3, -1)), "dario");
  EXPECT_EQ(std::make_pair(g.grid->GetCol(), g.grid->GetRow()), std::make_pair(2, 3));
}

// Page Downs that come faster than the grid paints each move a whole page:
// the same place as when the grid paints between them.
TEST_F(DatasetGrid, PageDownsFasterThanPaintsEachMoveAPage) {
  for (int i = 4; i <= 400; ++i)
    ASSERT_EQ(
        archive.SqlExecute(("insert into People (id,name) values (" + std::to_string(i) + ",'p')").c_str()),
        1);
  int painted = 0;
  for (bool paint : {true, false}) {
    SCOPED_TRACE(paint ? "painted between" : "no paint between");
    GridOver over(archive, "select * from People order by id");
    ASSERT_TRUE(over.grid->SetCellFocus(0, 0));
    vcl::headless::Snapshot(*over.form);
    for (int k = 0; k < 10; ++k) {
      vcl::headless::Key(*over.form, vcl::VK_NEXT);
      if (paint) vcl::headless::Snapshot(*over.form);
      // A page is the rows that fit under the header, and one more.
      if (k == 0) EXPECT_EQ(over.grid->GetRow(), over.grid->GetGridHeight() / over.grid->GetRowHeight());
    }
    if (paint) {
      painted = over.grid->GetRow();
      EXPECT_GT(painted, 10 * 10);
    }
    EXPECT_EQ(over.grid->GetRow(), painted);
    EXPECT_EQ(over.ds->GetCurrentRow(), painted);
  }
}

// A notice that the current row changed (another control wrote it) keeps
// what is typed in the cell: it is written when the cell is left.
TEST_F(DatasetGrid, ANoticeAboutTheRowKeepsTheTypingInTheEditor) {
  ASSERT_TRUE(g.grid->SetCellFocus(1, 1));
  vcl::headless::Key(*g.form, vcl::VK_END);
  vcl::headless::Type(*g.form, "ne");
  g.ds->SetTextFieldByName("city", "Lucca", -3, -1);
  EXPECT_EQ(std::string(g.grid->Editor()->Text().c_str()), "brunone");
  Key(vcl::VK_DOWN);
  EXPECT_EQ(S(g.ds->GetTextFieldByName("name", 1, -1)), "brunone");
  EXPECT_EQ(S(g.ds->GetTextFieldByName("city", 1, -1)), "Lucca");
}

// A reload, of the grid or of its query holder, while a cell is being
// typed into: the typing is written to the record it was typed into, and
// the grid stays on that record.
TEST_F(DatasetGrid, AReloadWritesTheTypingToItsOwnRecord) {
  for (bool ofTheDataSet : {false, true}) {
    SCOPED_TRACE(ofTheDataSet ? "the query holder reloads" : "the grid reloads");
    FreshArchive fresh;
    GridOver over(fresh.archive, "select * from People order by id");
    ASSERT_TRUE(over.grid->SetCellFocus(1, 2));
    vcl::headless::Type(*over.form, "Neo");
    if (ofTheDataSet)
      over.ds->Reload(true);
    else
      over.grid->Reload(true);
    EXPECT_EQ(S(over.ds->GetTextFieldByName("name", 2, -1)), "Neo");
    EXPECT_EQ(S(over.ds->GetTextFieldByName("name", 0, -1)), "anna");
    EXPECT_EQ(over.grid->GetRow(), 2);
    EXPECT_EQ(over.ds->GetCurrentRow(), 2);
    EXPECT_EQ(over.Cell(1, 2), "Neo");
  }
}

// A cell value that does not read as its field's type is refused with the
// reason: the editor stays on the cell with the typing, nothing is written.
TEST_F(DatasetGrid, ARefusedValueKeepsTheEditorOnItsCell) {
  ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Pay", "id,born,pay", "LDC")));
  ASSERT_EQ(archive.SqlExecute("insert into Pay (id,born,pay) values (1,'2003-02-01',10)"), 1);
  ASSERT_EQ(archive.SqlExecute("insert into Pay (id,born,pay) values (2,'2004-03-02',20)"), 1);
  GridOver over(archive, "select * from Pay order by id");
  struct Case {
    int col;
    const char* typed;
    vcl::Word leave;
    const char* message;
  };
  const Case cases[] = {
      {1, "31/02/2003", vcl::VK_DOWN, "Riga 0, born: '31/02/2003' non \xE8 una data valida."},
      {1, "ieri", vcl::VK_RETURN, "Riga 0, born: 'ieri' non \xE8 una data valida."},
      {2, "1234,50", vcl::VK_RETURN, "Riga 0, pay: '1234,50' non \xE8 un importo valido."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    vcl::ScriptedDialogs().Clear();
    ASSERT_TRUE(over.grid->SetCellFocus(c.col, 0));
    const std::string before = over.Cell(c.col, 0);
    over.grid->Editor()->SelectAll();
    vcl::headless::Type(*over.form, c.typed);
    if (c.leave == vcl::VK_RETURN)
      vcl::headless::Type(*over.form, "\r");
    else
      vcl::headless::Key(*over.form, c.leave);
    ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(std::string(vcl::ScriptedDialogs().asked[0].text.c_str()), c.message);
    EXPECT_EQ(std::make_pair(over.grid->GetCol(), over.grid->GetRow()), std::make_pair(c.col, 0));
    EXPECT_TRUE(over.grid->Editor()->Visible());
    EXPECT_EQ(std::string(over.grid->Editor()->Text().c_str()), c.typed);
    EXPECT_EQ(over.Cell(c.col, 0), before);
    // Mended, it is written and the cursor moves on.
    over.grid->Editor()->SelectAll();
    vcl::headless::Type(*over.form, c.col == 1 ? "02/01/2003" : "1,234.50");
    vcl::headless::Key(*over.form, vcl::VK_DOWN);
    EXPECT_EQ(over.grid->GetRow(), 1);
    EXPECT_EQ(over.Cell(c.col, 0), c.col == 1 ? "02/01/2003" : "1234.5");
  }
}

// A value the id cell refuses, then rows added and deleted, as a person
// types them: whenever a box is up, the grid shows every row; each refusal
// names its row and cell and gives the cell's own reason; the commands
// that would leave the cell keep it, so that no row is added or deleted
// under the typing and the description beside the grid keeps its values.
// Closing is never blocked: the person may give the typing up.
TEST_F(DatasetGrid, ARefusedValueKeepsTheGridWholeThroughAddsAndDeletes) {
  vcl::SetLanguage(vcl::TLanguage::kEnglish);  // as orvogrid speaks
  for (int i = 4; i <= 400; ++i)
    ASSERT_EQ(
        archive.SqlExecute(("insert into People (id,name) values (" + std::to_string(i) + ",'p')").c_str()),
        1);
  GridOver over(archive, "select * from People order by id");
  over.form->SetBounds(0, 0, 960, 560);
  auto* info = new TOrvoTableInfo(over.form.get());
  info->SetParent(over.form.get());
  info->SetAlign(vcl::alRight);
  info->SetWidth(300);
  info->SetOrvanteDataSource(over.src.get());
  over.grid->SetAlign(vcl::alClient);
  over.grid->SetOptions(over.grid->GetOptions() + TOrvoGridOptions{ogRowHeadersStartFromOne});
  info->Reload(true);
  // Every box is answered Yes (the delete's question) or OK, and what the
  // grid would paint while it is up is noted.
  struct Answering : vcl::TDialogService {
    TOrvoGridTcp* grid = nullptr;
    std::vector<std::string> said;
    int blank = 0;
    vcl::TDialogAnswer Ask(const vcl::TDialogRequest& request) override {
      said.push_back(request.text.c_str());
      if (!grid->GetConnected() || grid->GetRowCount() == 0) ++blank;
      vcl::TDialogAnswer a;
      a.result = request.flags & (vcl::MB_YESNOCANCEL | vcl::MB_YESNO) ? vcl::IDYES : vcl::IDOK;
      return a;
    }
  } answering;
  answering.grid = over.grid;
  vcl::SetDialogService(&answering);
  vcl::headless::Snapshot(*over.form);
  ASSERT_TRUE(over.grid->SetCellFocus(0, 0));
  auto key = [&](vcl::Word k, vcl::TShiftState shift = {}) {
    vcl::headless::Key(*over.form, k, shift);
    vcl::headless::Snapshot(*over.form);
  };
  auto type = [&](const char* text) {
    vcl::headless::Type(*over.form, text);
    vcl::headless::Snapshot(*over.form);
  };
  key(vcl::VK_NEXT);
  const int row = over.grid->GetRow() + 1;
  for (int i = 0; i < 4; ++i) {
    if (i == 0) key(vcl::VK_DOWN);
    key(vcl::VK_HOME);
    key(vcl::VK_RIGHT);
    key(vcl::VK_F2);
    key(vcl::VK_END);
    type("X");
    type("\r");
    key(vcl::VK_DOWN);
  }
  for (int i = 0; i < 4; ++i) {
    key(vcl::VK_INSERT, {vcl::ssAlt});
    type("Newrow");
    type("\r");
    key(vcl::VK_UP);
    key(vcl::VK_DELETE, {vcl::ssAlt});
    type("\r");
  }
  ASSERT_FALSE(answering.said.empty());
  const std::string name = "Row " + std::to_string(row + 1) + ", id: '";
  for (const std::string& text : answering.said) {
    EXPECT_EQ(text.rfind(name, 0), 0u) << text;
    EXPECT_NE(text.find("is not a valid whole number"), std::string::npos) << text;
  }
  EXPECT_EQ(answering.blank, 0);
  EXPECT_TRUE(over.grid->GetConnected());
  EXPECT_EQ(over.ds->GetRowCount(), 400);
  EXPECT_EQ(over.grid->GetRowCount(), 400);
  EXPECT_EQ(std::make_pair(over.grid->GetCol(), over.grid->GetRow()), std::make_pair(0, row));
  EXPECT_TRUE(info->GetConnected());
  EXPECT_EQ(S(info->GetCellText(0, 0)), "People");
  EXPECT_EQ(S(info->GetCellText(0, 7)), "400");  // Row Count
  const std::string typed = over.grid->Editor()->Text().c_str();
  EXPECT_NE(typed.find(std::to_string(row + 1) + "XXXX"), std::string::npos) << typed;
  vcl::SetDialogService(nullptr);
  vcl::SetLanguage(vcl::TLanguage::kItalian);
  for (int r = 0; r < 400; ++r) ASSERT_EQ(over.Cell(0, r), std::to_string(r + 1)) << r;
}

TEST_F(DatasetGrid, SelectedRowsDriveTheCommands) {
  g.grid->SelectRow(0);
  g.grid->SelectRow(2);
  qarnbase::clsStrings lines;
  g.grid->SetHiddenColumns("city");
  g.grid->Reload(true);
  g.grid->SelectRow(0);
  g.grid->SelectRow(2);
  EXPECT_EQ(g.grid->CopySelectedRows(lines, true, 0, true), 1);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(S(lines.GetString(0)), "\"id\"\t\"name\"\t\"city\"\t\"idTeam\"");  // hidden fields included
  EXPECT_EQ(S(lines.GetString(2)), "3\tcarla\tBari\t1");
  EXPECT_EQ(g.grid->DuplicateSelectedRows(), 2);
  EXPECT_EQ(g.ds->GetRowCount(), 5);
  EXPECT_EQ(g.grid->GetRowCount(), 5);
  EXPECT_EQ(g.grid->DeleteSelectedRows(), 0);  // duplicating cleared the selection
  g.grid->SelectRow(3);
  g.grid->SelectRow(4);
  EXPECT_GT(g.grid->DeleteSelectedRows(), 0);
  g.grid->Reload(true);
  EXPECT_EQ(g.grid->GetRowCount(), 3);
}

TEST_F(DatasetGrid, AddedRowsShowAfterTheNextReload) {
  EXPECT_TRUE(g.grid->AddRows(3));
  EXPECT_EQ(g.ds->GetRowCount(), 6);
  EXPECT_EQ(g.grid->GetRowCount(), 3);
  g.grid->Reload(true);
  EXPECT_EQ(g.grid->GetRowCount(), 6);
}

TEST_F(DatasetGrid, ClickBelowTheLastRowAddsOne) {
  vcl::TRect cell;
  ASSERT_TRUE(g.grid->GetCellRect(cell, 1, 3));  // the band just below row 2
  g.grid->MouseDown(vcl::mbLeft, {}, cell.Left + 3, cell.Top + 3);
  EXPECT_EQ(g.ds->GetRowCount(), 4);
  EXPECT_EQ(g.grid->GetRow(), 3);
  g.grid->SetOptions(g.grid->GetOptions() + TOrvoGridOptions{ogNoAutomaticAddRow});
  vcl::headless::Snapshot(*g.form);
  ASSERT_TRUE(g.grid->GetCellRect(cell, 1, 4));
  g.grid->MouseDown(vcl::mbLeft, {}, cell.Left + 3, cell.Top + 3);
  EXPECT_EQ(g.ds->GetRowCount(), 4);
}

TEST_F(DatasetGrid, HeaderDragWritesTheWidthUnderTheQueryColumn) {
  const int widths[] = {40, 50, 60};
  ASSERT_TRUE(archive.CreateTable(
      orvante::clsTableInfo(nullptr, "Wide", "a,b,c", "TTT", "", "", clsString(), 0, widths)));
  ASSERT_EQ(archive.SqlExecute("insert into Wide (a,b,c) values ('1','2','3')"), 1);
  GridOver wide(archive, "select * from Wide", "a");
  const int h = wide.grid->GetRowHeight();
  vcl::TRect cell;
  ASSERT_TRUE(wide.grid->GetCellRect(cell, 1, 0));  // shows c
  EXPECT_EQ(wide.grid->ColWidths()[1], 60);
  wide.grid->MouseDown(vcl::mbLeft, {}, cell.Left + 5, h / 2);
  wide.grid->MouseMove({vcl::ssLeft}, cell.Left + 25, h / 2);
  EXPECT_EQ(wide.grid->ColWidths()[1], 80);
  EXPECT_EQ(wide.ds->GetColWidth(2), 80);
  EXPECT_EQ(wide.ds->GetColWidth(1), 50);
}

TEST_F(DatasetGrid, CtrlClicksOnTwoHeadersMoveTheFirstColumn) {
  const int h = g.grid->GetRowHeight();
  vcl::TRect cell;

  // Ctrl click on the header of id, then on that of name: id moves there.
  vcl::TRect first;
  ASSERT_TRUE(g.grid->GetCellRect(first, 0, 0));
  g.grid->MouseDown(vcl::mbLeft, {vcl::ssCtrl}, first.Left + 3, h / 2);
  EXPECT_EQ(g.grid->GetMoveColumn(), 0);
  ASSERT_TRUE(g.grid->GetCellRect(cell, 1, 0));
  g.grid->MouseDown(vcl::mbLeft, {vcl::ssCtrl}, cell.Left + 3, h / 2);
  EXPECT_EQ(g.grid->GetMoveColumn(), -1);
  EXPECT_EQ(S(g.grid->GetColHeader(0)), "name");
  EXPECT_EQ(S(g.grid->GetColHeader(1)), "id");
  // A plain press elsewhere cancels a chosen column.
  g.grid->MouseDown(vcl::mbLeft, {vcl::ssCtrl}, first.Left + 3, h / 2);
  g.grid->MouseDown(vcl::mbLeft, {}, first.Left + 3, 2 * h + 3);
  EXPECT_EQ(g.grid->GetMoveColumn(), -1);
}

TEST_F(DatasetGrid, RowHeaderClicksToggleAndShiftTogglesTheRun) {
  const int h = g.grid->GetRowHeight();
  g.grid->MouseDown(vcl::mbLeft, {}, 3, 2 * h + h / 2);  // row 1
  EXPECT_TRUE(g.grid->RowIsSelected(1));
  g.grid->MouseDown(vcl::mbLeft, {vcl::ssShift}, 3, 3 * h + h / 2);  // row 2: with the unselected run above
  qarnbase::clsCInts rows;
  EXPECT_EQ(g.grid->GetSelectedRows(rows), 2);
  EXPECT_TRUE(g.grid->RowIsSelected(2));
  EXPECT_FALSE(g.grid->RowIsSelected(0));
}

TEST_F(DatasetGrid, RightClickMakesTheMenuOnce) {
  g.grid->MouseDown(vcl::mbRight, {}, 50, 50);
  vcl::TPopupMenu* menu = g.grid->PopupMenu();
  ASSERT_NE(menu, nullptr);
  g.grid->MouseDown(vcl::mbRight, {}, 60, 60);
  EXPECT_EQ(g.grid->PopupMenu(), menu);
  ASSERT_EQ(menu->Items()->Count(), 2);
  EXPECT_EQ(std::string(menu->Items()->Items(0)->Caption().c_str()), "Copy to clipboard");
}

TEST_F(DatasetGrid, CopyThenPasteIntoAnotherGridGivesTheSameCells) {
  ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Copy", "id,name,city,idTeam", "LTTL")));
  g.ds->SetTextFieldByColumn(1, "tab\there", 0, -1);
  g.ds->SetTextFieldByColumn(2, "two\r\nlines", 1, -1);
  g.ds->SetTextFieldByColumn(1, "\"quoted\"", 2, -1);
  g.grid->MouseDown(vcl::mbRight, {}, 50, 50);
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  g.grid->PopupMenu()->Items()->Items(0)->Click();
  const std::string copied = vcl::Clipboard()->AsText().c_str();
  EXPECT_EQ(copied.find("\r\n", copied.size() - 2), std::string::npos);  // no break after the last line

  GridOver other(archive, "select * from Copy order by id");
  EXPECT_EQ(other.grid->GetRowCount(), 0);
  other.grid->MouseDown(vcl::mbRight, {}, 50, 50);
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  vcl::ScriptedDialogs().Answer(vcl::IDNO);  // the second question refused: nothing
  other.grid->PopupMenu()->Items()->Items(1)->Click();
  EXPECT_EQ(other.ds->GetRowCount(), 0);
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  other.grid->PopupMenu()->Items()->Items(1)->Click();
  ASSERT_EQ(other.grid->GetRowCount(), 4);  // the header line and three rows
  EXPECT_EQ(other.Cell(1, 0), "name");
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(other.Cell(c, r + 1), g.Cell(c, r)) << c << "," << r;
}

TEST_F(DatasetGrid, PasteWritesFromTheCurrentCellOn) {
  g.grid->SetColRow(1, 1, false);
  vcl::Clipboard()->SetAsText("a\tb\r\nc");
  g.grid->PasteFromClipboard();
  EXPECT_EQ(g.Cell(1, 1), "a");
  EXPECT_EQ(g.Cell(2, 1), "b");
  EXPECT_EQ(g.Cell(1, 2), "c");
  EXPECT_EQ(g.Cell(2, 2), "Bari");
}

}  // namespace
