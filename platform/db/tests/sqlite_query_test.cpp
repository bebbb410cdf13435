// Datasets over a real SQLite file in a private folder: browsing, editing, posting, lookups, links, refusals.
#include "platform/db/sqlite_query.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/tests/shop_db.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/tests/one_language.h"

namespace vcl {
namespace {

TEST_F(ShopDb, BrowsesTheRowsWithTheirTypes) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  std::string names;
  for (q->First(); !q->Eof(); q->Next()) names += q->FieldByName("name")->AsString().str() + ",";
  EXPECT_EQ(names, "Anna,Bruno,Carla,");
  EXPECT_EQ(q->RecordCount(), 3);
  q->First();
  EXPECT_TRUE(q->Bof());
  q->Prior();
  EXPECT_TRUE(q->Bof());
  EXPECT_EQ(q->RecNo(), 1);
  q->Last();
  EXPECT_TRUE(q->Eof());
  struct Case {
    const char* field;
    TFieldType type;
    const char* display;
  };
  q->First();
  const Case cases[] = {{"idCustomer", ftAutoInc, "1"}, {"name", ftString, "Anna"},
                        {"idCity", ftInteger, "1"},     {"balance", ftCurrency, "10,50"},
                        {"born", ftDate, "17/05/1980"}, {"active", ftBoolean, "True"},
                        {"score", ftFloat, "2,5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(q->FieldByName(c.field)->DataType(), c.type);
    EXPECT_EQ(q->FieldByName(c.field)->DisplayText(), c.display);
  }
  EXPECT_EQ(q->FieldByName("name")->Size(), 30);
  EXPECT_TRUE(q->FieldByName("name")->Required());
  q->Last();
  EXPECT_EQ(q->FieldByName("balance")->DisplayText(), "1.234,50");
  EXPECT_EQ(q->FieldByName("balance")->Text(), "1234,50");
  try {
    q->FieldByName("nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Field 'nope' not found");
  }
}

TEST_F(ShopDb, LocateMovesToTheRowOrStays) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  EXPECT_TRUE(q->Locate("name", "carla", {loCaseInsensitive}));
  EXPECT_EQ(q->FieldByName("idCustomer")->AsInteger(), 3);
  EXPECT_TRUE(q->Locate("name", "Br", {loPartialKey}));
  EXPECT_EQ(q->RecNo(), 2);
  EXPECT_FALSE(q->Locate("name", "carla", {}));  // case matters without the option
  EXPECT_EQ(q->RecNo(), 2);
  EXPECT_TRUE(q->Locate("idCity;active", Variant::Array({1, true}), {}));
  EXPECT_EQ(q->RecNo(), 1);
  EXPECT_EQ(q->Lookup("idCustomer", 3, "name").AsString(), "Carla");
  EXPECT_EQ(q->RecNo(), 1);  // Lookup does not move
  EXPECT_TRUE(q->Lookup("idCustomer", 9, "name").IsNull());
}

TEST_F(ShopDb, EditAndPostWriteTheRowBackByItsKey) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  q->Locate("idCustomer", 2);
  q->Edit();
  EXPECT_EQ(q->State(), dsEdit);
  // Quotes and statement text reach the file as plain data.
  q->FieldByName("name")->SetAsString("Bruno'); DROP TABLE customer; --");
  q->FieldByName("balance")->SetAsString("99,25");
  q->FieldByName("born")->SetAsString("01/02/2003");
  q->Post();
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_EQ(Read("select name from customer where idCustomer = 2"), "Bruno'); DROP TABLE customer; --");
  EXPECT_EQ(Read("select balance from customer where idCustomer = 2"), "99.25");
  EXPECT_EQ(Read("select born from customer where idCustomer = 2"), "2003-02-01");
  EXPECT_EQ(Read("select count(*) from customer"), "3");
  // Cancel leaves the file and the row as they were.
  q->Edit();
  q->FieldByName("name")->SetAsString("Nobody");
  q->Cancel();
  EXPECT_EQ(q->FieldByName("name")->AsString(), "Bruno'); DROP TABLE customer; --");
  EXPECT_EQ(Read("select name from customer where idCustomer = 2"), "Bruno'); DROP TABLE customer; --");
  // Moving on posts a pending change.
  q->Edit();
  q->FieldByName("score")->SetAsFloat(1.5);
  q->Next();
  EXPECT_EQ(Read("select score from customer where idCustomer = 2"), "1.5");
  // A row another program deleted meanwhile is not silently written again.
  Run("DELETE FROM customer WHERE idCustomer = 3");
  q->Edit();
  q->FieldByName("name")->SetAsString("Carla B");
  EXPECT_THROW(q->Post(), EDatabaseError);
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(Read("select count(*) from customer"), "2");
}

