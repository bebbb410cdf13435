// Tests of rows: the field factory, creation, flags and tags.
#include "QarnOrvante/record/row.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/tfield.h"
#include "QarnOrvante/record/tests/rows_fixture.h"

using namespace orvante;
using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsString;

namespace {

// The letters select the dynamic type of the field that AddField returns. Typeid on the
// dereferenced pointer yields that type instead of clsField, which is why a null result has to end
// the test first. T and X both give a text field, so the letter cannot be recovered from the type.
TEST(Row, FactoryMakesOneFieldKindPerLetter) {
  struct Case {
    char letter;
    // Holding a reference is sound because type_info objects live until the program ends.
    const std::type_info& kind;
  };
  const Case cases[] = {
      {'L', typeid(clsTField<int>)},
      {'T', typeid(clsTField<clsString>)},
      {'X', typeid(clsTField<clsString>)},
      {'F', typeid(clsTField<double>)},
      {'C', typeid(clsTField<qarnbase::clsCurrency>)},
      {'D', typeid(clsTField<qarnbase::clsDateTime>)},
      {'B', typeid(clsTField<bool>)},
      {'H', typeid(clsTField<char>)},
      {'I', typeid(clsTField<short>)},
      {'S', typeid(clsTField<float>)},
      {'U', typeid(clsTField<unsigned long long>)},
      {'d', typeid(clsFieldCollection<qarnbase::clsDateTime>)},
      {'t', typeid(clsFieldCollection<clsString>)},
      {'l', typeid(clsFieldCollection<int>)},
      {'u', typeid(clsFieldCollection<unsigned long long>)},
  };
  // One row collects a field for each case, so field i of this row belongs to cases[i]; the index
  // checks further down rely on that.
  clsRowData row(/*owner=*/nullptr);
  for (const Case& c : cases) {
    clsField* f = row.AddField(c.letter, clsString());
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(c.kind, typeid(*f)) << c.letter;
  }
  EXPECT_EQ(static_cast<int>(std::size(cases)), row.GetColCount());
  // A new scalar field holds what the empty text reads.
  clsRowData set(/*owner=*/nullptr);
  // The first 11 cases, L to U, are the scalar kinds, and the array kinds start at index 11. A new
  // scalar letter has to go before 'd', and both this bound and the index 11 below must then grow
  // with it.
  for (int i = 0; i < 11; ++i) {
    clsField* f = set.AddField(cases[i].letter, clsString());
    // Only this field is set from the empty text; its counterpart in row has not been set since
    // the factory made it.
    f->Set(clsString(), 0);
    EXPECT_EQ(0, row.GetField(i)->CompareValue(f)) << cases[i].letter;
    EXPECT_STREQ(f->AsString(0).c_str(), row.GetField(i)->AsString(0).c_str()) << cases[i].letter;
  }
  EXPECT_EQ(0, row.GetFieldItemCount(11));  // empty date array
  EXPECT_EQ(1, row.GetFieldItemCount(0));
  EXPECT_EQ(-1, row.GetFieldItemCount(99));
}

TEST(Row, CreatedRowsTakeIdsAndFields) {
  RowsFixture t("a,b,c,d", "LT=d");
  const unsigned before = t.set.GetNextIdCounter();
  clsRowData row(&t.set, /*createFields=*/true);
  // The counter is raised first and then handed out, so the new id is one above the value read
  // before.
  EXPECT_EQ(static_cast<int>(before + 1), row.GetRowId());
  EXPECT_EQ(4, row.GetColCount());
  EXPECT_TRUE(row.IsModified());
  EXPECT_EQ(0, row.AsInt(0));
  EXPECT_EQ(0u, row.GetBlobId().GetValue());

  clsRowData orphan(/*owner=*/nullptr);
  EXPECT_EQ(-1, orphan.GetRowId());
  EXPECT_EQ(0, orphan.GetColCount());
  // The result tells whether the owner's counter rose, not whether the id was stored. Without an
  // owner it is false, yet the id becomes 7. Below, 1000 lifts the counter and gives true, while 5
  // is stored with false and leaves the counter at 1000.
  EXPECT_FALSE(orphan.SetRowId(7));
  EXPECT_EQ(7, orphan.GetRowId());

  EXPECT_TRUE(row.SetRowId(1000));
  EXPECT_EQ(1000u, t.set.GetNextIdCounter());
  EXPECT_FALSE(row.SetRowId(5));
  EXPECT_EQ(5, row.GetRowId());
  EXPECT_EQ(1000u, t.set.GetNextIdCounter());
}

TEST(Row, FlagsAndTag) {
  clsRowData row(/*owner=*/nullptr);
  row.ClearModified();
  row.SetTag(5);  // the tag is not content
  EXPECT_FALSE(row.IsModified());
  EXPECT_EQ(5, row.GetTag());
  row.SetDeleted();
  EXPECT_TRUE(row.IsDeleted());
  EXPECT_TRUE(row.IsModified());
  // Cleared here so that the modified flag seen after Undelete can only come from Undelete itself.
  row.ClearModified();
  row.Undelete();
  EXPECT_FALSE(row.IsDeleted());
  EXPECT_TRUE(row.IsModified());
  row.SetTemporary();
  EXPECT_TRUE(row.IsTemporary());
  row.ClearTemporary();
  EXPECT_FALSE(row.IsTemporary());
  EXPECT_THROW(row.GetField(clsString("a")), qarnbase::clsException);
}

TEST(Row, SettersAndGettersOutOfRangeChangeNothing) {
  RowsFixture t("a,b,c", "LTF");
  clsRowData row = t.Row();
  row.ClearModified();
  row.SetField(5, 7, 0);
  EXPECT_FALSE(row.IsModified());
  EXPECT_EQ(nullptr, row.AsVariant(5));
  EXPECT_EQ("", S(row.AsString(-1)));
  EXPECT_EQ(0.0, row.AsDouble(5));
  EXPECT_EQ(0, row.AsInt(5));
  row.SetField(0, 7, 0);
  row.SetField(1, clsString("ab"), 0);
  row.SetField(2, 1.5, 0);
  EXPECT_TRUE(row.IsModified());
  EXPECT_EQ(7, row.AsInt(0));
  EXPECT_EQ("ab", S(row.AsString(1)));
  EXPECT_EQ(1.5, row.AsDouble(2));
  EXPECT_EQ(80, row.GetColWidth(0));
}

// Field list operations on a row of text fields A B C.
struct FieldListCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  bool (*op)(clsRowData&);
  bool result;
  const char* after;
};

