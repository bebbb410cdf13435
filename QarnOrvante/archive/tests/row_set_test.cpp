/*
 * Checks how a row set holds its rows: the cursor, typed field access, auto-increment values,
 * copying, deleting and writing to a file. A table owns its row data, while a derived set given a
 * parent holds references, so a value written or a row deleted through it shows up in the table.
 * Row arguments share special numbers: -3 stands for the current row, -1 is before the first row
 * and -2 past the last. The cursor is state that later calls depend on, since getters and setters
 * without a row number use it. The file tests at the end write and read rows with the same key and
 * compare both the fields and the bytes.
 */
#include "QarnOrvante/archive/row_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QarnBase/check.h"
#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/table_fixture.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_reference.h"

using namespace orvante;
using qarnbase::clsCInts;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsString;

namespace {

// Building a set raises the archive's id counter by one and keeps the new value, hence before + 1.
// With no rows, First runs off the end (-2) and Last runs off the beginning (-1), so both end
// tests hold at once.
TEST(RowSet, NewSetDrawsAnIdAndIsEmpty) {
  clsArchivio archive;
  const int before = archive.GetNextIdCounter();
  clsRowSet set(&archive);
  EXPECT_EQ(before + 1, set.GetTableId());
  EXPECT_EQ(&archive, set.GetArchive());
  EXPECT_EQ(&set, set.GetTableInfo().owner);
  EXPECT_EQ(-1, set.GetCurrentRow());
  EXPECT_EQ(-2, set.First());
  EXPECT_EQ(-1, set.Last());
  EXPECT_TRUE(set.Eof());
  EXPECT_TRUE(set.Bof());
  EXPECT_EQ(-1, set.GetQueryIndex());

  // Without an archive there is no counter to draw from: the id stays 0 and raising the counter is
  // refused.
  clsRowSet loose(nullptr);
  EXPECT_EQ(0, loose.GetTableId());
  EXPECT_FALSE(loose.RaiseNextId(5));
}

// Removing a row in the middle leaves an empty slot, so the rows after it keep their numbers. The
// row count includes such slots; cursor moves step over them.
TEST(RowSet, CursorSkipsEmptySlots) {
  TableFixture t("n", "L");
  for (int i = 0; i < 4; ++i) t.set.NewRow()->SetField(0, i, 0);
  EXPECT_EQ(3, t.set.GetCurrentRow());  // a new row takes the cursor
  EXPECT_EQ(1, t.set.RemoveRow(1));
  EXPECT_EQ(0, t.set.RemoveRow(1));
  EXPECT_EQ(4, t.set.GetRowCount());
  EXPECT_EQ(0, t.set.First());
  EXPECT_EQ(2, t.set.Next());
  EXPECT_EQ(0, t.set.Previous());
  t.set.SetCurrentRow(3);
  // Once past the end the cursor stays there: a second Next gives -2 again.
  EXPECT_EQ(-2, t.set.Next());
  EXPECT_EQ(-2, t.set.Next());
  // -3 keeps the cursor on a current row, as two lines below with row 2. From past the end there
  // is no such row, and the result is -1.
  EXPECT_EQ(-1, t.set.SetCurrentRow(-3));
  EXPECT_EQ(2, t.set.SetCurrentRow(2));
  EXPECT_EQ(2, t.set.SetCurrentRow(-3));
  // A number beyond the last slot puts the cursor past the end, and a meaningless negative one
  // before the beginning. Neither leaves the cursor where it was.
  EXPECT_EQ(-2, t.set.SetCurrentRow(5));
  EXPECT_EQ(-1, t.set.SetCurrentRow(-7));
  EXPECT_EQ(-2, t.set.SetCurrentRow(1));  // an empty slot
  // The cursor stands on no row after the empty slot was asked for, so the current row reads as
  // the default 0.
  EXPECT_EQ(0, t.set.GetIntField(0, -3));
  EXPECT_EQ(3, t.set.Last());
  EXPECT_EQ(3, t.set.GetIntField(0, -3));
  EXPECT_EQ(1, t.set.RemoveRow(3));  // a trailing slot goes
  EXPECT_EQ(3, t.set.GetRowCount());
  // Slot 1 was emptied earlier. With row 2 gone it is at the tail too, so the count drops from 3
  // to 1 in a single call.
  EXPECT_EQ(1, t.set.RemoveRow(2));  // and the empty ones before it
  EXPECT_EQ(1, t.set.GetRowCount());
}

// Field names match without regard to case. A column, name or row that does not exist reads as
// empty text, not as an error.
TEST(RowSet, FieldsByColumnAndName) {
  TableFixture t("n,Name,list", "LTl");
  clsRowData* row = t.set.NewRow();
  row->SetField(0, 7, 0);
  row->SetField(1, clsString("x"), 0);
  row->SetField(2, 4, 0);
  row->SetField(2, 5, 1);
  EXPECT_EQ("x", S(t.set.GetTextField(clsString("NAME"))));
  EXPECT_EQ("7", S(t.set.GetTextField(0, 0)));
  // Element -1 of a list gives the whole list, one element per line, while element 1 gives the
  // second entry alone.
  EXPECT_EQ("4\n5", S(t.set.GetTextField(2, -3, -1)));
  EXPECT_EQ("5", S(t.set.GetTextField(2, -3, 1)));
  EXPECT_EQ("", S(t.set.GetTextField(-1)));
  EXPECT_EQ("", S(t.set.GetTextField(clsString("absent"))));
  EXPECT_EQ("", S(t.set.GetTextField(0, 4)));
  EXPECT_EQ(7, t.set.GetIntField(clsString("n")));
  EXPECT_EQ("T", S(t.set.GetName()));
  EXPECT_EQ('T', t.set.GetFieldType(9));
  // This name is not in the field list and still has an integer type, unlike other unknown names,
  // which read as 'T'.
  EXPECT_EQ('L', t.set.GetFieldType(clsString("dummyrowid")));
  EXPECT_EQ('l', t.set.GetFieldType(clsString("LIST")));
  EXPECT_EQ('T', t.set.GetFieldType(clsString("absent")));  // as column -1
  EXPECT_EQ(4, t.set.GetIntField(2, -3, -1));               // without an array index: element 0
  EXPECT_EQ(row->GetRowId(), t.set.GetRowIdObj(0));
  EXPECT_EQ(0, t.set.FindRowByIdObj(row->GetRowId()));
  EXPECT_EQ(-1, t.set.FindRowByIdObj(-5));
}

// AutoIncValue is the last value handed out, not the next one: from 41 the row gets 42, and 42 is
// stored back.
TEST(RowSet, NewRowFillsAnIntegerAutoIncrementColumn) {
  TableFixture t("id,s", "LT");
  t.set.GetTableInfo().AutoIncIndex = 0;
  t.set.GetTableInfo().AutoIncValue = 41;
  EXPECT_EQ(42, t.set.NewRow()->AsInt(0));
  EXPECT_EQ(42, t.set.GetTableInfo().AutoIncValue);

  t.set.GetTableInfo().AutoIncIndex = 1;  // a text column is left alone
  EXPECT_EQ("", S(t.set.NewRow()->AsString(1)));
  EXPECT_EQ(42, t.set.GetTableInfo().AutoIncValue);
}

// AddRow takes raw bytes plus a length and must trust only that length. The record is made by
// writing a real row, so the test does not spell out the format itself.
TEST(RowSet, AddRowReadsOneRecordWithinItsLength) {
  TableFixture source("id,s", "LT");
  clsRowData* row = source.set.NewRow();
  row->SetField(0, 7, 0);
  row->SetField(1, clsString("seven"), 0);
  // The record as a table block holds it.
  qarnbase::test::TempDir dir;
  clsFile file;
  ASSERT_TRUE(file.Open(dir.LibPath("row.bin"), "w+b"));
  ASSERT_TRUE(row->Write(0, file, /*writeDeleted=*/false));
  file.Close();
  const std::string bytes = dir.Read("row.bin");
  clsString record;
  record.SetBytes(bytes.data(), static_cast<int>(bytes.size()));

  // A second set of the same layout, so the values found in it can only come from the record's
  // bytes.
  TableFixture t("id,s", "LT");
  EXPECT_TRUE(t.set.AddRow(record.c_str(), record.Length()));
  ASSERT_EQ(1, t.set.GetRowCount());
  EXPECT_EQ(7, t.set.GetIntField(0, 0));
  EXPECT_EQ("seven", S(t.set.GetTextField(1, 0)));
  // Every shorter length cuts the record: nothing is read past it and no
  // row is left behind.
  for (int length = 0; length < record.Length(); ++length)
    EXPECT_FALSE(t.set.AddRow(record.c_str(), length)) << length;
  EXPECT_FALSE(t.set.AddRow(nullptr, 4));
  EXPECT_EQ(1, t.set.GetRowCount());
}

// The map lists, for each column of the derived set, the column of its parent: with "2,0" view
// column 0 is C and view column 1 is A.
TEST(RowSet, DerivedSetMapsColumnsAndWidths) {
  TableFixture t("A,B,C", "TTL");
  t.set.GetTableInfo().DisplayWidths.SetText("10,20,30", ',');
  clsRowSet view(&t.archive);
  clsCInts map;
  map.SetText("2,0", ',');
  view.SetParent(&t.set, map);
  EXPECT_EQ(2, view.GetSourceColumn(0));
  EXPECT_EQ(0, view.GetSourceColumn(1));
  EXPECT_EQ(-1, view.GetSourceColumn(2));
  // A set without a parent is its own source, so a column maps to itself.
  EXPECT_EQ(1, t.set.GetSourceColumn(1));
  // View column 0 leads to table column 2, whose width in "10,20,30" is 30. A column with no width
  // of its own gets 80.
  EXPECT_EQ(30, view.GetColWidth(0));
  EXPECT_EQ(80, view.GetColWidth(5));
  EXPECT_EQ(0, view.SetColWidth(0, 33));  // the table has no row yet

  // The new row is created in the table, which also moves the table's cursor to it; the view
  // receives a reference. The argument true marks the table's row as temporary.
  const int index = view.NewDataRow(true);
  EXPECT_EQ(0, index);
  EXPECT_EQ(1, t.set.GetRowCount());
  EXPECT_EQ(0, t.set.GetCurrentRow());
  clsRow* ref = view.GetRow(index);
  ASSERT_NE(nullptr, dynamic_cast<clsRowReference*>(ref));
  EXPECT_TRUE(t.set.GetRow(0)->IsTemporary());
  // The width is stored under the table's column 2, so the view, the table and the reference all
  // report 33.
  EXPECT_EQ(33, view.SetColWidth(0, 33));
  EXPECT_EQ(33, t.set.GetColWidth(2));
  EXPECT_EQ(33, ref->GetColWidth(0));

  view.Clear();  // drops the references only
  EXPECT_EQ(0, view.GetRowCount());
  // Clear also cuts the link to the parent. The table still has its row, because the view never
  // owned it.
  EXPECT_EQ(nullptr, view.GetParent());
  EXPECT_EQ(1, t.set.GetRowCount());
}

// Copying a description out carries the owner pointer along, but putting one into a set leaves
// that set as the owner, even when the source names none.
TEST(RowSet, TableInfoCopies) {
  TableFixture t("a,b", "LT");
  clsTableInfo copy;
  EXPECT_EQ(1, t.set.GetTableInfo(copy));
  EXPECT_EQ(&t.set, copy.owner);
  clsTableInfo other(/*owner=*/nullptr, "Other", "x,y,z", "LLL");
  EXPECT_EQ(1, t.set.SetTableInfo(other));
  EXPECT_EQ(3, t.set.GetColCount());
  EXPECT_EQ("Other", S(t.set.GetName()));
  EXPECT_EQ(&t.set, t.set.GetTableInfo().owner);
  // Two fields and no types given: the description is refused as a whole, and the three columns
  // set before remain.
  clsTableInfo broken;
  broken.SetFields("p,q");
  EXPECT_EQ(0, t.set.SetTableInfo(broken));
  EXPECT_EQ(3, t.set.GetColCount());
}

// Each type letter is written and read back through its own accessor, by column in some calls and
// by name in others. Setters return 0 on success.
TEST(RowSet, TypedFieldsByColumnAndName) {
  TableFixture t("i,u,d,c,dt,s", "LUFCDT");
  ASSERT_EQ(0, t.set.NewDataRow());
  const clsDateTime when(2024, 2, 29);
  EXPECT_EQ(0, t.set.SetIntField(clsString("I"), -12));
  // The largest 64-bit value, which neither a signed integer nor a double can hold exactly, so a
  // detour through either would show.
  EXPECT_EQ(0, t.set.SetU64Field(1, 0xFFFFFFFFFFFFFFFFull));
  EXPECT_EQ(0, t.set.SetDoubleField(clsString("d"), 2.5));
  EXPECT_EQ(0, t.set.SetCurrField(3, clsCurrency(12.34)));
  EXPECT_EQ(0, t.set.SetDateField(clsString("DT"), when));
  EXPECT_EQ(0, t.set.SetTextField(5, clsString("abc")));
  EXPECT_EQ(-12, t.set.GetIntField(0));
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, t.set.GetU64Field(clsString("u")));
  EXPECT_EQ(2.5, t.set.GetDoubleField(2, 0));
  EXPECT_EQ("12.34", S(t.set.GetCurrField(clsString("c")).GetText(false, false)));
  EXPECT_EQ(0, t.set.GetDateField(4).Compare(when));
  EXPECT_EQ("abc", S(t.set.GetTextField(clsString("s"))));
  EXPECT_TRUE(t.set.GetRow(0)->IsModified());