TEST_F(ShopDb, AppendInsertsAndReadsBackWhatTheDatabaseGave) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  q->Append();
  EXPECT_EQ(q->State(), dsInsert);
  EXPECT_EQ(q->RecordCount(), 4);
  q->FieldByName("name")->SetAsString("Dario");
  q->FieldByName("idCity")->SetAsInteger(3);
  q->Post();
  EXPECT_EQ(q->FieldByName("idCustomer")->AsInteger(), 4);
  EXPECT_EQ(q->FieldByName("balance")->AsFloat(), 0);  // the column's default
  EXPECT_TRUE(q->FieldByName("active")->AsBoolean());
  EXPECT_EQ(Read("select name from customer where idCustomer = 4"), "Dario");
  // An append given up leaves nothing behind.
  q->Append();
  q->FieldByName("name")->SetAsString("Elsa");
  q->Cancel();
  EXPECT_EQ(q->RecordCount(), 4);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "Dario");
}

TEST_F(ShopDb, DeleteRemovesTheRowFromTheFile) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  q->Locate("name", "Bruno");
  q->Delete();
  EXPECT_EQ(q->RecordCount(), 2);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "Carla");
  EXPECT_EQ(Read("select count(*) from customer where idCustomer = 2"), "0");
  auto empty = Query("select * from customer where idCustomer > 10");
  empty->Open();
  EXPECT_THROW(empty->Delete(), EDatabaseError);
}

// A refresh whose read fails keeps the rows it had and the cursor on them:
// a field read after it reads the cursor's old row, never freed memory nor
// the row a reader of other rows had left.
TEST_F(ShopDb, AFailedRefreshKeepsTheRowsAndTheCursor) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  q->Last();
  q->SetReadIndex(0);  // a reader of other rows was on the first one
  Run("DROP TABLE customer");
  EXPECT_THROW(q->Refresh(), EDatabaseError);
  EXPECT_EQ(q->RecordCount(), 3);
  EXPECT_FALSE(q->Bof());
  EXPECT_EQ(q->FieldByName("name")->AsString(), "Carla");
  q->First();
  EXPECT_EQ(q->FieldByName("name")->AsString(), "Anna");
}

TEST_F(ShopDb, ARefusedPostKeepsTheEditAndLeavesTheFileAsItWas) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  q->Edit();
  q->FieldByName("name")->SetAsString("Anna Maria");
  q->FieldByName("balance")->SetAsFloat(-5);  // the CHECK refuses it
  try {
    q->Post();
    FAIL() << "the post went through";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message.Pos("CHECK constraint failed"), 0) << e.Message.c_str();
  }
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "Anna Maria");
  EXPECT_EQ(q->FieldByName("balance")->AsFloat(), -5);
  EXPECT_EQ(Read("select name || '/' || balance from customer where idCustomer = 1"), "Anna/10.5");
  // Corrected, the same edit goes through; nothing of the first try was left
  // open (the transaction was rolled back).
  q->FieldByName("balance")->SetAsFloat(5);
  q->Post();
  EXPECT_EQ(Read("select name || '/' || balance from customer where idCustomer = 1"), "Anna Maria/5");
  // A required field is refused before the database is asked.
  q->Append();
  try {
    q->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Field 'name' must have a value");
  }
  EXPECT_EQ(q->State(), dsInsert);
  // A unique key refused by the database on insert: nothing inserted.
  auto cities = Query("select * from city");
  cities->Open();
  cities->Append();
  cities->FieldByName("name")->SetAsString("Roma");
  try {
    cities->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    // The reason the Italian tree program shows, through its box.
    ScriptedDialogs().Clear();
    Application->ShowException(e);
    ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
    const std::string said = ScriptedDialogs().asked[0].text.str();
    ScriptedDialogs().Clear();
    EXPECT_EQ(said, "Valore gi\xE0 presente in city.name (deve essere unico)");
    EXPECT_EQ(test::EnglishWordIn(said), "") << said;
  }
  EXPECT_EQ(cities->State(), dsInsert);
  EXPECT_EQ(Read("select count(*) from city"), "3");
}

