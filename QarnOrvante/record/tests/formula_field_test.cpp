// Tests of the formula field and of setting a row's field from a formula.
#include "QarnOrvante/record/formula_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tests/rows_fixture.h"

using namespace orvante;
using qarnbase::clsFile;
using qarnbase::clsString;

namespace {

// A table Orders with a formula column Total; the stand-in owner evaluates a
// formula to "=" followed by its text.
struct Orders : RowsFixture {
  Orders() : RowsFixture("Id,Name,Total,Dates", "LT=d") {
    set.GetTableInfo().TableName = "Orders";
    set.GetTableInfo().SetFormulas("Total=Qty*Price");
  }
};

TEST(FormulaField, RowsMakeItFromTheDescriptionsFormula) {
  Orders t;
  clsRowData row(&t.set, /*createFields=*/true);
  ASSERT_EQ(4, row.GetColCount());
  const auto* formula = dynamic_cast<const clsTFormulaField<clsString>*>(row.GetField(2));
  ASSERT_NE(nullptr, formula);
  EXPECT_EQ("Qty*Price", S(formula->GetFormula()));
  EXPECT_EQ(typeid(clsTField<clsString>), typeid(*row.GetField(1)));
}

TEST(FormulaField, ReadingDefinesTheRowVariablesAndEvaluates) {
  Orders t;
  clsRowData row(&t.set, /*createFields=*/true);
  EXPECT_EQ("=Qty*Price", S(row.AsString(2)));
  // The prefix is the table name and "."; the row is the set's cursor.
  EXPECT_EQ("Orders.", S(t.set.variablesPrefix));
  EXPECT_EQ(-1, t.set.variablesRow);
  // Every getter reads the result, so each read evaluates again.
  const int solved = t.set.solved;
  EXPECT_EQ(0, row.AsInt(2));
  EXPECT_EQ(solved + 1, t.set.solved);
  // Without a session the field reads as the empty text.
  t.set.session = false;
  EXPECT_EQ("", S(row.AsString(2)));
  EXPECT_EQ("\"\"", S(row.GetField(2)->ToText(clsString())));

  // Without a row set nothing is defined or evaluated.
  clsTFormulaField<clsString> loose(/*row=*/nullptr, clsString("1+1"));
  EXPECT_EQ("", S(loose.AsString(0)));
}

TEST(FormulaField, SettersTouchOnlyTheInheritedValue) {
  Orders t;
  clsRowData row(&t.set, /*createFields=*/true);
  clsField* f = row.GetField(2);
  f->Set(42, 0);
  f->Set(clsString("abc"), 0);
  EXPECT_EQ("=Qty*Price", S(f->AsString(0)));
  // Clone is a plain text field holding the inherited value.
  std::unique_ptr<clsField> copy(f->Clone());
  EXPECT_EQ(typeid(clsTField<clsString>), typeid(*copy));
  EXPECT_EQ("abc", S(copy->AsString(0)));
  clsTField<clsString> text;
  text.Set(clsString("abc"), 0);
  EXPECT_EQ(0, copy->Compare(&text));
}

TEST(FormulaField, FileFormIsTheFormulaText) {
  Orders t;
  TempFile tmp;
  clsRowData row(&t.set, /*createFields=*/true);
  row.GetField(2)->Set(clsString("value"), 0);
  {
    clsFile out;
    ASSERT_TRUE(tmp.Open(out, "wb"));
    row.GetField(2)->Write(0x1234, out);
  }
  clsTFormulaField<clsString> back(/*row=*/nullptr, clsString());
  clsFile in;
  ASSERT_TRUE(tmp.Open(in, "rb"));
  back.Read(0x1234, in);
  EXPECT_EQ("Qty*Price", S(back.GetFormula()));
  std::unique_ptr<clsField> copy(back.Clone());
  EXPECT_EQ("", S(copy->AsString(0)));  // the value is not stored
}

TEST(SetFromFormula, AddsRecomputesOrQuotes) {
  Orders t;
  clsRowData row(&t.set, /*createFields=*/true);
  row.SetField(1, clsString("a\"b"), 0);
  row.ClearModified();
  // quoteCurrent: the field's own text in double quotes, not evaluated.
  EXPECT_EQ(1, row.SetFromFormula(&t.set, clsString(), 'T', clsString("ignored"), false, true, 1));
  EXPECT_EQ("\"a\"\"b\"", S(row.AsString(1)));
  EXPECT_TRUE(row.IsModified());
  EXPECT_EQ(0, t.set.solved);
  // A formula is evaluated by the owner's session.
  EXPECT_EQ(0, row.SetFromFormula(&t.set, clsString(), 'L', clsString("7"), false, false, 0));
  EXPECT_EQ(0, row.AsInt(0));  // "=7" read as an int
  EXPECT_EQ(1, row.SetFromFormula(&t.set, clsString(), 'T', clsString("x"), false, false, 1));
  EXPECT_EQ("=x", S(row.AsString(1)));
  // addField appends a field of the type; the index argument is returned.
  EXPECT_EQ(9, row.SetFromFormula(&t.set, clsString(), 'T', clsString("y"), true, false, 9));
  ASSERT_EQ(5, row.GetColCount());
  EXPECT_EQ("=y", S(row.AsString(4)));
  // An empty formula empties the field; a missing field gives -1.
  EXPECT_EQ(1, row.SetFromFormula(&t.set, clsString(), 'T', clsString(), false, false, 1));
  EXPECT_EQ("", S(row.AsString(1)));
  EXPECT_EQ(-1, row.SetFromFormula(&t.set, clsString(), 'T', clsString("x"), false, false, 12));
  // Without a session the field becomes empty.
  t.set.session = false;
  EXPECT_EQ(4, row.SetFromFormula(&t.set, clsString(), 'T', clsString("z"), false, false, 4));
  EXPECT_EQ("", S(row.AsString(4)));
}

}  // namespace