std::string Names(const clsRowData& row) {
  std::string out;
  for (int i = 0; i < row.GetColCount(); ++i) out += S(row.AsString(i));
  return out;
}

TEST(Row, FieldListOperations) {
  // A move takes the field out and puts it back at the target index: for 0 to 2, ABC becomes BC
  // and then BCA. An exchange swaps the two and leaves the middle alone, giving CBA.
  const FieldListCase cases[] = {
      {"remove 0", [](clsRowData& r) { return r.RemoveField(0); }, true, "BC"},
      {"remove 3", [](clsRowData& r) { return r.RemoveField(3); }, false, "ABC"},
      {"move 2 0", [](clsRowData& r) { return r.MoveField(2, 0); }, true, "CAB"},
      {"move 0 2", [](clsRowData& r) { return r.MoveField(0, 2); }, true, "BCA"},
      {"move 1 1", [](clsRowData& r) { return r.MoveField(1, 1); }, false, "ABC"},
      {"exchange 0 2", [](clsRowData& r) { return r.ExchangeFields(0, 2); }, true, "CBA"},
      {"exchange 0 3", [](clsRowData& r) { return r.ExchangeFields(0, 3); }, false, "ABC"},
  };
  for (const FieldListCase& c : cases) {
    // Each case needs a fresh row, since the operations change the field order in place.
    clsRowData row(/*owner=*/nullptr);
    for (const char* v : {"A", "B", "C"}) row.AddField('T', clsString())->Set(clsString(v), 0);
    row.ClearModified();
    EXPECT_EQ(c.result, c.op(row)) << c.name;
    EXPECT_EQ(c.after, Names(row)) << c.name;
    // This holds for the refused operations too: removing field 3 returns false and leaves ABC,
    // but the row still counts as modified.
    EXPECT_TRUE(row.IsModified()) << c.name;
  }
}

