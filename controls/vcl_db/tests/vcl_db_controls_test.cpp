// The dataset helpers, the list boxes and the striped grid over a SQLite file of cities and customers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/vcl_db/db_qarn_lookup_combo_box.h"
#include "controls/vcl_db/qarn_db_combo_box.h"
#include "controls/vcl_db/qarn_db_grid.h"
#include "controls/vcl_db/utilitiesdb.h"
#include "platform/db/tests/shop_db.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Checks database controls by driving them through a headless form and comparing three views of
// one state: what the control shows, where the dataset stands and, after a post, what the file
// holds. The fixture lays a form over the shop database; two derived fixtures add their queries,
// data sources and controls before a test body runs. Data flows from query to data source to
// control, while simulated keys travel back the same way. Expected values lean on the shop's
// starting rows, so changing those rows changes the results here.
class VclDbControlsTest : public ShopDb {
 protected:
  void SetUp() override {
    ShopDb::SetUp();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 600, 400);
    form->Show();
  }
  // The form goes first and takes the controls it owns with it. Queries held as fixture members
  // are still alive then, because they are destroyed only with the fixture, after TearDown.
  void TearDown() override {
    delete form;
    ShopDb::TearDown();
  }
  std::vector<std::string> ItemsOf(TComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->Items()->Count(); ++i) out.push_back(box->Items()->Strings(i).str());
    return out;
  }
  TForm* form;
};

using Names = std::vector<std::string>;

TEST_F(VclDbControlsTest, FieldHelpers) {
  auto customers = Query("select * from customer order by idCustomer");
  EXPECT_EQ(FieldAsInteger(customers.get(), "idCity"), 0);  // closed
  EXPECT_TRUE(FieldIsNull(customers.get(), "name"));
  EXPECT_EQ(FieldAsInteger(nullptr, "idCity"), 0);
  customers->Open();
  customers->Next();  // Bruno: no birth date, no score
  EXPECT_EQ(FieldAsInteger(customers.get(), "idCity"), 2);
  // For integers an unknown field reads as 0, just like a closed or null dataset; the text reader
  // below throws for the same name.
  EXPECT_EQ(FieldAsInteger(customers.get(), "nothing"), 0);
  EXPECT_EQ(FieldAsText(customers.get(), "born"), "");
  EXPECT_TRUE(FieldIsNull(customers.get(), ""));
  EXPECT_THROW(FieldAsText(customers.get(), "nothing"), EDatabaseError);
  customers->Edit();
  int value = 3;
  // An empty field name is tolerated when asking for null but refused when writing.
  EXPECT_THROW(SetFieldAsInteger(customers.get(), "", value), EDatabaseError);
  // Outer blanks are trimmed on writing, the inner one stays.
  SetFieldAsText(customers.get(), "name", "  Bruno B  ");
  EXPECT_EQ(FieldAsText(customers.get(), "name"), "Bruno B");
  ClearField(customers.get(), "idCity");
  EXPECT_TRUE(FieldIsNull(customers.get(), "idCity"));
  // Drops the new name and the cleared city, so the searches below run over the stored rows.
  customers->Cancel();
  // The key two records share: the first in the dataset's order.
  EXPECT_TRUE(LocateKey(customers.get(), "idCity", 1));
  EXPECT_EQ(FieldAsText(customers.get(), "name"), "Anna");
  // A key without a record and a field that doesn't exist both answer false; neither throws.
  EXPECT_FALSE(LocateKey(customers.get(), "idCity", 9));
  EXPECT_FALSE(LocateKey(customers.get(), "nothing", 1));
}

TEST_F(VclDbControlsTest, RefreshDataSetReadsTheFileAgainAndKeepsTheRecord) {
  auto customers = Query("select * from customer order by name");
  customers->Open();
  AnsiString name;
  EXPECT_EQ(AutoIncKey(customers.get(), name), 0);  // at the beginning
  customers->Last();
  // Going to the end and back one leaves the second of three records current, away from the
  // beginning, where the key would read as 0.
  customers->Prior();  // Bruno
  EXPECT_EQ(AutoIncKey(customers.get(), name), 2);
  EXPECT_EQ(name, "idCustomer");
  // Aldo pushes Bruno from second to third place. A refresh that restored the position instead of
  // the key would land on Anna.
  Run("INSERT INTO customer (idCustomer, name) VALUES (9, 'Aldo')");  // before Bruno by name
  RefreshDataSet(customers.get());
  EXPECT_EQ(customers->RecordCount(), 4);
  EXPECT_EQ(FieldAsText(customers.get(), "name"), "Bruno");
}

