/*
 * Exercises an archive's handling of whole tables: creating them from descriptions or text lists,
 * changing descriptions, finding their folder paths, making per-user copies and writing fields of
 * chosen rows. Each test builds its own archive, directly or through SqlFixture, so no state
 * passes between tests. Tables are reached by name or through the index of an open query, and the
 * outcome is read back from the row set itself. Refused calls are mostly followed by a check that
 * the table kept its old fields, values or counter.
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

// Adds the texts in the order given, each with an empty first argument. The order matters because
// CreateTables reads the list by position.
clsStrings List(std::initializer_list<const char*> texts) {
  clsStrings out;
  for (const char* t : texts) out.AddValue(clsString(), clsString(t));
  return out;
}

TEST(Tables, CreateTablesReadsGroupsOfSeven) {
  clsArchivio archive;
  // A group's first three texts are name, fields and types; the fifth is the order and the sixth
  // the column widths. In the seventh, "+" makes the first field count up by itself, while another
  // text such as "LINK" becomes the external database.
  const clsStrings defs = List({"A",      "id,Name,Note",
                                "LTT",    "id",
                                "Name",   "10,,30",
                                "+",  //
                                "B",      "x,y",
                                "LL",     "",
                                "",       "",
                                "LINK",  //
                                "C",      "p,q",
                                "L",      "",
                                "",       "",
                                "",  //
                                "Frames", "z",
                                "T",      "",
                                "",       "",
                                "",  //
                                "Rest",   "r",
                                "T"});
  // Frames has to exist before the list is read, so that the list's own "Frames" group meets a
  // taken name.
  ASSERT_EQ(1, archive.CreateTable(orvante::FramesTableInfo()));
  // The result is true even though the groups C, Frames and Rest make no table.
  EXPECT_TRUE(archive.CreateTables(defs));

  clsTableInfo a;
  ASSERT_EQ(1, archive.GetTableInfo("A", a));
  EXPECT_EQ(2, a.FolderId);
  EXPECT_EQ(0, a.AutoIncIndex);
  EXPECT_EQ(0, a.AutoIncValue);
  // A width left blank between commas becomes 50, whereas B, whose widths text is wholly empty,
  // gets 80 for its column.
  EXPECT_STREQ("10,50,30", a.GetDisplayWidths().c_str());
  EXPECT_STREQ("Name", a.OrderBy.c_str());
  clsRowSet* t = archive.FindRowSet("A");
  // The counter holds the last value given out, so from 0 the first row gets 1.
  EXPECT_EQ(1, t->GetIntField(0, t->NewDataRow(false), 0));

  clsTableInfo b;
  ASSERT_EQ(1, archive.GetTableInfo("B", b));
  EXPECT_EQ(-1, b.AutoIncIndex);
  EXPECT_EQ(-1, b.AutoIncValue);
  EXPECT_STREQ("LINK", b.ExternalDB.c_str());
  EXPECT_EQ(80, b.GetColWidth(1));
  // Field and type counts that differ make no table; an existing name
  // keeps its table; an incomplete last group is ignored.
  EXPECT_EQ(nullptr, archive.FindRowSet("C"));
  // The 15 columns are those of the table made first; the group in the list would have left one,
  // "z".
  EXPECT_EQ(15, archive.FindRowSet("Frames")->GetColCount());
  EXPECT_EQ(nullptr, archive.FindRowSet("Rest"));

  // A list of whole groups only: the last group is made as well.
  clsArchivio whole;
  // Fourteen texts make exactly two groups with nothing after them, which a loop that stops one
  // group early would get wrong.
  EXPECT_TRUE(whole.CreateTables(List({"X", "a", "L", "", "", "", "", "Y", "b", "T", "", "", "", ""})));
  EXPECT_NE(nullptr, whole.FindRowSet("X"));
  EXPECT_NE(nullptr, whole.FindRowSet("Y"));
}

TEST(Tables, CreateTableRefusesTakenNamesAndBadDescriptions) {
  SqlFixture f;
  f.Table("T", "a", "L", {{"5"}});
  // Names are compared without regard to case, so "t" collides with "T".
  EXPECT_EQ(0, f.archive.CreateTable(clsTableInfo(nullptr, "t", "x,y", "LL")));
  EXPECT_STREQ("a", f.archive.FindRowSet("T")->GetFields().c_str());
  // A table of the current session only is found as well.
  auto own = std::make_unique<clsRowSet>(&f.archive);
  own->GetTableInfo() = clsTableInfo(own.get(), "Mine", "m", "T");
  ASSERT_GE(f.archive.RegisterRowSet("Mine", own.get(), 2), 0);
  // The registered set now belongs to the archive. Releasing only after the assertion means a
  // failed registration still frees the set here, and a successful one is not freed twice.
  own.release();
  EXPECT_EQ(0, f.archive.CreateTable(clsTableInfo(nullptr, "MINE", "x", "L")));
  // Nothing is registered for a description the table would refuse.
  clsTableInfo bad(/*owner=*/nullptr, "Bad", "x", "L");
  // Set directly on the member, the types now have two letters for one field name.
  bad.FieldTypes = "LL";
  EXPECT_EQ(0, f.archive.CreateTable(bad));
  EXPECT_EQ(0, f.archive.CreateTable(clsTableInfo()));
  EXPECT_EQ(nullptr, f.archive.FindRowSet("Bad"));
  // The two are "T" and "Mine"; none of the refused calls left an entry behind.
  EXPECT_EQ(2, f.archive.GetRowSetCount());
}