TEST_F(ShopDb, LookupFieldShowsAndSetsTheKey) {
  auto cities = Query("select * from city order by idCity");
  cities->Open();
  auto q = Query("select * from customer order by idCustomer");
  TField city(nullptr);
  CityLookup(city, "CityName", q.get(), cities.get());
  q->Open();
  EXPECT_EQ(q->FieldByName("CityName")->DisplayText(), "Roma");
  EXPECT_EQ(q->FieldCount(), 8);  // the columns, then the lookup
  q->Next();
  EXPECT_EQ(city.AsString(), "Milano");
  q->Edit();
  city.SetAsString("Citt\xE0 Alta");
  EXPECT_EQ(q->FieldByName("idCity")->AsInteger(), 3);
  q->Post();
  EXPECT_EQ(Read("select idCity from customer where idCustomer = 2"), "3");
  EXPECT_EQ(Read("select name from city where idCity = 3"), "Citt\xC3\xA0 Alta");  // UTF-8 in the file
  q->Close();
  EXPECT_EQ(city.DataSet(), q.get());  // the program's field stays
  q->Open();
  EXPECT_EQ(q->FieldByName("CityName"), &city);
}

// A column is written only where it surely comes from the row the key
// finds: a table joined to itself, or a column shown twice, is read-only
// there, so that the boss's name never lands on the worker's row.
TEST_F(ShopDb, ColumnsWhoseRowCannotBeToldAreReadOnly) {
  Run("CREATE TABLE person (id INTEGER PRIMARY KEY, name TEXT, boss INTEGER);"
      "INSERT INTO person VALUES (1, 'Chief', NULL), (2, 'Worker', 1);");
  auto self = Query("SELECT p.id, p.name, b.name AS bossName FROM person p JOIN person b ON b.id = p.boss");
  self->Open();
  EXPECT_TRUE(self->FieldByName("bossName")->ReadOnly());
  EXPECT_TRUE(self->FieldByName("name")->ReadOnly());
  EXPECT_FALSE(self->CanModify());
  EXPECT_THROW(self->Edit(), EDatabaseError);
  // Behind a view the statement names the table nowhere: the pages its
  // reading opens tell, one of them twice or three of them; a view of one
  // reading stays writable.
  Run("CREATE TABLE staff (id INTEGER PRIMARY KEY, name TEXT, boss INTEGER, code TEXT);"
      "INSERT INTO staff VALUES (1, 'Chief', NULL, 'Worker'), (2, 'Worker', 1, NULL);"
      "CREATE INDEX byStaffBoss ON staff (boss); CREATE INDEX byStaffCode ON staff (code);"
      "CREATE VIEW pair AS SELECT a.id, a.name, b.boss AS bossOfBoss FROM staff a JOIN staff b ON b.id = "
      "a.boss;"
      "CREATE VIEW trio AS SELECT a.id, a.name, b.code AS otherCode FROM staff a JOIN staff b "
      "ON b.code = a.name WHERE a.boss = 1;"
      "CREATE VIEW solo AS SELECT id, name FROM staff;");
  for (const char* view : {"pair", "trio", "solo"}) {
    auto viewed = Query((std::string("select * from ") + view).c_str());
    viewed->Open();
    ASSERT_GT(viewed->RecordCount(), 0) << view;
    EXPECT_EQ(viewed->FieldByName("name")->ReadOnly(), std::string(view) != "solo") << view;
  }
  // Each side read through an index of its own that holds all it needs:
  // neither reads the table's own pages, nor either index twice.
  Run("ALTER TABLE person ADD COLUMN code TEXT;"
      "UPDATE person SET code = 'Worker' WHERE id = 1;"
      "CREATE INDEX byBoss ON person (boss, name); CREATE INDEX byCode ON person (code);");
  auto covered =
      Query("SELECT p.boss, p.name, b.id FROM person p JOIN person b ON b.code = p.name WHERE p.boss = 1");
  covered->Open();
  ASSERT_EQ(covered->RecordCount(), 1);
  EXPECT_TRUE(covered->FieldByName("name")->ReadOnly());
  EXPECT_TRUE(covered->FieldByName("boss")->ReadOnly());
  // Named once, with its columns qualified by it or its name in a text,
  // the table is read once.
  auto once = Query(
      "select person.id, person.name from person where person.name <> 'person' and \"person\" .boss = 1");
  once->Open();
  EXPECT_TRUE(once->CanModify());
  EXPECT_FALSE(once->FieldByName("name")->ReadOnly());
  auto twice = Query("select id, name, name as again from person");
  twice->Open();
  EXPECT_TRUE(twice->CanModify());
  EXPECT_TRUE(twice->FieldByName("again")->ReadOnly());
  EXPECT_TRUE(twice->FieldByName("name")->ReadOnly());
  EXPECT_FALSE(twice->FieldByName("id")->ReadOnly());
  // One instance read through an index and the table stays writable.
  auto indexed = Query("select * from city where name > 'A' order by name");
  indexed->Open();
  EXPECT_TRUE(indexed->CanModify());
  EXPECT_FALSE(indexed->FieldByName("name")->ReadOnly());
  EXPECT_EQ(Read("select group_concat(name) from person"), "Chief,Worker");
}