TEST(Row, CopyFrom) {
  RowsFixture t("a,b,c", "LTT");
  clsRowData source = t.Row();
  source.SetField(0, 7, 0);
  source.SetField(1, clsString("x"), 0);
  source.SetTag(9);

  clsRowData target = t.Row();
  target.SetField(2, clsString("keep"), 0);
  EXPECT_FALSE(target.CopyFrom(nullptr, 0, true));
  EXPECT_TRUE(target.CopyFrom(&source, 0, true));
  EXPECT_EQ(7, target.AsInt(0));
  EXPECT_EQ("x", S(target.AsString(1)));
  // The source's blank third field overwrites "keep"; empty values are copied like others.
  EXPECT_EQ("", S(target.AsString(2)));
  EXPECT_EQ(source.GetRowId(), target.GetRowId());
  // The id came across with the fields, but the source's tag 9 did not.
  EXPECT_EQ(0, target.GetTag());
  source.SetField(1, clsString("changed"), 0);
  EXPECT_EQ("x", S(target.AsString(1)));  // a copy, not shared

  // Shorter source and an offset: copies stop at the source's column count,
  // a target field that does not exist is skipped.
  clsRowData shortRow(/*owner=*/nullptr);
  shortRow.AddField('T', clsString())->Set(clsString("s0"), 0);
  shortRow.AddField('T', clsString())->Set(clsString("s1"), 0);
  clsRowData offset = t.Row();
  offset.SetField(0, 3, 0);
  // Source field i lands in target field i + 2: "s0" goes to field 2, and "s1" would need field 3,
  // which is not created.
  EXPECT_TRUE(offset.CopyFrom(&shortRow, 2, false));
  EXPECT_EQ(3, offset.AsInt(0));
  EXPECT_EQ("s0", S(offset.AsString(2)));
  EXPECT_EQ(3, offset.GetColCount());

  clsRowData deleted = t.Row();
  deleted.SetField(0, 1, 0);
  deleted.SetDeleted();
  clsRowData into = t.Row();
  into.SetField(0, 2, 0);
  // From a deleted source only the deleted mark arrives; field 0 keeps its 2 instead of taking the
  // 1.
  EXPECT_TRUE(into.CopyFrom(&deleted, 0, false));
  EXPECT_TRUE(into.IsDeleted());
  EXPECT_EQ(2, into.AsInt(0));
}

TEST(Row, TextsTrimAndSignature) {
  RowsFixture t("a,b,c", "TLT");
  clsRowData row = t.Row();
  row.SetField(0, clsString("  ab  "), 0);
  row.SetField(1, 42, 0);
  row.SetField(2, clsString("Hello world"), 0);
  EXPECT_TRUE(row.TrimTextFields());
  // Only trailing blanks go; the leading ones stay.
  EXPECT_EQ("  ab", S(row.AsString(0)));
  EXPECT_EQ(42, row.AsInt(1));
  EXPECT_EQ(static_cast<int>(clsString("Hello world").TextSignature()), row.GetTextSignature(2));
  EXPECT_EQ(0, row.GetTextSignature(9));

  qarnbase::clsPCollection<clsString> texts;
  EXPECT_EQ(3, row.GetTexts(texts));
  ASSERT_EQ(3, texts.Count());
  EXPECT_EQ("42", S(*texts.GetItem(1)));

  clsCStrings values;
  values.SetText("x,5", ',');
  clsCInts skip;
  skip.AddCopy(0);
  row.ClearModified();
  // Values are matched by field index, and a skipped field still uses up its value: "x" is passed
  // over for field 0 and "5" goes to field 1. Field 2 has no value left and becomes empty. Unlike
  // SetField, this leaves the modified flag clear.
  row.SetFromTexts(values, skip);
  EXPECT_EQ("  ab", S(row.AsString(0)));
  EXPECT_EQ(5, row.AsInt(1));
  EXPECT_EQ("", S(row.AsString(2)));
  EXPECT_FALSE(row.IsModified());
}

}  // namespace