  // A column outside the description changes nothing and is no error; a
  // missing row is -1 for setters and the defaults for getters.
  EXPECT_EQ(0, t.set.SetIntField(9, 1));
  EXPECT_EQ(0, t.set.SetIntField(clsString("absent"), 1));
  EXPECT_EQ(-1, t.set.SetIntField(0, 1, 7));
  EXPECT_EQ(-1, t.set.SetTextField(clsString("s"), clsString("x"), -1));
  // With the cursor past the end, calls that give no row find none: getters answer with their
  // defaults and the setter returns -1.
  t.set.SetCurrentRow(-2);
  EXPECT_EQ(0, t.set.GetIntField(0));
  EXPECT_EQ(0u, t.set.GetU64Field(1));
  EXPECT_EQ(0.0, t.set.GetDoubleField(2));
  EXPECT_EQ("0.00", S(t.set.GetCurrField(3).GetText(false, false)));
  EXPECT_EQ(0, t.set.GetDateField(4).Compare(clsDateTime()));
  EXPECT_EQ(-1, t.set.SetIntField(0, 5));
  EXPECT_EQ(0, t.set.GetRowHeight(-3));
  EXPECT_EQ(-1, t.set.SetRowHeight(30, -3));
  EXPECT_EQ(0, t.set.SetRowHeight(30, 0));
  EXPECT_EQ(30, t.set.GetRowHeight(0));
  // A plain column counts as one element; -1 tells a missing row apart from that.
  EXPECT_EQ(1, t.set.GetFieldArrayCount(0, 0));
  EXPECT_EQ(-1, t.set.GetFieldArrayCount(0, 3));
}