// A row keyed by a date and time written with a 'T' and milliseconds is
// found again when it is written back.
TEST_F(ShopDb, ADateKeyWithMillisecondsFindsItsRow) {
  Run("CREATE TABLE ev (at DATETIME PRIMARY KEY, note TEXT);"
      "INSERT INTO ev VALUES ('2024-02-01T12:30:00.123', 'a'), ('2024-02-01T12:30:00', 'b');");
  auto q = Query("select * from ev order by at");
  q->Open();
  ASSERT_TRUE(q->CanModify());
  for (const char* note : {"x", "y"}) {
    q->Edit();
    q->FieldByName("note")->SetAsString(note);
    EXPECT_NO_THROW(q->Post()) << note;
    q->Next();
  }
  EXPECT_EQ(Read("select group_concat(note) from (select note from ev order by at)"), "x,y");
}

TEST_F(ShopDb, SelectsWithoutAKeyOrWithExpressionsAreReadOnlyWhereTheyMustBe) {
  auto join = Query("select c.name, t.name from customer c join city t on t.idCity = c.idCity");
  join->Open();
  EXPECT_FALSE(join->CanModify());
  EXPECT_EQ(join->Fields(1)->FieldName(), "name_1");
  EXPECT_THROW(join->Edit(), EDatabaseError);
  auto q = Query("select idCustomer, name, upper(name) as shout from customer");
  q->Open();
  EXPECT_TRUE(q->CanModify());
  EXPECT_TRUE(q->FieldByName("shout")->ReadOnly());
  q->Edit();
  EXPECT_THROW(q->FieldByName("shout")->SetAsString("x"), EDatabaseError);
  // Names given by the program are checked against the database's.
  auto named = Query("select * from customer");
  named->SetUpdateTable("customer; drop table city");
  EXPECT_THROW(named->Open(), EDatabaseError);
  named->SetUpdateTable("");
  named->SetKeyFields("born");
  EXPECT_NO_THROW(named->Open());
  named->Close();
  named->SetKeyFields("shout");
  EXPECT_THROW(named->Open(), EDatabaseError);
  EXPECT_EQ(Read("select count(*) from city"), "3");
}