// A list of cities that drives a list of the chosen city's customers.
class ChainedBoxes : public VclDbControlsTest {
 protected:
  void SetUp() override {
    VclDbControlsTest::SetUp();
    cities = Query("select * from city order by idCity");
    customers = Query("select * from customer where idCity = :city order by name");
    // Runs at each opening, so reopening the customers picks up the current city. With the cities
    // closed the parameter is null, and since "idCity = NULL" is never true in SQL, the list comes
    // out empty.
    customers->BeforeOpen = [this](TDataSet*) {
      customers->SetParam("city", cities->Active() ? cities->FieldByName("idCity")->Value() : Variant());
    };
    citySource = new TDataSource(form);
    citySource->SetDataSet(cities.get());
    customerSource = new TDataSource(form);
    customerSource->SetDataSet(customers.get());
    cityBox = Box(citySource, "name", "idCity", 10);
    customerBox = Box(customerSource, "name", "idCustomer", 50);
    // From here a change in the city box also refills the customer box.
    cityBox->SetLinkedTo(customerBox);
    // The cities open first because the customers' BeforeOpen reads the current city's key.
    cities->Open();
    customers->Open();
  }
  TQarnDbComboBox* Box(TDataSource* source, const char* list, const char* key, int top) {
    auto* box = new TQarnDbComboBox(form);
    box->SetParent(form);
    box->SetBounds(10, top, 200, 24);
    box->SetDataSource(source);
    box->SetListField(list);
    box->SetKeyField(key);
    return box;
  }
  std::unique_ptr<TSQLiteQuery> cities, customers;
  TDataSource *citySource, *customerSource;
  TQarnDbComboBox *cityBox, *customerBox;
};

TEST_F(ChainedBoxes, ChoosingACityRefreshesItsCustomers) {
  cityBox->RefreshList();
  // The \xE0 is a single byte, the accented a of code page 1252; in UTF-8 it would take two.
  EXPECT_EQ(ItemsOf(cityBox), (Names{"Roma", "Milano", "Citt\xE0 Alta"}));
  EXPECT_EQ(cityBox->ItemIndex(), 0);
  // Only the city box was refreshed; the customers arrived through the link.
  EXPECT_EQ(ItemsOf(customerBox), (Names{"Anna", "Carla"}));
  EXPECT_EQ(customerBox->ItemKey(1), 3);
  // The user goes down to Milano: its customers, and both datasets follow.
  cityBox->SetFocus();
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(cityBox->Text(), "Milano");
  EXPECT_EQ(cities->FieldByName("name")->AsString(), "Milano");
  EXPECT_EQ(ItemsOf(customerBox), Names{"Bruno"});
  EXPECT_EQ(customers->FieldByName("name")->AsString(), "Bruno");
  // A city without customers leaves an empty list with nothing chosen.
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(ItemsOf(customerBox), Names{});
  EXPECT_EQ(customerBox->ItemIndex(), -1);
  // Typing a city's name chooses it.
  cityBox->SelectAll();
  headless::Type(*form, "Roma");
  EXPECT_EQ(cityBox->ItemIndex(), 0);
  // The caret stands after the four typed letters.
  EXPECT_EQ(cityBox->SelStart(), 4);
}

TEST_F(ChainedBoxes, RefreshKeepsTheChosenKeyAndAKeyWithoutRecordClearsTheChoice) {
  cityBox->RefreshList();
  customerBox->SetItemIndex(1);  // Carla
  // The text changes but key 3 doesn't, so finding Carla again has to go by key, not by name.
  Run("UPDATE customer SET name = 'Zita' WHERE idCustomer = 3");
  customerBox->RefreshList();
  EXPECT_EQ(ItemsOf(customerBox), (Names{"Anna", "Zita"}));
  EXPECT_EQ(customerBox->ItemIndex(), 1);
  EXPECT_EQ(customers->FieldByName("idCustomer")->AsInteger(), 3);
  // An item whose record is gone: the dataset runs to its end, the choice is cleared.
  int ghost = customerBox->Items()->AddObject("Zeno", reinterpret_cast<TObject*>(intptr_t{99}));
  customerBox->SetItemIndex(ghost);
  customerBox->Click();
  EXPECT_EQ(customerBox->ItemIndex(), -1);
  EXPECT_TRUE(customers->Eof());
}

TEST_F(VclDbControlsTest, BackspaceOrBlankEmptiesTheLookupBox) {
  auto customers = Query("select * from customer order by idCustomer");
  auto cities = Query("select * from city order by idCity");
  auto* source = new TDataSource(form);
  source->SetDataSet(customers.get());
  auto* list = new TDataSource(form);
  list->SetDataSet(cities.get());
  auto* box = new TDBQarnLookupComboBox(form);
  box->SetParent(form);
  box->SetBounds(10, 10, 200, 24);
  box->SetDataSource(source);
  box->SetDataField("idCity");
  box->SetListSource(list);
  box->SetKeyField("idCity");
  box->SetListField("name");
  cities->Open();
  customers->Open();
  EXPECT_EQ(box->Text(), "Roma");
  box->SetFocus();
  for (char key : {'\b', ' '}) {
    // Undoes the previous round's edit, so the second key also starts from a stored city and a
    // browsing dataset.
    customers->Cancel();
    EXPECT_EQ(customers->State(), dsBrowse);
    headless::Type(*form, AnsiString(std::string(1, key)));
    EXPECT_EQ(customers->State(), dsEdit) << int(key);
    EXPECT_TRUE(customers->FieldByName("idCity")->IsNull()) << int(key);
    EXPECT_EQ(box->Text(), "") << int(key);
    // Again in the empty box: still cleared, still editing.
    headless::Type(*form, AnsiString(std::string(1, key)));
    EXPECT_EQ(customers->State(), dsEdit);
  }
  customers->Post();
  // Reads the file itself, to prove that the cleared field was stored as null and not merely shown
  // empty.
  EXPECT_EQ(Read("select idCity from customer where idCustomer = 1"), "NULL");
}