TEST(Tables, TheLessonTableStartsAtFrameTwoInTablesUser) {
  clsArchivio archive;
  ASSERT_EQ(1, archive.CreateTable(orvante::FramesTableInfo()));
  clsRowSet* frames = archive.FindRowSet("Frames");
  EXPECT_STREQ("LLTTTLLLLLLLLLL", frames->GetFieldTypes().c_str());
  EXPECT_STREQ("Timer,idFrame", frames->GetTableInfo().OrderBy.c_str());
  // The first idFrame given out is 2, not 1 as in a table whose counter starts at 0.
  EXPECT_EQ(2, frames->GetIntField("idFrame", frames->NewDataRow(false)));
  EXPECT_STREQ("Tables.User", archive.GetFolderPath("Frames").c_str());
  EXPECT_STREQ("", archive.GetFolderPath("Missing").c_str());
  // Folder 0 and an id that no folder has both give an empty path, the same answer as for a
  // missing table.
  frames->GetTableInfo().FolderId = 0;
  EXPECT_STREQ("", archive.GetFolderPath("Frames").c_str());
  frames->GetTableInfo().FolderId = 99;
  EXPECT_STREQ("", archive.GetFolderPath("Frames").c_str());
  // A Parent link back into the path ends the walk.
  archive.AddFolder("Loop", 8, 9);
  // Folder 8 has parent 9 and folder 9 has parent 8. From 8 the walk takes Loop, then Back, and
  // stops on meeting 8 again; parents are written first, giving "Back.Loop". Without that stop it
  // would never end.
  archive.AddFolder("Back", 9, 8);
  frames->GetTableInfo().FolderId = 8;
  EXPECT_STREQ("Back.Loop", archive.GetFolderPath("Frames").c_str());
}

TEST(Tables, DescriptionsAreReplacedWithoutTouchingRows) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "a,b", "LT", {{"1", "x"}});
  clsTableInfo info;
  ASSERT_EQ(1, f.archive.GetTableInfo("T", info));
  // Three names for a table of two columns are refused, since the existing rows hold two values
  // each. The same number of names is accepted and merely renames the columns.
  info.SetFields("a,b,c");
  EXPECT_EQ(0, f.archive.SetTableInfo(info));
  EXPECT_STREQ("a,b", t->GetFields().c_str());
  info.SetFields("a,Renamed");
  EXPECT_EQ(1, f.archive.SetTableInfo(info));
  // The old value answers to the new name, so the rows were kept.
  EXPECT_STREQ("x", t->GetTextField("Renamed", 0, 0).c_str());
  // The table to change is picked by the name inside the description, so this call cannot rename a
  // table.
  info.TableName = "Missing";
  EXPECT_EQ(0, f.archive.SetTableInfo(info));
  EXPECT_EQ(0, f.archive.GetTableInfo("Missing", info));
}