TEST_F(ShopDb, OnlySelectsOpenAndParametersAreBound) {
  auto bad = Query("delete from customer");
  EXPECT_THROW(bad->Open(), EDatabaseError);
  EXPECT_EQ(Read("select count(*) from customer"), "3");
  auto q = Query("select name from customer where balance >= :least order by name");
  EXPECT_THROW(q->Open(), EDatabaseError);  // no value given
  q->SetParam("least", "10' or 1=1 --");
  q->Open();
  EXPECT_EQ(q->RecordCount(), 0);  // a text compared as a text, not pasted in
  q->Close();
  q->SetParam("least", 10);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);
  auto missing = std::make_unique<TSQLiteQuery>(nullptr);
  missing->SetDatabaseName(AnsiString(dir_.Path("nothing.db")));
  missing->SQL()->SetText("select 1");
  EXPECT_THROW(missing->Open(), EDatabaseError);
  struct stat st {};
  EXPECT_NE(stat((dir_.Path("nothing.db")).c_str(), &st), 0);  // no empty file made
}

TEST_F(ShopDb, FieldsConvertTextByTheUsersSettings) {
  auto q = Query("select * from customer order by idCustomer");
  q->Open();
  q->Edit();
  TField* score = q->FieldByName("score");
  score->SetAsString("3,75");
  EXPECT_EQ(score->AsFloat(), 3.75);
  EXPECT_THROW(score->SetAsString("3.75"), EConvertError);
  EXPECT_EQ(score->AsFloat(), 3.75);  // a refused text changes nothing
  score->SetAsString("");
  EXPECT_TRUE(score->IsNull());
  TField* active = q->FieldByName("active");
  active->SetAsString("false");
  EXPECT_FALSE(active->AsBoolean());
  EXPECT_THROW(active->SetAsString("maybe"), EConvertError);
  EXPECT_THROW(q->FieldByName("idCity")->SetAsString("12x"), EConvertError);
  q->Cancel();
  EXPECT_THROW(score->SetAsFloat(1), EDatabaseError);  // not in edit state
}

// ---- data sources and links ----

class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> log;

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { log.push_back("changed"); }
  void DataSetScrolled(int distance) override { log.push_back("scrolled " + std::to_string(distance)); }
  void EditingChanged() override { log.push_back(Editing() ? "editing" : "browsing"); }
  void RecordChanged(TField* field) override {
    log.push_back("record " + std::string(field ? field->FieldName().c_str() : "*"));
  }
};

TEST_F(ShopDb, LinksFollowTheCursorInTheirWindowAndHearEachChange) {
  Run("INSERT INTO customer (name) VALUES ('D'), ('E'), ('F')");
  auto q = Query("select * from customer order by idCustomer");
  TDataSource source(nullptr);
  source.SetDataSet(q.get());
  TRecordingLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  q->Open();
  EXPECT_EQ(link.log, (std::vector<std::string>{"active", "changed"}));
  link.log.clear();
  q->MoveBy(2);
  q->Next();  // the fourth row: the window moves one down
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(link.FirstRecord(), 1);
  q->Last();
  EXPECT_EQ(link.log, (std::vector<std::string>{"scrolled 0", "scrolled 1", "scrolled 2"}));
  // Pointing the fields at a row of the window, and back.
  link.SetActiveRecord(0);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "D");
  link.SetActiveRecord(link.ActiveRecord());
  EXPECT_EQ(q->FieldByName("name")->AsString(), "F");
  link.log.clear();
  q->Edit();
  q->FieldByName("name")->SetAsString("G");
  q->Post();
  EXPECT_EQ(link.log,
            (std::vector<std::string>{"editing", "record *", "record name", "browsing", "changed"}));
  link.log.clear();
  q->DisableControls();
  q->First();
  q->Next();
  EXPECT_TRUE(link.log.empty());
  q->EnableControls();
  EXPECT_EQ(link.log, (std::vector<std::string>{"changed"}));
  EXPECT_EQ(link.FirstRecord(), 1);  // the least move that shows the cursor
  EXPECT_EQ(link.ActiveRecord(), 0);
  q->Close();
  EXPECT_EQ(link.log.back(), "inactive");
}

}  // namespace
}  // namespace vcl