TEST(RowSet, NegativeElementFollowsTheArrayIndexList) {
  TableFixture t("name,vals", "Tl");
  clsRowData* row = t.set.NewRow();
  for (int e = 0; e < 3; ++e) row->SetField(1, 10 + e, e);
  // A table has no array-index list: the whole value as text, element 0 for
  // numbers, and setting an entry changes nothing.
  EXPECT_EQ("10\n11\n12", S(t.set.GetTextField(1)));
  EXPECT_EQ(10, t.set.GetIntField(1));
  // The call reports success although the table has nowhere to keep the entry, so the index reads
  // back as 0.
  EXPECT_EQ(1, t.set.SetFieldArrayIndex(1, 2));
  EXPECT_EQ(0, t.set.GetFieldArrayIndex(1));

  // A derived set showing vals[2]: the negative element means element 2.
  clsRowSet view(&t.archive);
  // The description is assigned directly, with the view named as its owner; the element numbers
  // below are matched to these columns.
  view.GetTableInfo() = clsTableInfo(&view, "V", "name,vals", "Tl");
  clsCInts map;
  map.SetText("0,1", ',');
  view.SetParent(&t.set, map);
  clsCInts indexes;
  // One entry per view column: column 0 shows element 0, and column 1 shows element 2 of vals, the
  // one holding 12.
  indexes.SetText("0,2", ',');
  view.SetArrayIndexes(indexes);
  ASSERT_EQ(0, view.AddReference(row));
  view.First();
  EXPECT_EQ("12", S(view.GetTextField(1)));
  EXPECT_EQ(12, view.GetIntField(clsString("vals")));
  // An element given by the caller wins over the list: element 1 is 11, though the view shows
  // element 2.
  EXPECT_EQ("11", S(view.GetTextField(1, -3, 1)));
  EXPECT_EQ(0, view.SetIntField(1, 99));
  // The write through the view went to element 2 of the table's own row data, which the reference
  // shares.
  EXPECT_EQ(99, row->AsInt(1, 2));
  // Changing the entry alone switches what the view shows; no row is touched, and element 0 still
  // holds 10.
  EXPECT_EQ(1, view.SetFieldArrayIndex(1, 0));
  EXPECT_EQ(10, view.GetIntField(1));
}