TEST(Tables, SourceTableInfoRenamesTheRegistrationUnlessTheNameIsTaken) {
  SqlFixture f;
  f.Table("T", "a", "L", {{"1"}});
  f.Table("U", "u", "L");
  const int q = f.archive.SqlQuery("select a from T", 0, clsString());
  clsTableInfo info;
  ASSERT_EQ(1, f.archive.SqlGetSourceTableInfo(q, info));
  EXPECT_STREQ("T", info.TableName.c_str());
  // The name U belongs to another table, so the whole description is refused: the new OrderBy must
  // not reach T either.
  info.TableName = "U";
  info.OrderBy = "a";
  EXPECT_EQ(0, f.archive.SqlSetSourceTableInfo(q, info));
  EXPECT_STREQ("", f.archive.FindRowSet("T")->GetTableInfo().OrderBy.c_str());
  info.TableName = "V";
  EXPECT_EQ(1, f.archive.SqlSetSourceTableInfo(q, info));
  // The rename moves the registration: the old name finds nothing, and the open query q still
  // leads to the table.
  EXPECT_EQ(nullptr, f.archive.FindRowSet("T"));
  ASSERT_NE(nullptr, f.archive.FindRowSet("V"));
  EXPECT_STREQ("a", f.archive.FindRowSet("V")->GetTableInfo().OrderBy.c_str());
  // A bad index falls back to the table the description names.
  clsTableInfo byName;
  byName.TableName = "U";
  EXPECT_EQ(1, f.archive.SqlGetTableInfo(-1, byName));
  EXPECT_STREQ("u", byName.GetFields().c_str());
  // byName still names U here, but a good index wins over the name, so the fields are those of T,
  // now called V.
  EXPECT_EQ(1, f.archive.SqlGetTableInfo(q, byName));
  EXPECT_STREQ("a", byName.GetFields().c_str());
}

TEST(Tables, MovingTablesBetweenFolders) {
  clsArchivio archive;
  // The last argument is the folder: both tables start in 2, which the calls below address as
  // "User".
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "A", "a", "L", "", "", clsString(), 0, /*widths=*/nullptr, 2));
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "B", "b", "L", "", "", clsString(), 0, /*widths=*/nullptr, 2));
  EXPECT_EQ(1, archive.MoveTable("A", "Application"));
  EXPECT_EQ(3, archive.FindRowSet("A")->GetFolderId());
  // An unknown folder name is no failure: the table goes to folder 0 and the call still returns 1.
  // The quote in the name must not upset the lookup.
  EXPECT_EQ(1, archive.MoveTable("A", "No'Folder"));
  EXPECT_EQ(0, archive.FindRowSet("A")->GetFolderId());
  EXPECT_EQ(0, archive.MoveTable("Missing", "User"));
  // Moves what is in User at this moment. That is B alone, as A already went to folder 0.
  EXPECT_EQ(1, archive.MoveTables("User", "ZSYSCOPY"));
  EXPECT_EQ(5, archive.FindRowSet("B")->GetFolderId());
  // Two names without folders move folder 0 onto itself.
  EXPECT_EQ(1, archive.MoveTables("x", "y"));
  EXPECT_EQ(0, archive.FindRowSet("A")->GetFolderId());
}

