/*
 * Drives clsArchivio through its table and folder calls: removing, renaming, copying, listing and
 * searching tables, adding and duplicating records, and walking the folder tree. Each test builds
 * its own archive, either through SqlFixture, through OrdersFixture with its one empty table, or
 * directly, so no state passes between tests. Tables are addressed by name, while the clsRowSet
 * pointers kept by a test show whether the same object survived a call. The checks pair a call's
 * result code with the state it leaves, because a code alone often does not tell what happened.
 */
#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using orvante::clsArchivio;
using orvante::clsRowSet;
using orvante::clsTableInfo;
using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

// Commas go only between ids, so an empty list gives the empty text that the searches without a
// hit expect.
clsString JoinedIds(const clsCInts& ids) {
  clsString out;
  for (int i = 0; i < ids.Count(); ++i) {
    if (i) out.Append(",");
    clsString n;
    n.SetInt(ids.GetValue(i), 10, 0, /*letters=*/false);
    out.Append(n);
  }
  return out;
}

// An archive with its system tables and a table Orders in folder 2.
struct OrdersFixture {
  // The closing 2 is the folder id, which DuplicateTable is later expected to carry over. The set
  // is looked up by name after its creation, so orders points at the archive's own object.
  OrdersFixture() {
    archive.CreateTable(clsTableInfo(/*owner=*/nullptr, "Orders", "id,Item", "LT", "id", "", clsString(), 0,
                                     /*widths=*/nullptr, 2));
    orders = archive.FindRowSet("Orders");
  }
  clsArchivio archive;
  // Belongs to archive and stays usable through a rename or a move to the trash, but not after the
  // table is deleted for good.
  clsRowSet* orders;
};

TEST(Folders, RemoveTableWithTheTrashRenamesThenDeletes) {
  OrdersFixture f;
  f.archive.SetUseTrash(true);
  const int id = f.orders->GetTableId();
  while (f.archive.GetNextIdCounter() < 41) f.archive.NextId();
  // The loop has brought the id counter to 41, so the removal draws 42 for the new name. A counter
  // already past 41 would give another suffix and fail the checks below.
  EXPECT_EQ(1, f.archive.RemoveTable("Orders", false));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("Orders"));
  // The same pointer under the new name shows that the table was renamed in place, not copied.
  EXPECT_EQ(f.orders, f.archive.FindRowSet("Orders_DELETED_42"));
  EXPECT_EQ(6, f.orders->GetFolderId());
  EXPECT_STREQ("Orders_DELETED_42", f.orders->GetName().c_str());
  ASSERT_EQ(1, f.archive.GetDeletedObjects().Count());
  // The list comes back as a const reference; the cast is there to call Get on it, and the test
  // only reads the element.
  auto& deleted = const_cast<qarnbase::clsTArray<unsigned>&>(f.archive.GetDeletedObjects());
  EXPECT_EQ(static_cast<unsigned>(id), *deleted.Get(0));
  // In the trash already: deleted now.
  const int before = f.archive.GetRowSetCount();
  EXPECT_EQ(1, f.archive.RemoveTable("Orders_DELETED_42", false));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("Orders_DELETED_42"));
  // The count may stay the same or shrink; only growth fails.
  EXPECT_GE(before, f.archive.GetRowSetCount());
  // An absent name gives 1 as well, so the result does not prove that a table was removed.
  EXPECT_EQ(1, f.archive.RemoveTable("Missing", false));
}

// The open results of a removed table are closed with it: their indexes
// give the bad-query values and never reach the freed rows (the test runs
// under AddressSanitizer too).
TEST(Folders, RemoveTableClosesTheResultsThatShowItsRows) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "a,b", "LT", {{"1", "x"}, {"2", "y"}});
  ASSERT_NE(nullptr, t);
  const int all = f.archive.SqlQuery("select * from T", 0, clsString());
  const int named = f.archive.SqlQuery("select b from T where a=2", 2, clsString("Named"));
  // An empty statement opens a result that shows no table's rows. It must outlive the removal,
  // which the count of 0 instead of -1 confirms below.
  const int other = f.archive.SqlQuery("", 0, clsString());
  EXPECT_EQ(1, f.archive.RemoveTable("T", false));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("T"));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("Named"));
  for (int q : {all, named}) {
    EXPECT_EQ(-1, f.archive.SqlGetRowCount(q));
    EXPECT_STREQ("", f.archive.SqlGetTextFieldByColumnRow(q, 0, 1, 0).c_str());
    EXPECT_FALSE(f.archive.SqlClose(q));
  }
  EXPECT_EQ(0, f.archive.SqlGetRowCount(other));
  // The table sat at position 0 of the open list, which is empty now.
  EXPECT_EQ(nullptr, f.archive.GetRowSet(0));
}