// The counter starts from 6, so the three rows draw 7, 8 and 9 in order.
TEST(RowSet, CopiesKeepTheirOwnAutoIncrementValue) {
  TableFixture t("id,s", "LT");
  ASSERT_TRUE(t.set.SetAutoInc(0, 6));
  for (const char* text : {"a", "b", "c"}) t.set.SetTextField(1, clsString(text), t.set.NewDataRow());
  EXPECT_EQ(7, t.set.GetIntField(0, 0));
  EXPECT_EQ(9, t.set.GetIntField(0, 2));

  // A duplicate holds its newly drawn value, not the source's 7.
  const int copy = t.set.DuplicateRow(0, /*transient=*/true);
  ASSERT_EQ(3, copy);
  EXPECT_EQ(10, t.set.GetIntField(0, copy));
  EXPECT_EQ("a", S(t.set.GetTextField(1, copy)));
  EXPECT_TRUE(t.set.IsTransient(copy));
  // Copying into an older row keeps that row's value: the newest counter
  // value already belongs to the duplicate.
  EXPECT_EQ(0, t.set.CopyRow(2, 1));
  EXPECT_EQ(8, t.set.GetIntField(0, 1));
  EXPECT_EQ("c", S(t.set.GetTextField(1, 1)));
  EXPECT_EQ(-1, t.set.CopyRow(0, 9));
  EXPECT_EQ(-1, t.set.DuplicateRow(9));

  // -1 is the lowest value accepted. The index must name an existing column, and with two columns
  // 2 is already out of range.
  EXPECT_FALSE(t.set.SetAutoIncValue(-2));
  EXPECT_TRUE(t.set.SetAutoIncValue(-1));
  EXPECT_FALSE(t.set.SetAutoIncIndex(2));
  // The two halves are handled separately: index -1 is refused and makes the call return 0, yet
  // the value 5 is stored and the old index 0 stays.
  EXPECT_EQ(0, t.set.SetAutoInc(-1, 5));
  EXPECT_EQ(5, t.set.GetTableInfo().AutoIncValue);  // the part that could be done
  EXPECT_EQ(0, t.set.GetAutoIncIndex());
}

