#include <gtest/gtest.h>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsCInts;
using qarnbase::clsString;

namespace {

// One column's texts, row by row, joined with ",".
clsString Texts(const orvante::clsRowSet* set, const char* field) {
  clsString out;
  for (int i = 0; i < set->GetRowCount(); ++i) {
    if (i) out.Append(",");
    out.Append(set->GetTextField(clsString(field), i, 0));
  }
  return out;
}

clsCInts Ints(std::initializer_list<int> values) {
  clsCInts out;
  for (int v : values) out.AddCopy(v);
  return out;
}

struct FramesFixture : SqlFixture {
  FramesFixture() {
    frames = Table("Frames", "idFrame,Timer,Type", "LLT",
                   {{"1", "500", "jpg"}, {"2", "1500", "bmp"}, {"3", "2500", "jpg"}});
  }
  int Open(const char* sql) { return archive.SqlQuery(clsString(sql), 0, clsString()); }
  orvante::clsRowSet* frames;
};

TEST(RowFormulas, CountIfReadsTheResultAsADecimalInteger) {
  FramesFixture f;
  // Row values are texts: the number on the left makes the test numeric.
  EXPECT_EQ(2, f.frames->CountIf("1000<Frames.Timer", false));
  EXPECT_EQ(1, f.frames->CountIf("1000<Frames.Timer", true));
  EXPECT_EQ(0, f.frames->CountIf("9000<Frames.Timer", true));
  // Only the integer part counts; a text that is not a number is 0.
  EXPECT_EQ(0, f.frames->CountIf("0.9", false));
  EXPECT_EQ(3, f.frames->CountIf("-1.5", false));
  EXPECT_EQ(0, f.frames->CountIf("'abc'", false));
  EXPECT_EQ(1, f.frames->CountIf("Frames.$ROW_INDEX=2", false));
}

TEST(RowFormulas, FilterRowsOnAResultRemovesTheReferencesOnly) {
  FramesFixture f;
  const int q = f.Open("select * from Frames");
  orvante::clsRowSet* result = f.archive.GetQuery(q);
  ASSERT_NE(nullptr, result);
  // A result has no Table Name: its variables carry no prefix.
  EXPECT_EQ(2, result->FilterRows("Type='jpg'"));
  EXPECT_STREQ("500,2500", Texts(result, "Timer").c_str());
  EXPECT_STREQ("500,1500,2500", Texts(f.frames, "Timer").c_str());
  EXPECT_EQ(0, result->FilterRows("0"));
  EXPECT_EQ(3, f.frames->GetRowCount());
}

// Filtering a table frees its rows: the results that show one of them are
// closed first (their index then names nothing), the others stay open. Run
// under AddressSanitizer, reading a closed result's rows must not touch
// freed memory.
TEST(RowFormulas, FilterRowsOnATableClosesTheResultsThatShowItsRows) {
  FramesFixture f;
  const int bmp = f.Open("select * from Frames where Type='bmp'");
  const int jpg = f.Open("select Timer from Frames where Type='jpg'");
  const int derived = f.archive.SqlQuery("select * from Frames", 2, clsString("AllFrames"));
  f.frames->SetCurrentRow(2);
  EXPECT_EQ(2, f.frames->FilterRows("Frames.Type='jpg'"));
  EXPECT_STREQ("500,2500", Texts(f.frames, "Timer").c_str());
  EXPECT_EQ(1, f.frames->GetCurrentRow());
  for (int q : {bmp, derived}) {
    EXPECT_EQ(nullptr, f.archive.GetQuery(q));
    EXPECT_EQ(-1, f.archive.SqlGetRowCount(q));
    EXPECT_STREQ("", f.archive.SqlGetTextFieldByColumn(q, 0, 0).c_str());
  }
  EXPECT_EQ(nullptr, f.archive.FindRowSet("AllFrames"));
  EXPECT_STREQ("500,2500", f.Column(jpg, 0).c_str());
  EXPECT_TRUE(f.archive.SqlClose(jpg));
}

TEST(RowFormulas, RemovingATransientTableRowClosesItsResults) {
  FramesFixture f;
  f.frames->GetTableInfo().Transient = 1;
  const int q = f.Open("select * from Frames where idFrame=2");
  EXPECT_EQ(1, f.frames->DeleteRow(1));
  EXPECT_EQ(-1, f.archive.SqlGetRowCount(q));
  EXPECT_EQ(0, f.archive.SqlGetIntFieldByName(q, "Timer", 0));
}

TEST(RowFormulas, UpdateFieldFillsTheColumnRowByRow) {
  FramesFixture f;
  EXPECT_EQ(1, f.frames->UpdateField("Type", "Frames.Timer*2", true, false, false, clsCInts()));
  EXPECT_STREQ("1000,3000,5000", Texts(f.frames, "Type").c_str());
  EXPECT_EQ(1, f.frames->UpdateField("Type", "", false, false, true, Ints({2, 0})));
  EXPECT_STREQ("1,3000,0", Texts(f.frames, "Type").c_str());
  // With quote the text is stored as it is.
  EXPECT_EQ(1, f.frames->UpdateField("Type", "a+b", false, true, false, Ints({1})));
  EXPECT_STREQ("1,a+b,0", Texts(f.frames, "Type").c_str());
  // A formula that fails on a row changes no row.
  EXPECT_EQ(0, f.frames->UpdateField("Type", "Frames.Missing+1", true, false, false, clsCInts()));
  EXPECT_STREQ("1,a+b,0", Texts(f.frames, "Type").c_str());
}

TEST(RowFormulas, SplitColumnAppendsOneCopyPerFurtherPiece) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "id,Tags", "LT", {{"1", "a;b;c"}, {"2", "d"}});
  t->GetTableInfo().AutoIncIndex = 0;
  t->GetTableInfo().AutoIncValue = 2;
  EXPECT_EQ(1, t->SplitColumn("Tags", ';', true, clsCInts()));
  EXPECT_STREQ("a,d,b,c", Texts(t, "Tags").c_str());
  EXPECT_STREQ("1,2,3,4", Texts(t, "id").c_str());
  // Through a result: the copies are new table rows.
  const int q = f.archive.SqlQuery("select * from T where id=2", 0, clsString());
  f.archive.SqlSetTextFieldByColumn(q, 1, "x;;y", 0);
  EXPECT_EQ(1, f.archive.SqlSplitColumn(q, "Tags", ';', false, Ints({0})));
  EXPECT_STREQ("x,,y", f.Column(q, 1).c_str());
  EXPECT_STREQ("a,x,b,c,,y", Texts(t, "Tags").c_str());
}

