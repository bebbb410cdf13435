// Tests of clsTableInfo built from names, types and definitions.
#include "QarnOrvante/record/table_info.h"

#include <gtest/gtest.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/record/tests/test_row_owner.h"

using orvante::clsTableInfo;
using qarnbase::clsString;

namespace {

using qarnbase::test::S;

// Builds table descriptions from comma-separated names, type letters and bracketed definitions,
// then edits them and checks that their parallel parts stay in step. Types, widths, sort order,
// primary key and auto-increment index have to follow a field when it is removed, renamed or
// moved. This list is what the first two tests expect, one starting from plain names with letters
// and the other from typed definitions. Owners are null except where a test looks at the owner
// itself.
const char* kLessonFields =
    "idFrame,Timer,Type,Frame,Text,LinkedFrame,MouseX,MouseY,MouseFlags,X,Y,W,H,TxtStart,TxtTicks";

TEST(TableInfo, LessonTableFromNamesAndTypes) {
  const clsTableInfo info(/*owner=*/nullptr, "Frames", kLessonFields, "LLTTTLLLLLLLLLL");
  EXPECT_EQ(15, info.GetColCount());
  EXPECT_EQ(kLessonFields, S(info.GetFields()));
  EXPECT_EQ("LLTTTLLLLLLLLLL", S(info.FieldTypes));
  EXPECT_EQ("Frames", S(info.TableName));
  // Plain names and letters mark no auto-increment field, so the index stays at -1.
  EXPECT_EQ(-1, info.AutoIncIndex);
}

TEST(TableInfo, LessonTableFromTypedDefinitions) {
  // The type text is empty, so the letters come from the brackets. The (+) gives idFrame the
  // letter L and makes column 0 the auto-increment field, although -1 is passed as the index.
  const clsTableInfo info(/*owner=*/nullptr, "Frames",
                          "idFrame(+),Timer(L),Type(T),Frame(T),Text(T),LinkedFrame(L),MouseX(L),"
                          "MouseY(L),MouseFlags(L),X(L),Y(L),W(L),H(L),TxtStart(L),TxtTicks(L)",
                          "", "", "", clsString(), 0, /*widths=*/nullptr, 0, -1, 99);
  EXPECT_EQ(kLessonFields, S(info.GetFields()));
  EXPECT_EQ("LLTTTLLLLLLLLLL", S(info.FieldTypes));
  EXPECT_EQ(0, info.AutoIncIndex);
  EXPECT_EQ(0, info.AutoIncValue);
  EXPECT_EQ(1, info.GetFieldColumn("timer"));  // letter case ignored
}

TEST(TableInfo, LinksFromDefinitionsAndArgument) {
  // In a definition the letter before "=" is the type and the rest is the link, so idStyle gets L
  // and its link from one bracket.
  const clsTableInfo info(/*owner=*/nullptr, "T", "idStyle(L=ZSYST_STYLES.idStyle:Name),Kind(T)", "", "", "",
                          clsString(), 0, /*widths=*/nullptr, 0, -1, 0, 0, clsString(), 0, "",
                          "Kind=|'0':'a,b'|'1':'c'", "", "F1=a+b\rF2=c");
  EXPECT_EQ("LT", S(info.FieldTypes));
  ASSERT_EQ(2, info.LinkFields.Count());
  EXPECT_EQ("ZSYST_STYLES.idStyle:Name", S(info.LinkFields.GetValue("idStyle")));
  // A comma inside single quotes stays in the link text.
  EXPECT_EQ("|'0':'a,b'|'1':'c'", S(info.LinkFields.GetValue("Kind")));
  // Links from the argument are listed before those from the definitions, so Kind comes first
  // although idStyle is column 0.
  EXPECT_EQ("Kind=|'0':'a,b'|'1':'c',idStyle=ZSYST_STYLES.idStyle:Name", S(info.GetLinkFields()));
  EXPECT_EQ("c", S(info.Formulas.GetValue("F2")));
  EXPECT_EQ("F1=a+b\rF2=c", S(info.GetFormulas()));
}

TEST(TableInfo, MismatchedTypesGiveEmptyDescription) {
  TestRowOwner owner;
  // b has neither a bracket nor a type letter. One missing type empties the whole description,
  // owner and table name included, rather than leaving it half built.
  const clsTableInfo info(&owner, "T", "a(T),b", "");
  EXPECT_EQ(0, info.GetColCount());
  EXPECT_EQ(nullptr, info.owner);
  EXPECT_TRUE(info.TableName.IsEmpty());
  EXPECT_EQ(-1, info.AutoIncIndex);
}

TEST(TableInfo, EmptyBracketsKeepTheName) {
  const clsTableInfo info(/*owner=*/nullptr, "T", "Name(),b", "TL");
  EXPECT_EQ("Name()", S(info.GetFieldName(0)));
  EXPECT_EQ("TL", S(info.FieldTypes));
}

TEST(TableInfo, ArraysAndWidths) {
  // The lower-case l makes a an array, while T and = do not. Column 3 is out of range and answers
  // false.
  const clsTableInfo info(/*owner=*/nullptr, "T", "a,b,c", "lT=");
  EXPECT_TRUE(info.IsArray(0));
  EXPECT_FALSE(info.IsArray(1));
  EXPECT_FALSE(info.IsArray(2));
  EXPECT_FALSE(info.IsArray(3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(80, info.GetColWidth(i));
  clsTableInfo copy = info;
  // In the three SetDisplayWidths calls here the result is 0 where the description had no widths
  // before and 1 where it had some.
  EXPECT_EQ(0, copy.SetDisplayWidths("10,20,30"));
  EXPECT_EQ(1, copy.SetDisplayWidths(""));

  const int widths[] = {10, -5, 30};
  clsTableInfo sized(/*owner=*/nullptr, "T", "a,b,c", "LLL", "", "", clsString(), 0, widths);
  EXPECT_EQ(10, sized.GetColWidth(0));
  EXPECT_EQ(80, sized.GetColWidth(1));  // not positive
  const int smallest[] = {0, 1, 2};
  const clsTableInfo narrow(/*owner=*/nullptr, "T", "a,b,c", "LLL", "", "", clsString(), 0, smallest);
  EXPECT_EQ(80, narrow.GetColWidth(0));  // 0 is no width
  EXPECT_EQ(1, narrow.GetColWidth(1));
  // The text form gives the stored numbers, so -5 shows here although GetColWidth answers 80 for
  // that column.
  EXPECT_EQ("10,-5,30", S(sized.GetDisplayWidths()));
  EXPECT_EQ(1, sized.SetDisplayWidths("1,2,3"));
  EXPECT_EQ(7, sized.SetColWidth(2, 7));
  EXPECT_EQ(7, sized.GetColWidth(2));
  sized.SetColWidth(3, 9);  // no such field: nothing changes
  EXPECT_EQ("1,2,7", S(sized.GetDisplayWidths()));
}

TEST(TableInfo, AddAndRemoveFields) {
  clsTableInfo info(/*owner=*/nullptr, "T", "a,b,Id,ParentId", "LTLL", "", "a,b,Id,ParentId");
  info.AutoIncIndex = 3;
  // "A" matches the existing "a" without regard to letter case and is refused with -1. A
  // successful add returns the new column's index, here 4 after columns 0 to 3.
  EXPECT_EQ(-1, info.AddField("A", 'T'));
  EXPECT_EQ(4, info.AddField("tmp", 'F', true));
  EXPECT_EQ("LTLLF", S(info.FieldTypes));
  EXPECT_EQ("tmp", S(info.GetTempFields()));

  // Removing column 0 shifts the auto-increment field from 3 to 2 and drops the name from the sort
  // order.
  info.RemoveField("a");
  EXPECT_EQ("b,Id,ParentId", S(info.OrderBy));
  EXPECT_EQ("TLLF", S(info.FieldTypes));
  EXPECT_EQ(2, info.AutoIncIndex);
  // Names in the sort order are matched whole: removing Id must leave ParentId, which ends in the
  // same letters.
  info.RemoveField("Id");
  EXPECT_EQ("b,ParentId", S(info.OrderBy));
  // This is the auto-increment field itself, so both its index and its value go back to -1.
  info.RemoveField("ParentId");
  EXPECT_EQ(-1, info.AutoIncIndex);
  EXPECT_EQ(-1, info.AutoIncValue);
  info.RemoveField("tmp");
  EXPECT_EQ(0, info.TempFields.Count());
  EXPECT_EQ("b", S(info.GetFields()));
  info.RemoveField("nothing");
  EXPECT_EQ(1, info.GetColCount());
}

TEST(TableInfo, RenameFollowsOrderAndKey) {
  clsTableInfo info(/*owner=*/nullptr, "T", "Id,ParentId", "LL", "Id", "Id,ParentId");
  // The new name clashes with ParentId once letter case is ignored, so nothing is renamed.
  EXPECT_FALSE(info.RenameField("Id", "parentid"));
  EXPECT_FALSE(info.RenameField("Nope", "X"));
  // The old name is found without regard to case, and the "Id" inside ParentId is left alone in
  // the sort order.
  EXPECT_TRUE(info.RenameField("id", "Key"));
  EXPECT_EQ("Key,ParentId", S(info.OrderBy));
  EXPECT_EQ("Key", S(info.PrimaryKey));
  EXPECT_EQ(0, info.GetFieldColumn("KEY"));
  EXPECT_EQ(-1, info.GetFieldColumn("Id"));
}

TEST(TableInfo, ExchangeAndMoveKeepAutoIncOnItsField) {
  const int widths[] = {1, 2, 3};
  // The last argument puts the auto-increment on b, column 1. Each width equals its field's
  // starting position plus one, which makes a width that fails to travel with its field easy to
  // see.
  clsTableInfo info(/*owner=*/nullptr, "T", "a,b,c", "LTF", "", "", clsString(), 0, widths, 0, 1);
  EXPECT_TRUE(info.ExchangeFields(0, 1));
  EXPECT_EQ("b,a,c", S(info.GetFields()));
  EXPECT_EQ("TLF", S(info.FieldTypes));
  EXPECT_EQ("2,1,3", S(info.GetDisplayWidths()));
  EXPECT_EQ(0, info.AutoIncIndex);
  EXPECT_EQ(1, info.GetFieldColumn("a"));

  // b (auto-increment) at 0; move c across it to the front and back again.
  EXPECT_TRUE(info.MoveField(2, 0));
  EXPECT_EQ("c,b,a", S(info.GetFields()));
  EXPECT_EQ("FTL", S(info.FieldTypes));
  EXPECT_EQ("3,2,1", S(info.GetDisplayWidths()));
  EXPECT_EQ(1, info.AutoIncIndex);
  EXPECT_TRUE(info.MoveField(0, 2));
  EXPECT_EQ("b,a,c", S(info.GetFields()));
  EXPECT_EQ(0, info.AutoIncIndex);
  // Here the auto-increment field itself moves, so the index takes the target position.
  EXPECT_TRUE(info.MoveField(0, 1));
  EXPECT_EQ(1, info.AutoIncIndex);
  EXPECT_FALSE(info.MoveField(0, 3));
}

// Where the auto-increment field ends up when another field moves, the
// field at either end of the move included.
TEST(TableInfo, MoveFieldShiftsTheAutoIncIndexBetweenItsEnds) {
  const struct {
    // With {2, 0, 2, 1} the first field leaves and those at 1 and 2 slide down, so 2 becomes 1.
    // With {1, 3, 1, 2} the last field lands on 1 and pushes the index to 2. {1, 1, 3, 3} moves
    // the field itself, and {3, 1, 2, 3} lies outside the move and stays.
    int autoInc, from, to, expected;
  } cases[] = {
      {2, 0, 2, 1}, {0, 2, 0, 1}, {2, 1, 3, 1}, {1, 3, 1, 2}, {1, 1, 3, 3},
      {3, 3, 0, 0}, {3, 1, 2, 3}, {3, 2, 0, 3}, {0, 1, 3, 0}, {0, 3, 1, 0},
  };
  for (const auto& c : cases) {
    clsTableInfo info(/*owner=*/nullptr, "T", "a,b,c,d", "LLLL", "", "", clsString(), 0, /*widths=*/nullptr,
                      0, c.autoInc);
    ASSERT_TRUE(info.MoveField(c.from, c.to));
    EXPECT_EQ(c.expected, info.AutoIncIndex) << c.autoInc << ": " << c.from << " to " << c.to;
  }
}

TEST(TableInfo, PrefixAndAtLookups) {
  clsTableInfo info(/*owner=*/nullptr, "T", "Valore,NuovoValore", "LL", "Valore", "Valore,NuovoValore");
  // "@n" counts from the end: "@1" is the last column and "@2" the one before it.
  EXPECT_EQ(1, info.GetFieldColumn("@1"));
  EXPECT_EQ(0, info.GetFieldColumn("@2"));
  EXPECT_EQ('L', info.GetFieldType("@1"));
  EXPECT_EQ(0, info.GetFieldType("absent"));
  // Valore is also the tail of NuovoValore, so a plain text replacement would put a second prefix
  // inside the longer name.
  info.AddFieldPrefix("t.");
  EXPECT_EQ("t.Valore,t.NuovoValore", S(info.GetFields()));
  EXPECT_EQ("t.Valore,t.NuovoValore", S(info.OrderBy));
  EXPECT_EQ("t.Valore", S(info.PrimaryKey));
  EXPECT_EQ(1, info.GetFieldColumn("T.NUOVOVALORE"));
  const clsTableInfo only(/*owner=*/nullptr, "T", "Valore", "L");
  EXPECT_EQ(0, only.GetFieldColumn("@1"));
  // An empty description has no last column, so even "@1" finds nothing.
  EXPECT_EQ(-1, clsTableInfo(nullptr).GetFieldColumn("@1"));
}

TEST(TableInfo, TextFormsRoundTrip) {
  clsTableInfo info;
  EXPECT_EQ(3, info.SetFields("x, y,z"));
  EXPECT_EQ(1, info.GetFieldColumn(" y"));  // no trimming
  EXPECT_EQ(2, info.SetLinkFields("a=T.k:v,b=|'0':'x'"));
  EXPECT_EQ("T.k:v", S(info.LinkFields.GetValue("a")));
  EXPECT_EQ(1, info.SetFormulas("f=1+2"));
  clsTableInfo copy;
  copy = info;
  EXPECT_EQ(S(info.GetFields()), S(copy.GetFields()));
  EXPECT_EQ(S(info.GetLinkFields()), S(copy.GetLinkFields()));
  // Clearing the copy must leave the source's three fields, which shows that assignment shares no
  // state.
  copy.Clear();
  EXPECT_EQ(0, copy.GetColCount());
  EXPECT_EQ(3, info.GetColCount());
}

}  // namespace