// Every operation that takes two rows, given the same row on both sides,
// directly and through a result's reference to it: the row keeps its text.
// A row of bare values reads its text from the arena's bytes, which turning
// it into field objects gives back; one with an array holds field objects.
TEST(RowSet, OperationsOnTwoRowsLeaveTheSameRowOnBothSidesWhole) {
  const std::string kText = "hello, bare world";
  // For "TL" the character at index 2 is the terminating zero, which selects the field list
  // without tags. "TLt" adds a text array, so its rows hold field objects.
  for (const char* types : {"TL", "TLt"}) {
    SCOPED_TRACE(types);
    TableFixture t(types[2] ? "Note,idNote,tags" : "Note,idNote", types);
    ASSERT_TRUE(t.set.SetAutoInc(1, 0));
    for (const char* text : {kText.c_str(), "other"})
      t.set.SetTextField(0, clsString(text), t.set.NewDataRow());
    const bool bare = t.set.GetRow(0)->GetRowData()->KeepsBareValues();
    EXPECT_EQ(types[2] == 0, bare);
    // Run after each step: row 0 must keep its text and its id 1, and the neighbouring row its
    // text.
    auto whole = [&](const char* step) {
      EXPECT_EQ(kText, S(t.set.GetTextField(0, 0))) << step;
      EXPECT_EQ(1, t.set.GetIntField(1, 0)) << step;
      EXPECT_EQ("other", S(t.set.GetTextField(0, 1))) << step;
    };

    EXPECT_EQ(0, t.set.CopyRow(0, 0));
    whole("CopyRow");
    clsRow* row = t.set.GetRow(0);
    EXPECT_TRUE(row->CopyFrom(row, 0, false));
    whole("CopyFrom");
    EXPECT_EQ(0, row->CompareField(0, row, 0));
    EXPECT_EQ(0, t.set.CompareRows(row, row));
    // A table compared with itself answers -2, not the 0 that the row and field comparisons give
    // for equality.
    EXPECT_EQ(-2, t.set.CompareTables(t.set));
    EXPECT_TRUE(t.set.MergeRows(t.set, false));
    EXPECT_EQ(2, t.set.GetRowCount()) << "each row merged onto itself";
    whole("MergeRows");
    // MoveRow sets the named column to 0 even when source and target are the same row. The id is
    // put back to 1 below so the next check of the whole row can pass.
    EXPECT_TRUE(t.set.MoveRow(0, 0, clsString("idNote")));
    EXPECT_EQ(0, t.set.GetIntField(1, 0));
    t.set.SetIntField(1, 1, 0, 0);
    whole("MoveRow");

    // A result's row refers to the table's: copying one onto the other is
    // the same row on both sides again.
    clsRowSet result(&t.archive);
    // An empty map needs no column list: the result's columns are those of the table.
    result.SetParent(&t.set, clsCInts());
    ASSERT_EQ(0, result.AddReference(row->GetRowData()));
    EXPECT_TRUE(row->CopyFrom(result.GetRow(0), 0, false));
    EXPECT_TRUE(result.GetRow(0)->CopyFrom(row, 0, false));
    whole("through a reference");
  }
}

