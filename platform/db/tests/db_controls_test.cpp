// Data-aware controls over a SQLite file, driven headless as a user would: the grid, the field edit, the
// lookup box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/db/dbctrls.h"
#include "platform/db/dbgrids.h"
#include "platform/db/tests/shop_db.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/language.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// A grid that adds up how far its rows scrolled.
class TProbeDBGrid : public TDBGrid {
 public:
  using TCustomDBGrid::DataLink;
  using TDBGrid::TDBGrid;
  int scrolled = 0;

 protected:
  void Scroll(int distance) override {
    scrolled += distance;
    TDBGrid::Scroll(distance);
  }
};

class DbControlsTest : public ShopDb {
 protected:
  void SetUp() override {
    ShopDb::SetUp();
    ScriptedDialogs().Clear();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 600, 400);
    customers = Query("select idCustomer, name, idCity, balance from customer order by idCustomer");
    source = new TDataSource(form);
    source->SetDataSet(customers.get());
    grid = new TProbeDBGrid(form);
    grid->SetParent(form);
    grid->SetBounds(10, 10, 450, 200);
    grid->SetDataSource(source);
    grid->OnDrawColumnCell = [this](TObject*, const TRect& r, int, TColumn* column, TGridDrawState) {
      shown[{column->FieldName().str(), r.Top}] = column->Field()->DisplayText().str();
    };
    form->Show();
  }
  void TearDown() override {
    delete form;
    customers.reset();
    ShopDb::TearDown();
  }
  // The texts a column shows, top to bottom.
  std::vector<std::string> Column(const std::string& field) {
    shown.clear();
    form->Invalidate();
    headless::Snapshot(*form);
    std::vector<std::string> out;
    for (auto& [key, text] : shown)
      if (key.first == field) out.push_back(text);
    return out;
  }
  TPoint CellCentre(int col, int row) {
    TRect r = grid->CellRect(col, row);
    return TPoint(10 + (r.Left + r.Right) / 2, 10 + (r.Top + r.Bottom) / 2);
  }

  TForm* form;
  std::unique_ptr<TSQLiteQuery> customers;
  TDataSource* source;
  TProbeDBGrid* grid;
  std::map<std::pair<std::string, int>, std::string> shown;
};

TEST_F(DbControlsTest, GridShowsTheRowsInColumnsOfFields) {
  customers->Open();
  ASSERT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->Columns()->Items(1)->Title(), "name");
  EXPECT_EQ(Column("name"), (std::vector<std::string>{"Anna", "Bruno", "Carla"}));
  EXPECT_EQ(Column("balance"), (std::vector<std::string>{"10,50", "0,00", "1.234,50"}));
  EXPECT_EQ(grid->Columns()->Items(3)->Alignment(), taRightJustify);
  EXPECT_EQ(grid->RowCount(), 4);  // the titles and three rows
  // Clicking a row moves the dataset there.
  grid->SetFocus();
  TPoint p = CellCentre(2, 3);
  headless::Click(*form, p.x, p.y);
  EXPECT_EQ(customers->RecNo(), 3);
  EXPECT_EQ(grid->SelectedField()->FieldName(), "name");
  headless::Key(*form, VK_UP);
  EXPECT_EQ(customers->RecNo(), 2);
  customers->Close();
  EXPECT_EQ(grid->Columns()->Count(), 0);
}