TEST(Folders, RenameTable) {
  SqlFixture f;
  clsRowSet* a = f.Table("a", "x", "L");
  f.Table("b", "y", "L");
  // Names compare without regard to case, so "A" is taken by the table itself and "B" by table b.
  EXPECT_FALSE(f.archive.RenameTable("a", "A"));
  EXPECT_FALSE(f.archive.RenameTable("a", "B"));
  EXPECT_FALSE(f.archive.RenameTable("Missing", "c"));
  EXPECT_FALSE(f.archive.RenameTable("a", ""));
  EXPECT_TRUE(f.archive.RenameTable("A", "c"));
  EXPECT_EQ(a, f.archive.FindRowSet("C"));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("a"));
  EXPECT_STREQ("c", a->GetName().c_str());
}

TEST(Folders, DuplicateTableCopiesTheStructureOnly) {
  OrdersFixture f;
  // With column 0 as the auto-increment column, the new row moves the counter of Orders; the 0
  // expected of the copy then shows that the counter is not carried over.
  f.orders->GetTableInfo().AutoIncIndex = 0;
  f.orders->NewDataRow(false);
  EXPECT_EQ(0, f.archive.DuplicateTable("Orders", "Copy", false));
  EXPECT_EQ(0, f.archive.DuplicateTable("", "Copy", true));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("Copy"));
  EXPECT_EQ(1, f.archive.DuplicateTable("Orders", "Copy", true));
  clsRowSet* copy = f.archive.FindRowSet("Copy");
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(0, copy->GetRowCount());
  EXPECT_STREQ("id,Item", copy->GetFields().c_str());
  EXPECT_EQ(0, copy->GetTableInfo().AutoIncValue);
  EXPECT_EQ(2, copy->GetFolderId());
  // A target name that already exists still gives 1.
  EXPECT_EQ(1, f.archive.DuplicateTable("Orders", "Copy", true));
}

TEST(Folders, AddRecordsQuotesEveryValue) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "Item,Price", "TF");
  clsCStrings values;
  // Values are taken in turn, one per field: seven values over two fields fill three rows, and
  // "Left", which has no price, is dropped.
  for (const char* v : {"Pen", "1,5", "Ink", "2", "O'Hara, Jr", "3", "Left"}) values.AddCopy(clsString(v));
  EXPECT_EQ(1, f.archive.AddRecords("T", "Item,Price", values));
  EXPECT_STREQ("Pen,Ink,O'Hara, Jr", ColumnTexts(t, "Item").c_str());
  // The comma in "1,5" is read as a decimal separator and does not split the value.
  EXPECT_DOUBLE_EQ(1.5, t->GetDoubleField("Price", 0, 0));
  EXPECT_DOUBLE_EQ(2.0, t->GetDoubleField("Price", 1, 0));
  // A value cannot end the list and reach the next field.
  clsCStrings tricky;
  tricky.AddCopy(clsString("x',4),('y"));
  tricky.AddCopy(clsString("4"));
  EXPECT_EQ(1, f.archive.AddRecords("T", "Item,Price", tricky));
  EXPECT_STREQ("x',4),('y", t->GetTextField("Item", 3, 0).c_str());
  EXPECT_EQ(0, f.archive.AddRecords("Missing", "Item", values));

  // Unlike AddRecords, AddRecord takes its values as one SQL list, so the caller writes the
  // quotes.
  EXPECT_TRUE(f.archive.AddRecord("T", "Item,Price", "'Cup',7"));
  EXPECT_STREQ("Cup", t->GetTextField("Item", 4, 0).c_str());
  EXPECT_FALSE(f.archive.AddRecord("T", "Item,Nope", "'a',1"));
  EXPECT_FALSE(f.archive.AddRecord("T(Item) values('a') --", "Item", "'b'"));
  // Three rows, one and one more make five; the refused calls added none.
  EXPECT_EQ(5, t->GetRowCount());
}