// Deleting in an ordinary table only marks the row, so its slot stays, and the table and the
// result both report it as deleted.
TEST(RowSet, DeletingThroughAResultMarksTheTableRow) {
  TableFixture t("n", "L");
  clsRowSet result(&t.archive);
  result.SetParent(&t.set, clsCInts());
  const int index = result.NewDataRow();
  ASSERT_EQ(0, index);
  EXPECT_EQ(1, t.set.GetRowCount());
  EXPECT_EQ(0, t.set.GetCurrentRow());
  EXPECT_FALSE(t.set.GetDeleted(0));
  EXPECT_FALSE(t.set.IsTransient(0));
  EXPECT_EQ(1, result.DeleteRow(index));
  EXPECT_TRUE(t.set.GetDeleted(0));
  EXPECT_TRUE(result.GetDeleted(index));
  EXPECT_TRUE(result.GetDeleted(5));  // no row reads as deleted
  EXPECT_TRUE(result.IsTransient(5));
  EXPECT_EQ(0, result.DeleteRow(5));

  // A table that removes at once: rows go, leaving empty slots.
  t.set.GetTableInfo().Transient = 1;
  // Three more rows make four, numbered 0 to 3. Row 1 leaves an empty slot, row 3 is at the tail
  // and goes with its slot, and 8 names no row, so three slots remain. The return value 1 is not a
  // count of rows.
  for (int i = 0; i < 3; ++i) t.set.NewRow();
  clsCInts rows;
  rows.SetText("1,3,8", ',');
  EXPECT_EQ(1, t.set.DeleteRows(rows));
  EXPECT_EQ(3, t.set.GetRowCount());
  EXPECT_EQ(nullptr, t.set.GetRow(1));
  EXPECT_NE(nullptr, t.set.GetRow(2));
}

TEST(RowSet, NewDetailRowsTakeTheMasterValue) {
  TableFixture detail("idM,x", "LT");
  clsArchivio& archive = detail.archive;
  auto master = std::make_unique<clsRowSet>(&archive);
  master->GetTableInfo() = clsTableInfo(master.get(), "M", "id", "L");
  master->NewRow()->SetField(0, 41, 0);
  master->NewRow()->SetField(0, 42, 0);
  // The archive takes over the set on release, so this plain pointer is kept to move the master's
  // cursor afterwards.
  clsRowSet* masterSet = master.get();
  const int query = archive.OpenQuery(archive.AddRowSet(master.release()));
  ASSERT_GE(query, 0);
  masterSet->First();

  // Links the query's column to a column of the detail set, again ignoring case. The value is read
  // when a detail row is created, from the master's current row.
  detail.set.AddMaster(clsMaster(query, clsString("ID"), clsString("idm")));
  detail.set.AddMaster(clsMaster(query + 7, clsString("id"), clsString("x")));  // no such query
  const int row = detail.set.NewDataRow();
  EXPECT_EQ(41, detail.set.GetIntField(0, row));
  // A link whose query does not exist still fills its column, with "0" and not with empty text.
  EXPECT_EQ("0", S(detail.set.GetTextField(1, row)));
  masterSet->Next();
  EXPECT_EQ(42, detail.set.GetIntField(0, detail.set.NewDataRow()));
}