TEST_F(DbControlsTest, GridWritesAnEditBackToTheFile) {
  customers->Open();
  grid->SetFocus();
  TPoint p = CellCentre(2, 2);  // Bruno's name
  headless::Click(*form, p.x, p.y);
  headless::Type(*form, "Zeno\r");
  EXPECT_EQ(customers->State(), dsEdit);
  EXPECT_EQ(customers->FieldByName("name")->AsString(), "Zeno");
  EXPECT_EQ(Read("select name from customer where idCustomer = 2"), "Bruno");  // not posted yet
  headless::Key(*form, VK_DOWN);                                               // leaving the row posts it
  EXPECT_EQ(customers->State(), dsBrowse);
  EXPECT_EQ(Read("select name from customer where idCustomer = 2"), "Zeno");
  // Down on the last row appends one; typing fills it; going up posts it.
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(customers->State(), dsInsert);
  EXPECT_EQ(grid->RowCount(), 5);
  headless::Type(*form, "Dario\r");
  headless::Key(*form, VK_UP);
  EXPECT_EQ(Read("select count(*) from customer where name = 'Dario'"), "1");
  // An append left untouched goes away when the user goes up again.
  headless::Key(*form, VK_END, {ssCtrl});
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(customers->State(), dsInsert);
  headless::Key(*form, VK_UP);
  EXPECT_EQ(customers->State(), dsBrowse);
  EXPECT_EQ(customers->RecordCount(), 4);
  // A value the field refuses keeps the row in edit and says why.
  ScriptedDialogs().Clear();
  TPoint balance = CellCentre(4, 1);
  headless::Click(*form, balance.x, balance.y);
  headless::Type(*form, "-5\r");
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(customers->State(), dsEdit);
  ASSERT_FALSE(ScriptedDialogs().asked.empty());
  // The database's reason, in the program's language.
  EXPECT_NE(ScriptedDialogs().asked.back().text.Pos("Valore non ammesso dalla regola balance >= 0"), 0)
      << ScriptedDialogs().asked.back().text.c_str();
  headless::Key(*form, VK_ESCAPE);
  EXPECT_EQ(customers->State(), dsBrowse);
  EXPECT_EQ(Read("select balance from customer where idCustomer = 1"), "10.5");
  // Tab from the last column goes on to the next row; the typed value stays
  // with the row it was typed in.
  headless::Type(*form, "7\t");
  EXPECT_EQ(customers->RecNo(), 2);
  EXPECT_EQ(Read("select balance from customer where idCustomer = 1"), "7");
  EXPECT_EQ(Read("select balance from customer where idCustomer = 2"), "0");
}

// Closing the window writes the cell being typed in (the dataset is still
// browsing while the editor holds the text), and a refused text stays open.
TEST_F(DbControlsTest, PostEditorWritesTheOpenCellAndKeepsARefusedOne) {
  customers->SQL()->SetText("select idCustomer, name, born from customer order by idCustomer");
  customers->Open();
  grid->SetFocus();
  TPoint p = CellCentre(2, 2);  // Bruno's name
  headless::Click(*form, p.x, p.y);
  headless::Key(*form, VK_F2);
  headless::Type(*form, "ne");
  const std::string typed = grid->InplaceEditor()->Text().c_str();
  ASSERT_NE(typed, "Bruno");
  grid->PostEditor();
  EXPECT_EQ(Read("select name from customer where idCustomer = 2"), typed);
  EXPECT_EQ(customers->State(), dsBrowse);
  p = CellCentre(3, 2);
  headless::Click(*form, p.x, p.y);
  headless::Key(*form, VK_F2);
  headless::Type(*form, "ieri");
  const AnsiString refused = grid->InplaceEditor()->Text();
  EXPECT_THROW(grid->PostEditor(), EConvertError);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->InplaceEditor()->Text(), refused);
  EXPECT_EQ(Read("select born from customer where idCustomer = 2"), "NULL");
}