TEST(Tables, UserTablesAreEmptyPrivateCopies) {
  SqlFixture f;
  f.Table("A", "a", "L", {{"1"}});
  f.Table("B", "b", "L", {{"1"}, {"2"}});
  // The session already has its own "A" with a different field, so creating the user tables must
  // leave that one in place and not copy the shared A over it.
  auto own = std::make_unique<clsRowSet>(&f.archive);
  own->GetTableInfo() = clsTableInfo(own.get(), "A", "mine", "T");
  ASSERT_GE(f.archive.RegisterRowSet("A", own.get(), 2), 0);
  own.release();
  EXPECT_EQ(1, f.archive.CreateUserTables("A,B,Missing"));
  // A lookup by name finds the session's table before the shared one, so the copy hides the
  // original B while it exists.
  clsRowSet* b = f.archive.FindRowSet("B");
  EXPECT_EQ(b, f.archive.GetCurrentUser()->FindRowSet("B"));
  EXPECT_NE(b, f.archive.GetBaseUser()->FindRowSet("B"));
  EXPECT_TRUE(b->GetTableInfo().Transient);
  EXPECT_EQ(0, b->GetRowCount());
  EXPECT_STREQ("mine", f.archive.FindRowSet("A")->GetFields().c_str());
  // Its rows go at once when deleted.
  b->NewDataRow(false);
  b->NewDataRow(false);
  EXPECT_EQ(1, b->DeleteRow(0));
  // The slot of row 0 is empty; the second row does not move up into it.
  EXPECT_EQ(nullptr, b->GetRow(0));
  EXPECT_TRUE(f.archive.DeleteUserTables());
  EXPECT_EQ(0, f.archive.GetCurrentUser()->GetRowSets().Count());
  // With the copy gone the name leads to the shared B again, whose two rows were never touched.
  EXPECT_EQ(2, f.archive.FindRowSet("B")->GetRowCount());
  // This test sets up no user 5, and under that id both calls report failure.
  f.archive.SetUserId(5);
  EXPECT_EQ(0, f.archive.CreateUserTables("B"));
  EXPECT_FALSE(f.archive.DeleteUserTables());
}

TEST(Tables, SettingFieldsOfSelectedRows) {
  SqlFixture f;
  // Two rows share idA 7 and two share O'Hara, so only the pair of both values picks out a single
  // row. The quote in the name has to survive being used in a condition.
  clsRowSet* t =
      f.Table("P", "idA,Name,Note", "LTT", {{"7", "O'Hara", ""}, {"7", "Smith", ""}, {"8", "O'Hara", ""}});
  // The blank after the comma is deliberate: the key's field names must still be recognised.
  t->GetTableInfo().PrimaryKey = "idA, Name";
  // Key values are matched by position to the fields of PrimaryKey: 7 for idA, O'Hara for Name.
  clsCStrings keys("7,O'Hara", ',');
  f.archive.SetTextFieldsByPrimaryKey("P", "Note", keys, "hit");
  EXPECT_STREQ("hit,,", ColumnTexts(t, "Note").c_str());
  // A number key that is not a plain number writes nothing.
  clsCStrings bad("7x,Smith", ',');
  f.archive.SetTextFieldsByPrimaryKey("P", "Note", bad, "no");
  // Taken as part of the condition, this text would widen it beyond the one key; as a value for a
  // number field it is refused.
  clsCStrings injected("7 or idA=8,Smith", ',');
  f.archive.SetTextFieldsByPrimaryKey("P", "Note", injected, "no");
  // Digits and points alone do not make a number: with two points the key is still refused.
  clsCStrings twoPoints("7.0.0,O'Hara", ',');
  f.archive.SetTextFieldsByPrimaryKey("P", "Note", twoPoints, "no");
  EXPECT_STREQ("hit,,", ColumnTexts(t, "Note").c_str());

  f.archive.SetIntFields("P", "idA", "Name='Smith'", 9);
  EXPECT_STREQ("7,9,8", ColumnTexts(t, "idA").c_str());
  // idA is now 7, 9, 8, so the condition holds for the last two rows, and only they get "big".
  f.archive.SetTextFields("P", "Note", "idA>7", "big");
  EXPECT_STREQ("hit,big,big", ColumnTexts(t, "Note").c_str());
  // Table and field must be names of the archive: spliced text is refused.
  f.archive.SetTextFields("P", "Note from P where idA=7 or Note", "idA=8", "x");
  f.archive.SetTextFields("P where idA=7", "Note", "idA=8", "x");
  EXPECT_STREQ("hit,big,big", ColumnTexts(t, "Note").c_str());
  // A value its field cannot take changes no row, with the reason; one it
  // can is stored as its type reads it.
  for (const char* value : {"2.5", "abc", "+3x"}) {
    f.archive.SetTextFields("P", "idA", "Name='Smith'", value);
    EXPECT_EQ("SetTextFields: '" + std::string(value) + "' is not a whole number for the field idA",
              f.archive.GetLastFailure().c_str());
  }
  EXPECT_STREQ("7,9,8", ColumnTexts(t, "idA").c_str());
  // Blanks around the number and a leading plus are accepted, and the field stores plain 4.
  f.archive.SetTextFields("P", "idA", "Name='Smith'", " +4 ");
  EXPECT_STREQ("7,4,8", ColumnTexts(t, "idA").c_str());
}