TEST(RowSet, RowsBecomeVariablesOfTheCurrentSession) {
  TableFixture t("Name,vals,calc", "Tl=");
  t.set.NewRow()->SetField(0, clsString("first"), 0);
  clsRowData* row = t.set.NewRow();
  row->SetField(0, clsString("second"), 0);
  row->SetField(1, 5, 0);
  row->SetField(1, 6, 1);
  // -3 takes the current row, which is the second because NewRow moved the cursor. The three
  // variables are $ROW_INDEX, Name and vals; calc is left out.
  EXPECT_EQ(3, t.set.AddVariables(clsString("T"), -3));
  clsArchivio& archive = t.archive;
  EXPECT_EQ("1", S(archive.SolveText(clsString("T.$ROW_INDEX"), false, false)));
  EXPECT_EQ("second", S(archive.SolveText(clsString("t.name"), false, false)));
  EXPECT_EQ("5", S(archive.SolveText(clsString("T.vals"), false, false)));  // the current element
  EXPECT_EQ("", S(archive.SolveText(clsString("T.calc"), false, false)));   // formulas are not variables
  // Row 9 does not exist, yet its variables are made: the index as given and empty fields. A
  // prefix that already ends in a dot does not get another.
  EXPECT_EQ(3, t.set.AddVariables(clsString("U."), 9));
  EXPECT_EQ("9", S(archive.SolveText(clsString("U.$ROW_INDEX"), false, false)));
  EXPECT_EQ("", S(archive.SolveText(clsString("U.Name"), false, false)));
  // With an empty prefix the fields are reachable by their bare names.
  EXPECT_EQ(3, t.set.AddVariables(clsString(), 0));
  EXPECT_EQ("first", S(archive.SolveText(clsString("Name"), false, false)));
  clsRowSet loose(nullptr);
  EXPECT_EQ(0, loose.AddVariables(clsString("x"), 0));
}

TEST(RowSetDeathTest, InvariantChecksStopABrokenDescription) {
  if (!qarnbase::kChecksOn) GTEST_SKIP() << "checks are compiled away";
  TableFixture t("a,b", "LT");
  t.set.CheckInvariants();
  // Writing the member directly bypasses the check that SetTableInfo makes. NewRow then stops the
  // process, which the death test runs in a child so that the other tests go on.
  t.set.GetTableInfo().FieldTypes = "L";  // one letter for two fields
  EXPECT_DEATH(t.set.NewRow(), "check failed");
}

// The sets form a chain from second over first to the table. GetRoot follows parents to the end,
// so a loop would have no root; a link that closes one, even from a set to itself, is refused and
// changes nothing.
TEST(RowSet, ParentsNeverFormACycle) {
  TableFixture t("a", "L");
  clsRowSet first(&t.archive);
  clsRowSet second(&t.archive);
  EXPECT_TRUE(first.SetParent(&t.set, clsCInts()));
  EXPECT_TRUE(second.SetParent(&first, clsCInts()));
  EXPECT_FALSE(t.set.SetParent(&second, clsCInts()));
  EXPECT_FALSE(first.SetParent(&first, clsCInts()));
  EXPECT_EQ(&t.set, second.GetRoot());
  EXPECT_EQ(nullptr, t.set.GetParent());
  clsTableInfo info;
  // The description comes from the table at the end of the chain, not from the direct parent.
  EXPECT_EQ(1, second.GetSourceTableInfo(info));
  EXPECT_EQ("T", S(info.TableName));
}

// ----- Many rows through a file -----

constexpr long long kKey = 0x5A17C0DE;

// Values follow from the row number alone, so runs are repeatable. Column 0 starts at -50000 and
// turns positive at row 7143, which covers both signs.
void FillRows(clsRowSet& set, int n) {
  for (int i = 0; i < n; ++i) {
    clsRowData* row = set.NewRow();
    row->SetField(0, i * 7 - 50000, 0);
    row->SetField(1, clsString("text ") + i, 0);
    // Eighths are exact in binary, so the comparison after reading needs no tolerance.
    row->SetField(2, i / 8.0, 0);
    // The cast comes before the shift: as a plain int, row 2048 would already reach 2^31 and
    // overflow.
    row->SetField(3, static_cast<unsigned long long>(i) << 20, 0);
    row->SetField(4, i % 3, 0);
    row->SetField(4, i, 1);
    // i + 1 keeps the tag of row 0 from being zero.
    if (i % 10 == 0) row->SetTag(i + 1);
    if (i % 97 == 0) row->SetDeleted();
  }
}