TEST(RowFormulas, FieldChangesActOnTheRootTable) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "a,b,c", "LTL", {{"1", "x", "7"}, {"2", "y", "8"}});
  const int q = f.archive.SqlQuery("select c,a from T", 0, clsString());
  orvante::clsRowSet* r = f.archive.GetQuery(q);
  // Columns 0 and 1 of the result are c and a of the table.
  EXPECT_TRUE(r->ExchangeFields(0, 1));
  EXPECT_STREQ("c,b,a", t->GetFields().c_str());
  EXPECT_STREQ("7,8", Texts(t, "c").c_str());
  EXPECT_STREQ("1,2", Texts(t, "a").c_str());
  EXPECT_FALSE(r->ExchangeFields(0, 5));
  EXPECT_TRUE(t->MoveField(0, 2));
  EXPECT_STREQ("b,a,c", t->GetFields().c_str());
  EXPECT_STREQ("x", t->GetTextField(0, 0, 0).c_str());
  EXPECT_EQ(7, t->GetIntField(2, 0, 0));
  EXPECT_FALSE(t->MoveField(0, 3));
  EXPECT_TRUE(r->RenameField("b", "Name"));
  EXPECT_STREQ("Name,a,c", t->GetFields().c_str());
  EXPECT_FALSE(r->RenameField("b", "z"));
  EXPECT_FALSE(t->RenameField("a", "NAME"));
  EXPECT_FALSE(t->RemoveField("Missing"));
  EXPECT_EQ(-1, t->AddField("a", 'L', ""));
  EXPECT_STREQ("Name,a,c", t->GetFields().c_str());
}

TEST(RowFormulas, TrimAllDropsTrailingBlanksOfTexts) {
  SqlFixture f;
  orvante::clsRowSet* t = f.Table("T", "n,s", "LT", {{"1", "  ab  "}});
  f.Table("U", "s", "T", {{"x "}});
  EXPECT_TRUE(f.archive.TrimAll());
  EXPECT_STREQ("  ab", t->GetTextField(1, 0, 0).c_str());
  EXPECT_STREQ("x", f.archive.FindRowSet("U")->GetTextField(0, 0, 0).c_str());
}

}  // namespace