TEST(Tables, FieldOperationsAnswerAMissingTableWithTheirNeutralValue) {
  SqlFixture f;
  clsRowSet* t = f.Table("T", "a,b", "LT", {{"1", "x"}});
  const clsCInts none;
  // A failed add gives -1 because 0 would be a valid column index. The calls that return a count
  // or a flag give 0 or false.
  EXPECT_EQ(-1, f.archive.AddField("No", "c", 'L', "", false));
  EXPECT_EQ(-1, f.archive.SqlAddField(-1, "c", 'L', "", false));
  EXPECT_EQ(0, f.archive.UpdateField("No", "a", "1", true, false, false, none));
  EXPECT_EQ(0, f.archive.SqlUpdateField(-1, "a", "1", true, false, false, none));
  EXPECT_EQ(0, f.archive.SplitColumn("No", "a", ';', true, none));
  EXPECT_EQ(0, f.archive.SqlMergeColumn(-1, "a", ';', true, none));
  EXPECT_FALSE(f.archive.RemoveField("No", "a"));
  EXPECT_FALSE(f.archive.RenameField("No", "a", "z"));
  EXPECT_FALSE(f.archive.SqlExchangeFields(-1, 0, 1));
  EXPECT_FALSE(f.archive.SqlMoveField(-1, 0, 1));
  EXPECT_FALSE(f.archive.MoveRow("No", 0, 1, "a"));
  EXPECT_EQ(0, f.archive.SetAutoInc("No", 0, 0));
  EXPECT_FALSE(f.archive.SetAutoIncValue("No", 0));

  // Returns the index of the new column and fills it for the existing row from the expression: 1 +
  // T.a with a = 1 is 2.
  EXPECT_EQ(2, f.archive.AddField("T", "c", 'L', "1+T.a", false));
  EXPECT_EQ(2, t->GetIntField("c", 0, 0));
  EXPECT_TRUE(f.archive.ExchangeFields("T", 0, 2));
  EXPECT_STREQ("c,b,a", t->GetFields().c_str());
  EXPECT_TRUE(f.archive.RemoveField("T", "b"));
  // After the exchange and the removal the fields are c,a, so index 0 is now c.
  EXPECT_EQ(1, f.archive.SetAutoInc("T", 0, 4));
  EXPECT_EQ(0, f.archive.SetAutoIncIndex("T", 9));
  EXPECT_FALSE(f.archive.SetAutoIncValue("T", -2));
  // Index 9 is beyond the two columns and -2 is no valid counter. Both refusals left the counter
  // at 4 on column 0, so the next row gets 5.
  EXPECT_EQ(5, t->GetIntField(0, t->NewDataRow(false), 0));
}

}  // namespace