// Writes every row, deleted ones included; returns the file's bytes.
std::vector<unsigned char> WriteAll(const clsRowSet& set, const TempFile& file) {
  clsFile f;
  EXPECT_TRUE(f.Open(file.path(), "wb"));
  for (int i = 0; i < set.GetRowCount(); ++i) EXPECT_TRUE(set.GetRow(i)->Write(kKey, f, true));
  // Closed before the bytes are read back, so that nothing written is still waiting in a buffer.
  f.Close();
  return file.Bytes();
}

// Reads rows until a record fails or the file ends; the number of rows read.
int ReadAll(clsRowSet& set, const TempFile& file, bool* failed) {
  clsFile f;
  EXPECT_TRUE(f.Open(file.path(), "rb"));
  int n = 0;
  *failed = false;
  while (f.Remaining() > 0) {
    // The row is added before its record is read. When the read fails, that row stays in the set
    // but is not counted in the result.
    clsRowData* row = set.NewRow();
    if (!row->Read(kKey, f, /*statusByte=*/false)) {
      *failed = true;
      break;
    }
    row->ClearModified();
    ++n;
  }
  return n;
}

TEST(RowSet, HundredThousandRowsRoundTripThroughAFile) {
  constexpr int kRows = 100000;
  const char* fields = "n,s,d,u,arr";
  const char* types = "LTFUl";
  TableFixture source(fields, types);
  FillRows(source.set, kRows);
  TempFile first;
  const std::vector<unsigned char> bytes = WriteAll(source.set, first);

  TableFixture target(fields, types);
  // Starts as true so that the check below proves ReadAll reported success and did not merely
  // leave the variable alone.
  bool failed = true;
  EXPECT_EQ(kRows, ReadAll(target.set, first, &failed));
  EXPECT_FALSE(failed);
  ASSERT_EQ(kRows, target.set.GetRowCount());
  for (int i = 0; i < kRows; ++i) {
    const clsRow* a = source.set.GetRow(i);
    const clsRow* b = target.set.GetRow(i);
    ASSERT_EQ(a->GetRowId(), b->GetRowId()) << i;
    ASSERT_EQ(a->IsDeleted(), b->IsDeleted()) << i;
    // For a deleted row only the id and the deleted mark are compared, not the tag or the fields.
    if (a->IsDeleted()) continue;
    ASSERT_EQ(a->GetTag(), b->GetTag()) << i;
    for (int c = 0; c < 5; ++c) ASSERT_EQ(0, a->CompareField(c, b, c)) << i << " " << c;
  }
  // Ids read from the file raise the reading archive's counter past them.
  EXPECT_GE(target.archive.GetNextIdCounter(), source.set.GetRow(kRows - 1)->GetRowId());

  TempFile second;
  // Writing the rows just read must give the same bytes, which also covers anything the field
  // comparison above does not look at.
  EXPECT_EQ(bytes, WriteAll(target.set, second));
}

TEST(RowSet, TruncatedFileStopsAtTheCutRecord) {
  TableFixture source("n,s", "LT");
  for (int i = 0; i < 3; ++i) {
    clsRowData* row = source.set.NewRow();
    row->SetField(0, i, 0);
    row->SetField(1, clsString("value ") + i, 0);
  }
  TempFile file;
  std::vector<unsigned char> bytes = WriteAll(source.set, file);
  // Cut inside the text of the third record, and inside a length that
  // promises far more than the file holds.
  const std::vector<std::vector<unsigned char>> cuts = {
      {bytes.begin(), bytes.end() - 4},
      [&] {
        // The three records have texts of equal length, so two thirds of the file is the first two
        // records; the bytes added next start a broken third one.
        std::vector<unsigned char> v(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3);
        v.insert(v.end(), {0x54, 0x09, 0x01, 0, 0, 0, 0xFF, 0xFF, 0x7F, 'x'});
        return v;
      }(),
  };
  for (const auto& cut : cuts) {
    file.SetBytes(cut);
    // A fresh set for each cut, so rows from the previous one cannot count.
    TableFixture target("n,s", "LT");
    bool failed = false;
    const int read = ReadAll(target.set, file, &failed);
    EXPECT_TRUE(failed);
    // The records before the cut are still read and kept; only the third one fails.
    EXPECT_EQ(2, read);
  }
}

}  // namespace