class StripedGrid : public VclDbControlsTest {
 protected:
  void SetUp() override {
    VclDbControlsTest::SetUp();
    // Makes six records, more than the three rows in view, so that moving down has to scroll.
    Run("INSERT INTO customer (idCustomer, name, active) VALUES (4, 'Dario', 0), (5, 'Elena', 1), (6, "
        "'Fabio', 0)");
    customers = Query("select idCustomer, name, balance, active from customer order by idCustomer");
    source = new TDataSource(form);
    source->SetDataSet(customers.get());
    grid = new TQarnDBGrid(form);
    grid->SetParent(form);
    grid->SetDataSource(source);
    grid->SetColorDefault(clWhite);
    grid->SetColorRows(clRed);
    grid->SetColorColumns(clBlue);
    grid->SetColorColumnsRows(clLime);
    grid->SetPaintRows(true);
    grid->OnScroll = [this](TObject*) { ++scrolls; };
    customers->Open();
    // Titles and three data rows in view.
    grid->SetBounds(10, 10, 500, 4 * (grid->DefaultRowHeight() + 1) + 4);
  }
  // The colour near the right end of a cell (data column and row from 0),
  // where no text is.
  TColor Back(int column, int row) {
    // The added ones skip the indicator column and the title row.
    TRect r = grid->CellRect(column + 1, row + 1);
    TPoint o = grid->FormOrigin();
    return headless::PixelAt(*form, o.x + r.Right - 3, o.y + r.Top + 3);
  }
  // The leftmost and rightmost columns of dark (text) pixels in a cell.
  std::pair<int, int> Ink(int column, int row) {
    TRect r = grid->CellRect(column + 1, row + 1);
    TPoint o = grid->FormOrigin();
    int first = -1, last = -1;
    for (int x = r.Left; x < r.Right; ++x)
      for (int y = r.Top; y < r.Bottom; ++y) {
        TColor c = headless::PixelAt(*form, o.x + x, o.y + y);
        // Dark means that red, green and blue are all below 0x60, so a pure red, lime or blue
        // stripe doesn't count as text.
        if ((c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60) {
          if (first < 0) first = x - r.Left;
          last = x - r.Left;
        }
      }
    // Both numbers are gaps to the cell's edges: in a cell 120 wide with its last ink at 114, the
    // right gap is 5. A cell without ink gives -1 and its full width.
    return {first, r.Width() - 1 - last};
  }
  std::unique_ptr<TSQLiteQuery> customers;
  TDataSource* source;
  TQarnDBGrid* grid;
  int scrolls = 0;
};

TEST_F(StripedGrid, RowStripesStayWithTheirRecordsWhileScrolling) {
  EXPECT_EQ(Back(1, 0), clWhite);
  EXPECT_EQ(Back(1, 1), clRed);  // Bruno
  EXPECT_EQ(Back(1, 2), clWhite);
  // Three steps from Anna reach the fourth record, so the view now holds Bruno, Carla and Dario.
  // Stripes counted by screen row would turn Bruno white.
  for (int i = 0; i < 3; ++i) customers->Next();  // Dario: the rows scroll by one
  EXPECT_GE(scrolls, 1);
  EXPECT_EQ(grid->Columns()->Items(1)->Field()->FieldName(), "name");
  EXPECT_EQ(Back(1, 0), clRed);  // Bruno, now at the top
  EXPECT_EQ(Back(1, 1), clWhite);
  // Columns striped too: where both meet, their own colour.
  grid->SetPaintColumns(true);
  // Bruno's row and the name column are both striped; Carla's row below has only the column's
  // stripe, and the balance column there has neither.
  EXPECT_EQ(Back(1, 0), clLime);
  EXPECT_EQ(Back(1, 1), clBlue);
  EXPECT_EQ(Back(2, 1), clWhite);
}

TEST_F(StripedGrid, CellsAlignByTheFieldsType) {
  // Grid columns 2 to 4 are data columns 1 to 3. The width leaves enough empty space to tell left,
  // right and centred apart.
  for (int col = 2; col <= 4; ++col) grid->SetColWidths(col, 120);
  auto [nameLeft, nameRight] = Ink(1, 0);      // text: left
  auto [moneyLeft, moneyRight] = Ink(2, 0);    // money: right
  auto [activeLeft, activeRight] = Ink(3, 0);  // boolean: centred
  EXPECT_LT(nameLeft, 8);
  EXPECT_GT(nameRight, 60);
  EXPECT_LT(moneyRight, 8);
  EXPECT_GT(moneyLeft, 60);
  EXPECT_GT(activeLeft, 30);
  // Centred text may be off by a few pixels, so the two gaps need only be close.
  EXPECT_LT(std::abs(activeLeft - activeRight), 6);
}

}  // namespace
}  // namespace vcl