// A text the field refuses (a date that is none, a validation) is said in the
// application's box and stays in the open editor, still to be written, until
// it is mended or given up with Escape; nothing reaches the file meanwhile.
TEST_F(DbControlsTest, GridKeepsARefusedTextInTheOpenEditor) {
  customers->SQL()->SetText("select idCustomer, name, born from customer order by idCustomer");
  customers->Open();
  customers->FieldByName("name")->OnValidate = [](TField* f) {
    if (f->AsString().IsEmpty()) throw EDatabaseError("Il nome non pu\xF2 essere vuoto");
  };
  grid->SetFocus();
  struct Case {
    int col;
    const char* typed;
    const char* leave;  // the keys that try to write it
    const char* message;
  };
  const Case cases[] = {
      {3, "99/99/2020", "\x01", "'99/99/2020' non \xE8 una data valida."},
      {3, "ieri", "\r", "'ieri' non \xE8 una data valida."},
      {2, "\b\b\b\b\b", "\x01", "Il nome non pu\xF2 essere vuoto."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedDialogs().Clear();
    TPoint p = CellCentre(c.col, 2);  // Bruno's row
    headless::Click(*form, p.x, p.y);
    headless::Key(*form, VK_F2);
    headless::Type(*form, c.typed);
    AnsiString typed = grid->InplaceEditor()->Text();
    for (int attempt = 1; attempt <= 2; ++attempt) {
      // \x01 stands for Up.
      if (c.leave[0] == '\x01')
        headless::Key(*form, VK_UP);
      else
        headless::Type(*form, c.leave);
      ASSERT_EQ(ScriptedDialogs().asked.size(), static_cast<size_t>(attempt));
      EXPECT_EQ(ScriptedDialogs().asked.back().text, c.message);
      EXPECT_EQ(ScriptedDialogs().asked.back().flags, MB_OK | MB_ICONSTOP);
      EXPECT_TRUE(grid->EditorMode());
      EXPECT_EQ(grid->InplaceEditor()->Text(), typed);
      EXPECT_EQ(customers->RecNo(), 2);
    }
    EXPECT_EQ(Read("select born from customer where idCustomer = 2"), "NULL");
    EXPECT_EQ(Read("select name from customer where idCustomer = 2"), "Bruno");
    // Escape gives the typing up; then the row can be left.
    headless::Type(*form, "\x1B");
    headless::Key(*form, VK_ESCAPE);
    headless::Key(*form, VK_UP);
    EXPECT_EQ(customers->RecNo(), 1);
    EXPECT_EQ(customers->State(), dsBrowse);
    EXPECT_EQ(ScriptedDialogs().asked.size(), 2u);
  }
  EXPECT_EQ(Read("select name || coalesce(born, '-') from customer where idCustomer = 2"), "Bruno-");
}

// Handlers that run while a dataset or a source is destroyed (closing runs
// the dataset's events and the sources' handlers) cannot let an exception
// out of a destructor: it goes to the application's box instead.
TEST_F(DbControlsTest, AnExceptionOfAHandlerRunByADestructorIsShown) {
  auto query = Query("select name from customer");
  query->Open();
  query->AfterClose = [](TDataSet*) { throw EDatabaseError("Chiusura fallita"); };
  query.reset();
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(ScriptedDialogs().asked[0].text, "Chiusura fallita.");
  auto* other = new TDataSource(nullptr);
  customers->Open();
  other->SetDataSet(customers.get());
  other->OnStateChange = [](TObject*) { throw EDatabaseError("Sorgente chiusa"); };
  delete other;
  ASSERT_EQ(ScriptedDialogs().asked.size(), 2u);
  EXPECT_EQ(ScriptedDialogs().asked[1].text, "Sorgente chiusa.");
  EXPECT_TRUE(customers->Active());
}

TEST_F(DbControlsTest, GridDeletesAfterTheQuestion) {
  customers->Open();
  grid->SetFocus();
  customers->Locate("idCustomer", 2);
  ScriptedDialogs().Answer(mrCancel);
  headless::Key(*form, VK_DELETE, {ssCtrl});
  EXPECT_EQ(customers->RecordCount(), 3);
  EXPECT_EQ(ScriptedDialogs().asked.back().text, "Eliminare il record?");
  // Asked in the program's language, as the box's buttons are.
  SetLanguage(TLanguage::kEnglish);
  ScriptedDialogs().Answer(mrOk);
  headless::Key(*form, VK_DELETE, {ssCtrl});
  SetLanguage(TLanguage::kItalian);
  EXPECT_EQ(ScriptedDialogs().asked.back().text, "Delete record?");
  EXPECT_EQ(Read("select count(*) from customer where idCustomer = 2"), "0");
  EXPECT_EQ(Column("name"), (std::vector<std::string>{"Anna", "Carla"}));
}

TEST_F(DbControlsTest, GridScrollsAWindowOfManyRows) {
  std::string sql = "BEGIN;";
  for (int i = 0; i < 60; ++i) sql += "INSERT INTO customer (name) VALUES ('c" + std::to_string(i) + "');";
  Run(sql + "COMMIT;");
  customers->Open();
  grid->SetFocus();
  int rows = grid->VisibleDataRows();
  EXPECT_EQ(grid->RowCount(), 1 + rows);
  headless::Key(*form, VK_END, {ssCtrl});
  EXPECT_EQ(customers->RecNo(), 63);
  EXPECT_EQ(grid->scrolled, 63 - rows);
  EXPECT_EQ(grid->Row(), rows);  // the last grid row
  EXPECT_EQ(Column("name").back(), "c59");
  headless::Key(*form, VK_PRIOR);
  EXPECT_EQ(customers->RecNo(), 63 - rows);
  // The wheel moves the cursor; the window follows only when it must.
  headless::Wheel(*form, 100, 100, 120);
  EXPECT_EQ(customers->RecNo(), 62 - rows);
}

TEST_F(DbControlsTest, GridEditsALookupFieldThroughItsList) {
  auto cities = Query("select * from city order by idCity");
  cities->Open();
  TField city(nullptr);
  CityLookup(city, "City", customers.get(), cities.get());
  customers->SQL()->SetText("select idCustomer, idCity from customer order by idCustomer");
  customers->Open();
  EXPECT_EQ(Column("City"), (std::vector<std::string>{"Roma", "Milano", "Roma"}));
  grid->SetFocus();
  TPoint p = CellCentre(3, 1);
  headless::Click(*form, p.x, p.y);
  headless::Key(*form, VK_F2);
  auto* editor = dynamic_cast<TInplaceEditList*>(grid->InplaceEditor());
  ASSERT_NE(editor, nullptr);
  headless::Key(*form, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->ListVisible());
  EXPECT_EQ(editor->PickList()->Text(), "Roma\r\nMilano\r\nCitt\xE0 Alta\r\n");
  headless::Key(*form, VK_DOWN);
  headless::Type(*form, "\r\r");
  EXPECT_EQ(customers->FieldByName("idCity")->AsInteger(), 2);
  customers->Post();
  EXPECT_EQ(Read("select idCity from customer where idCustomer = 1"), "2");
}

TEST_F(DbControlsTest, FieldEditShowsEditsAndWritesTheField) {
  auto* edit = new TDBEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 250, 120, 21);
  edit->SetDataSource(source);
  edit->SetDataField("balance");
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(200, 250, 100, 21);
  customers->Open();
  customers->Last();
  EXPECT_EQ(edit->Text(), "1.234,50");  // shown
  edit->SetFocus();
  EXPECT_EQ(edit->Text(), "1234,50");  // to edit
  EXPECT_EQ(customers->State(), dsBrowse);
  headless::Type(*form, "x");  // no number: refused, nothing edited
  EXPECT_EQ(customers->State(), dsBrowse);
  headless::Type(*form, "99,5");
  EXPECT_EQ(customers->State(), dsEdit);
  other->SetFocus();
  EXPECT_EQ(customers->FieldByName("balance")->AsFloat(), 99.5);
  EXPECT_EQ(edit->Text(), "99,50");
  customers->Post();
  EXPECT_EQ(Read("select balance from customer where idCustomer = 3"), "99.5");
  // Escape gives the typing up; a move shows the next row's value.
  edit->SetFocus();
  headless::Type(*form, "7\x1B");
  EXPECT_EQ(edit->Text(), "99,50");
  customers->Cancel();
  customers->First();
  EXPECT_EQ(edit->Text(), "10,50");
  // Without AutoEdit the user cannot start an edit.
  source->SetAutoEdit(false);
  headless::Type(*form, "1");
  EXPECT_EQ(customers->State(), dsBrowse);
  EXPECT_EQ(edit->Text(), "10,50");
}

