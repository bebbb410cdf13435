// Tests of clsRowReference: column maps, flags, tags and ids.
#include "QarnOrvante/record/row_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "QarnOrvante/record/tests/rows_fixture.h"
#include "QarnOrvante/record/tfield.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

// A source table A B C with one row "a" "b" "c", and a derived set showing
// the source's columns through the column map.
struct Derived : RowsFixture {
  explicit Derived(const char* map) : RowsFixture("A,B,C", "TTT"), data(&set, /*createFields=*/true) {
    view.columnMap.SetText(map, ',');
    row->SetField(0, clsString("a"), 0);
    row->SetField(1, clsString("b"), 0);
    row->SetField(2, clsString("c"), 0);
  }
  // A new reference of the derived set to the row.
  clsRowReference& Ref() {
    ref = std::make_unique<clsRowReference>(&view, row);
    return *ref;
  }

  TestRowOwner view;
  clsRowData data;
  clsRowData* const row = &data;
  std::unique_ptr<clsRowReference> ref;
};

TEST(RowReference, ColumnMapTwoZeroReadsCThenA) {
  Derived d("2,0");
  clsRowReference& ref = d.Ref();
  EXPECT_EQ("c", S(ref.AsString(0)));
  EXPECT_EQ("a", S(ref.AsString(1)));
  EXPECT_EQ(nullptr, ref.GetField(2));  // outside the map
  EXPECT_EQ("", S(ref.AsString(2)));
  EXPECT_EQ(0, ref.AsInt(2));
  ref.SetField(1, clsString("A2"), 0);
  EXPECT_EQ("A2", S(d.row->AsString(0)));
  EXPECT_EQ(3, ref.GetColCount());  // the source's columns, not the map's
  EXPECT_EQ(3, ref.GetFieldCount());
  EXPECT_EQ(d.row, ref.GetRowData());
  EXPECT_EQ(&d.view, ref.GetRowSet());
  EXPECT_EQ(&d.set, ref.GetSourceRowSet());

  // Whole rows travel in the source's own order.
  clsString line;
  ASSERT_TRUE(ref.ToText(line, false, 0, clsString("|")));
  EXPECT_EQ("\"A2\"\t\"b\"\t\"c\"", S(line));
}

TEST(RowReference, WithoutMapFieldsPassThrough) {
  Derived d("");
  clsRowReference& ref = d.Ref();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.row->GetField(i), ref.GetField(i));
}

TEST(RowReference, FlagsTagAndIdAreTheRowsOwn) {
  Derived d("1");
  const unsigned before = d.view.GetNextIdCounter();
  clsRowReference& ref = d.Ref();
  EXPECT_EQ(before + 1, d.view.GetNextIdCounter());  // drew an id all the same
  EXPECT_EQ(d.row->GetRowId(), ref.GetRowId());
  d.row->ClearModified();
  EXPECT_FALSE(ref.IsModified());
  ref.SetDeleted();
  EXPECT_TRUE(d.row->IsDeleted());
  EXPECT_TRUE(ref.IsModified());
  ref.SetTag(12);
  EXPECT_EQ(12, d.row->GetTag());
  EXPECT_EQ(1, ref.GetFieldItemCount(0));
  EXPECT_EQ(-1, ref.GetFieldItemCount(1));
}

// The refusals of rows raise the texts a caller may show, as written.
TEST(RowReference, RefusalsRaiseTheirTexts) {
  RowsFixture t("A", "T");
  clsRowData data(&t.set, /*createFields=*/true);
  const struct {
    const char* what;
    std::function<void()> raise;
    const char* text;
  } cases[] = {
      {"a reference to no row", [&] { clsRowReference(&t.set, nullptr); }, "Error in clsRowReference"},
      {"a field by name from row data", [&] { data.GetField(clsString("A")); },
       "clsRowData: Error in GetField"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.what << " raised nothing";
    } catch (const qarnbase::clsException& e) {
      EXPECT_STREQ(e.what(), c.text) << c.what;
    }
  }
}

TEST(Master, HoldsItsLink) {
  const clsMaster none;
  EXPECT_EQ(-1, none.MasterQuery);
  const clsMaster link(3, clsString("id"), clsString("idParent"));
  EXPECT_EQ(3, link.MasterQuery);
  EXPECT_EQ("idParent", S(link.DetailField));
}

// A row deleted while references stand for it leaves them dead, not
// dangling: they read as deleted rows without fields and change nothing.
TEST(RowReference, DeletedRowLeavesItsReferencesDead) {
  RowsFixture table("A,B", "TT");
  TestRowOwner view;
  auto row = std::make_unique<clsRowData>(&table.set, /*createFields=*/true);
  row->SetField(0, clsString("a"), 0);
  auto first = std::make_unique<clsRowReference>(&view, row.get());
  auto middle = std::make_unique<clsRowReference>(&view, row.get());
  clsRowReference last(&view, row.get());
  // Leaving the list from its middle keeps the others linked.
  middle.reset();
  EXPECT_EQ("a", S(first->AsString(0)));
  row.reset();

  for (clsRowReference* ref : {first.get(), &last}) {
    EXPECT_EQ(nullptr, ref->GetReferencedRow());
    EXPECT_EQ(nullptr, ref->GetRowData());
    EXPECT_EQ(nullptr, ref->GetField(0));
    EXPECT_EQ("", S(ref->AsString(0)));
    EXPECT_TRUE(ref->IsDeleted());
    ref->SetField(0, clsString("x"), 0);
    ref->Undelete();
    EXPECT_TRUE(ref->IsDeleted());
    EXPECT_FALSE(ref->CopyFrom(ref, 0, false));
    EXPECT_EQ(0, ref->GetColCount());
    EXPECT_EQ(-1, ref->AddField(new clsTField<clsString>));
    EXPECT_EQ(-1, ref->SetFromFormula(&view, clsString(), 'T', clsString(), false, false, 0));
    clsString line;
    EXPECT_FALSE(ref->ToText(line, false, 0, clsString()));
  }
  // A reference cleared by hand leaves the list too: deleting the row
  // afterwards must not reach it.
  auto other = std::make_unique<clsRowData>(&table.set, /*createFields=*/true);
  clsRowReference cleared(&view, other.get());
  clsRowReference kept(&view, other.get());
  cleared.Clear();
  other.reset();
  EXPECT_EQ(nullptr, kept.GetReferencedRow());
}

}  // namespace