namespace vcl {
namespace {

// The records under a record, at any depth, are the same whether the rows
// in memory are passed over (a plain dataset, or a select whose columns are
// not the table's) or the database is asked; a loop in the data ends, and
// the record itself is never among them.
TEST_F(ShopDb, LinkedKeysAreTheRecordsUnderARecordAtAnyDepth) {
  // 1 <- 2 <- 3 <- 1 is a loop; 4 and 5 hang under 2; 6 under a text.
  Run("CREATE TABLE item (id INTEGER PRIMARY KEY, up INTEGER); CREATE INDEX item_up ON item(up);"
      "INSERT INTO item VALUES (1, 3), (2, 1), (3, 2), (4, 2), (5, 2), (6, 'x'), (7, 0), (8, 7);");
  auto table = Query("select id, up from item order by id");
  table->Open();
  auto computed = Query("select id + 0 as id, up + 0 as up from item order by id");
  computed->Open();
  TDataSet plain(nullptr);
  plain.FieldDefs()->Add("id", ftInteger);
  plain.FieldDefs()->Add("up", ftInteger);
  plain.Open();
  for (table->First(); !table->Eof(); table->Next()) {
    plain.Append();
    plain.FieldByName("id")->SetValue(table->FieldByName("id")->Value());
    if (table->FieldByName("up")->Value().Type() != varString)
      plain.FieldByName("up")->SetValue(table->FieldByName("up")->Value());
    plain.Post();
  }
  struct Case {
    long long key;
    std::vector<long long> under;  // sorted
  };
  for (const Case& c :
       {Case{1, {2, 3, 4, 5}}, Case{2, {1, 3, 4, 5}}, Case{4, {}}, Case{7, {8}}, Case{9, {}}}) {
    for (TDataSet* d :
         {static_cast<TDataSet*>(table.get()), static_cast<TDataSet*>(computed.get()), &plain}) {
      std::vector<long long> got = d->LinkedKeys(d->FieldByName("id"), d->FieldByName("up"), c.key);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.under) << "under " << c.key << " in " << (d == &plain ? "plain" : "query");
    }
  }
  // The database found a leaf through the index: one row read, not eight.
  const long long before = table->RowsRead();
  table->LinkedKeys(table->FieldByName("id"), table->FieldByName("up"), 4);
  EXPECT_LE(table->RowsRead() - before, 1);
  const long long passed = computed->RowsRead();
  computed->LinkedKeys(computed->FieldByName("id"), computed->FieldByName("up"), 4);
  EXPECT_GE(computed->RowsRead() - passed, 8);
}

// A row added or deleted near either end of the rows moves a few rows,
// however many there are: 100,000 moved as few as 1,000 (each insert or
// delete near the top moved every row after it).
TEST_F(ShopDb, AnEditNearEitherEndMovesFewRowsWhateverTheirNumber) {
  Run("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT);");
  for (int count : {1000, 100000}) {
    SCOPED_TRACE(count);
    Run("DELETE FROM item; WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
        std::to_string(count) + ") INSERT INTO item SELECT i, 'N' || i FROM k;");
    auto q = Query("select * from item order by id");
    q->Open();
    struct Case {
      const char* what;
      int row;     // 1-based, 0 for the last
      int action;  // 0 insert, 1 delete, 2 delete through DeleteRows
    };
    for (const Case& c : {Case{"insert near the top", 10, 0}, Case{"delete near the top", 10, 1},
                          Case{"insert at the end", 0, 0}, Case{"delete at the end", 0, 1},
                          Case{"one row of DeleteRows near the top", 5, 2}}) {
      SCOPED_TRACE(c.what);
      q->SetRecNo(c.row ? c.row : q->RecordCount());
      const int before = q->RecordCount(), at = q->RecNo();
      const long long moved = TDataSet::RowsMoved();
      if (c.action == 0) {
        q->Insert();
        q->FieldByName("name")->SetAsString("new");
        q->Post();
      } else if (c.action == 1) {
        q->Delete();
      } else {
        q->DeleteRows({at - 1});
      }
      EXPECT_LE(TDataSet::RowsMoved() - moved, 16);
      EXPECT_EQ(q->RecordCount(), before + (c.action == 0 ? 1 : -1));
      if (c.action != 0) {
        // The cursor is on the row after the deleted one (the last when it was).
        EXPECT_EQ(q->RecNo(), std::min(at, q->RecordCount()));
      }
    }
    EXPECT_EQ(Read("select count(*) from item"), std::to_string(count - 1));
  }
}

}  // namespace
}  // namespace vcl