// A list that stops reading its rows (a key field the list has not) leaves
// the list's fields reading its cursor's row, not the row it stopped on.
TEST_F(DbControlsTest, AListThatFailsToLoadLeavesTheCursorsRow) {
  auto cities = Query("select * from city order by idCity");
  TDataSource citySource(nullptr);
  citySource.SetDataSet(cities.get());
  cities->Open();
  cities->Last();
  TDBLookupComboBox box(nullptr);
  box.SetListSource(&citySource);
  box.SetListField("name");
  EXPECT_ANY_THROW(box.SetKeyField("nokey"));
  EXPECT_EQ(cities->FieldByName("idCity")->AsInteger(), 3);
}

TEST_F(DbControlsTest, LookupComboShowsTheListTextAndWritesTheKey) {
  auto cities = Query("select * from city order by idCity");
  TDataSource citySource(nullptr);
  citySource.SetDataSet(cities.get());
  auto* box = new TDBLookupComboBox(form);
  box->SetParent(form);
  box->SetBounds(10, 250, 150, 21);
  box->SetDataSource(source);
  box->SetDataField("idCity");
  box->SetListSource(&citySource);
  box->SetKeyField("idCity");
  box->SetListField("name");
  cities->Open();
  customers->Open();
  EXPECT_EQ(box->Text(), "Roma");
  EXPECT_EQ(box->KeyValue().AsInteger(), 1);
  customers->Next();
  EXPECT_EQ(box->Text(), "Milano");
  box->SetFocus();
  headless::Key(*form, VK_DOWN);  // the next city
  EXPECT_EQ(customers->State(), dsEdit);
  EXPECT_EQ(customers->FieldByName("idCity")->AsInteger(), 3);
  EXPECT_EQ(box->Text(), "Citt\xE0 Alta");
  customers->Post();
  EXPECT_EQ(Read("select idCity from customer where idCustomer = 2"), "3");
  // Dropped down, the list offers every city; a click chooses.
  headless::Key(*form, VK_F4);
  ASSERT_TRUE(box->ListVisible());
  EXPECT_EQ(box->Items()->Count(), 3);
  headless::Type(*form, "r\r");
  EXPECT_EQ(customers->FieldByName("idCity")->AsInteger(), 1);
  // A field cleared elsewhere shows no city.
  customers->FieldByName("idCity")->Clear();
  EXPECT_EQ(box->Text(), "");
  EXPECT_TRUE(box->KeyValue().IsNull());
}

}  // namespace
}  // namespace vcl
