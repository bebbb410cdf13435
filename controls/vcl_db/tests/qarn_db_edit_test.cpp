// The formatted field box typed into as a user would, over a SQLite table: separators, dates, formulas.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/vcl_db/qarn_db_edit.h"
#include "platform/db/sqlite_query.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

using namespace vcl;

namespace {

class QarnDbEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under the temporary folder the system names (TMPDIR), like every test's.
    std::string folder = (std::filesystem::temp_directory_path() / "qarn_dbedit_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
    dir_ = folder;
    path_ = dir_ + "/items.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TABLE item (id INTEGER PRIMARY KEY, qty INTEGER, price REAL, born DATE, note TEXT);"
                  "INSERT INTO item VALUES (1, 7, 2.5, '2020-03-04', 'a'), (2, 1234, 10, NULL, 'b');",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ThousandSeparator = '.';
    DecimalSeparator = ',';
    DateSeparator = '/';
    items = std::make_unique<TSQLiteQuery>(nullptr);
    items->SetDatabaseName(AnsiString(path_));
    items->SQL()->SetText("select * from item order by id");
    items->Open();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    source = new TDataSource(form);
    source->SetDataSet(items.get());
    box = new QarnDbEdit(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 200, 24);
    box->SetFormatted(true);
    box->SetDataSource(source);
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 50, 200, 24);
    form->Show();
  }
  void TearDown() override {
    delete form;
    items.reset();
    ThousandSeparator = ',';
    DecimalSeparator = '.';
    std::filesystem::remove_all(dir_);
  }
  // Binds the box to field, empties it and types text.
  void TypeInto(const char* field, const char* text) {
    box->SetDataField(field);
    box->SetFocus();
    box->SelectAll();
    headless::Key(*form, VK_DELETE);
    headless::Type(*form, text);
  }
  TField* F(const char* name) { return items->FieldByName(name); }

  std::string dir_, path_;
  std::unique_ptr<TSQLiteQuery> items;
  TForm* form;
  TDataSource* source;
  QarnDbEdit* box;
  TEdit* other;
};

TEST_F(QarnDbEditTest, NumbersShowThousandsAndStoreThePlainNumber) {
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
    const char* stored;  // the field's text; "" for null
  } cases[] = {
      {"qty", "1234567", "1.234.567", "1234567"},
      {"qty", "-1234", "-1.234", "-1234"},
      {"qty", "-123", "-123", "-123"},
      {"qty", "-", "-", "0"},
      {"price", "1234,5", "1.234,5", "1234,5"},
      {"price", "1 234,5", "1.234,5", "1234,5"},
  };
  for (const Case& c : cases) {
    TypeInto(c.field, c.typed);
    EXPECT_EQ(box->Text(), c.shown) << c.typed;
    EXPECT_EQ(box->SelStart(), box->Text().Length()) << c.typed;
    EXPECT_EQ(F(c.field)->Text(), c.stored) << c.typed;
  }
  // Typing reaches the field at once: the row is being edited, and posting it writes the file.
  EXPECT_EQ(items->State(), dsEdit);
  items->Post();
  items->Close();
  items->Open();
  EXPECT_EQ(F("price")->AsFloat(), 1234.5);
}

TEST_F(QarnDbEditTest, DatesGetTheirSeparatorsAndLoseWhatFollowsTheYear) {
  struct Case {
    const char* typed;
    const char* shown;
    const char* stored;
  } cases[] = {
      {"01012024", "01/01/2024", "01/01/2024"},
      {"1/1/24", "1/1/24", "01/01/2024"},
      {"01/01/2024 12:30", "01/01/2024", "01/01/2024"},
      {"1/1/2/4", "1/1/24", "01/01/2024"},
      {"3a1x", "31", ""},     // letters never get in; too short for a date
      {"0101", "01/01", ""},  // no year: converts to no date
  };
  for (const Case& c : cases) {
    TypeInto("born", c.typed);
    EXPECT_EQ(box->Text(), c.shown) << c.typed;
    EXPECT_EQ(box->SelStart(), box->Text().Length()) << c.typed;
    EXPECT_EQ(F("born")->IsNull() ? std::string() : F("born")->DisplayText().str(), c.stored) << c.typed;
  }
}

TEST_F(QarnDbEditTest, AFormulaIsComputedWhenTheBoxIsLeft) {
  TypeInto("qty", "=2+3*1000");
  EXPECT_EQ(box->Text(), "=2+3*1000");
  EXPECT_EQ(F("qty")->AsInteger(), 7);  // not stored while typed
  other->SetFocus();
  EXPECT_EQ(F("qty")->AsInteger(), 3002);
  EXPECT_EQ(box->Text(), "3.002");
  // A decimal result comes back with the decimal comma, shown even when
  // the field already held that value.
  TypeInto("price", "=5/2");
  other->SetFocus();
  EXPECT_EQ(F("price")->AsFloat(), 2.5);
  EXPECT_EQ(box->Text(), "2,5");
}

TEST_F(QarnDbEditTest, FormulasRunWithoutCapabilities) {
  // Running another text as a formula is what a typed formula may not do;
  // the evaluation fails and the field gets the empty text: null.
  TypeInto("qty", "=FEXECUTE('1+1')");
  other->SetFocus();
  EXPECT_TRUE(F("qty")->IsNull());
}

TEST_F(QarnDbEditTest, PointToCommaAndEnter) {
  box->SetPointToComma(true);
  TypeInto("price", "3.5\r");
  EXPECT_EQ(box->Text(), "3,5");
  EXPECT_EQ(F("price")->AsFloat(), 3.5);
  // A point typed first, or into a formula, stays a point.
  TypeInto("note", ".");
  EXPECT_EQ(box->Text(), ".");
  TypeInto("price", "=1.5");
  EXPECT_EQ(box->Text(), "=1.5");
  // Enter makes a line break only in a multi-line box.
  box->SetFormatted(false);
  box->SetWantReturns(true);
  TypeInto("note", "a\rb");
  EXPECT_EQ(F("note")->AsString(), "ab");
  box->SetMultiLine(true);
  TypeInto("note", "a\rb");
  EXPECT_EQ(F("note")->AsString(), "a\r\nb");
}

TEST_F(QarnDbEditTest, AValueFromTheDatasetIsShownFormattedWithoutBeingWritten) {
  box->SetDataField("qty");
  EXPECT_EQ(box->Text(), "7");
  items->Next();
  EXPECT_EQ(box->Text(), "1.234");
  EXPECT_EQ(items->State(), dsBrowse);
  // Unformatted, text goes through as it is typed.
  box->SetFormatted(false);
  TypeInto("note", "x.y");
  EXPECT_EQ(box->Text(), "x.y");
  EXPECT_EQ(F("note")->AsString(), "x.y");
}

}  // namespace