TEST(Folders, FolderTree) {
  clsArchivio archive;
  // The arguments are name, id and parent; -1 lets the archive choose the id, here 7.
  EXPECT_EQ(7, archive.AddFolder("Reports", -1, 2));
  EXPECT_EQ(2, archive.GetFolderId("User"));
  EXPECT_EQ(0, archive.GetFolderId("No'Such"));
  // The outer folder comes first: 7 lies in 2, which lies in 1.
  EXPECT_TRUE(archive.IsFolderInside(1, 7));
  EXPECT_TRUE(archive.IsFolderInside(7, 7));
  EXPECT_FALSE(archive.IsFolderInside(4, 7));
  EXPECT_TRUE(archive.IsFolderInside(0, 0));
  // Folder 0 contains itself but does not count as an ancestor of the others.
  EXPECT_FALSE(archive.IsFolderInside(0, 7));
  // Parent links that form a cycle end the walk.
  archive.AddFolder("X", 8, 9);
  archive.AddFolder("Y", 9, 8);
  // The walk goes from 8 to 9 and back to 8 without meeting 1.
  EXPECT_FALSE(archive.IsFolderInside(1, 8));

  archive.CreateTable(clsTableInfo(/*owner=*/nullptr, "Top", "a", "L"));
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "Rep", "a", "L", "", "", clsString(), 0, /*widths=*/nullptr, 7));
  EXPECT_TRUE(archive.FoldersContains("Tables", "Rep"));
  EXPECT_FALSE(archive.FoldersContains("System", "Rep"));
  // The first name decides, and a name no folder has is folder 0.
  EXPECT_FALSE(archive.FoldersContains("Nothing,Tables", "Rep"));
  EXPECT_TRUE(archive.FoldersContains("Nothing,Tables", "Top"));
  EXPECT_FALSE(archive.FoldersContains("", "Top"));
  EXPECT_FALSE(archive.FoldersContains("Tables", "Missing"));
}

TEST(Folders, ListTables) {
  clsArchivio archive;
  archive.Clear();
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "A", "a", "L", "", "", clsString(), 0, /*widths=*/nullptr, 2));
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "B", "a", "L", "", "", clsString(), 0, /*widths=*/nullptr, 0));
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "C", "a", "L", "", "", clsString(), 0, /*widths=*/nullptr, 2));
  archive.FindRowSet("C")->GetTableInfo().Corrupted = 1;
  clsStrings names;
  names.AddValue(clsString("x"), clsString("x"));
  names.AddValue(clsString("y"), clsString("y"));
  // The result is the whole list's count: the two entries already there plus three tables, the
  // corrupted one included.
  EXPECT_EQ(5, archive.ListTables(names, -1, false, false));
  clsStrings inUser;
  // The folder rules out B; C shares folder 2 with A, so it is the third argument that leaves the
  // corrupted table out.
  EXPECT_EQ(1, archive.ListTables(inUser, 2, true, false));
  EXPECT_STREQ("A", inUser.GetString(0).c_str());
  EXPECT_STREQ("A", inUser.GetKeyText(0).c_str());
}

TEST(Folders, SearchTablesByValuesListsTheTablesHoldingEveryValue) {
  SqlFixture f;
  clsRowSet* a = f.Table("A", "id,Item", "LT", {{"1", "Pen"}, {"2", "Ink"}});
  clsRowSet* b = f.Table("B", "id,Item", "LT", {{"3", "Pencil"}});
  f.Table("C", "id,Note", "LT", {{"4", "Pen"}});
  f.Table("D", "id,Item", "LT");
  auto id = [](const clsRowSet* set, int row) {
    clsString n;
    n.SetInt(set->GetRowIdObj(row), 10, 0, /*letters=*/false);
    return n;
  };
  struct Case {
    const char* field;
    const char* values;
    const char* names;
    // For each table found, the number of its ids and then the ids in the order of the values:
    // "Ink,Pen" gives 2, the id of row 1, the id of row 0. A table that lacks one value leaves
    // nothing here, as with Wax.
    clsString hits;
  } cases[] = {
      // A named field matches when the value contains the cell's text.
      {"Item", "Pen", "A", clsString("1,") + id(a, 0)},
      {"Item", "Ink,Pen", "A", clsString("2,") + id(a, 1) + "," + id(a, 0)},
      // Every column matches when it contains the value.
      {"", "Pen", "A,B,C",
       clsString("1,") + id(a, 0) + ",1," + id(b, 0) + ",1," + id(f.archive.FindRowSet("C"), 0)},
      {"Item", "Pen,Ink,Wax", "", clsString()},
      {"Price", "Pen", "", clsString()},
  };
  for (const Case& c : cases) {
    clsStrings values;
    values.SetDelimitedText(c.values, ',', 3, /*trim=*/false, /*respectQuotes=*/false);
    clsStrings names;
    clsCInts hits;
    const int count = f.archive.SearchTablesByValues(c.field, values, names, hits, qarnbase::scContains);
    EXPECT_EQ(names.Count(), count) << c.field << " " << c.values;
    EXPECT_STREQ(c.names, names.Join(clsString(",")).c_str()) << c.field << " " << c.values;
    EXPECT_STREQ(c.hits.c_str(), JoinedIds(hits).c_str()) << c.field << " " << c.values;
  }
}

TEST(Folders, LinkedFieldsByTableName) {
  OrdersFixture f;
  EXPECT_EQ(1, f.archive.SetLinkedFields("orders", "Item=|'a':'A'"));
  EXPECT_STREQ("Item=|'a':'A'", f.archive.GetLinkedFields("Orders").c_str());
  EXPECT_STREQ("Item=|'a':'A'", f.orders->GetLinkedFields().c_str());
  EXPECT_EQ(0, f.archive.SetLinkedFields("Absent", "Item=|'a':'A'"));
  EXPECT_STREQ("", f.archive.GetLinkedFields("Absent").c_str());
}

TEST(Folders, RecordsByKey) {
  SqlFixture f;
  clsRowSet* t = f.Table("R", "id,Key,Extra,Name", "LLLT",
                         {{"1", "5", "0", "a"}, {"2", "5", "0", "b"}, {"3", "6", "0", "c"}});
  // New rows number themselves in column id from 3 on, so the two copies get 4 and 5.
  t->GetTableInfo().AutoIncIndex = 0;
  t->GetTableInfo().AutoIncValue = 3;
  clsCInts ids;
  // Both rows with Key 5 are copied; the copies take 9 as Key and 4 as Extra, keep Name, and their
  // new ids go into ids.
  EXPECT_EQ(2, f.archive.DuplicateRecords("R", "Key", 5, 9, "id", ids, "Extra", 4, false));
  EXPECT_STREQ("4,5", JoinedIds(ids).c_str());
  EXPECT_STREQ("5,5,6,9,9", ColumnTexts(t, "Key").c_str());
  EXPECT_STREQ("0,0,0,4,4", ColumnTexts(t, "Extra").c_str());
  EXPECT_STREQ("a,b,c,a,b", ColumnTexts(t, "Name").c_str());
  EXPECT_EQ(6, f.archive.DuplicateRecord("R", "Key", 6, clsString(), 0, false));
  EXPECT_EQ(-1, f.archive.DuplicateRecord("R", "Key", 42, clsString(), 0, false));

  EXPECT_EQ(2, f.archive.ListRecords("R", "Key", 9, "id", ids, "id desc"));
  // The list is refilled, not extended: the 4,5 of the earlier call is gone.
  EXPECT_STREQ("5,4", JoinedIds(ids).c_str());
  // Names that are not the table's are refused, so nothing can be spliced.
  EXPECT_EQ(0, f.archive.ListRecords("R", "Key=6 or Key", 9, "id", ids, ""));
  EXPECT_EQ(0, f.archive.ListRecords("R", "Key", 9, "id", ids, "id,Nope"));
  EXPECT_EQ(0, f.archive.DuplicateRecords("R", "Key=6 or Key", 9, 9, "id", ids, "", 0, false));
  EXPECT_EQ(0, f.archive.ListRecords("Missing", "Key", 9, "id", ids, ""));
  EXPECT_EQ(6, t->GetRowCount());
}

}  // namespace
