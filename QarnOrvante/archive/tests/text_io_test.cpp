// Rows as text lines: export to lines and files, merge of lines back.
#include <gtest/gtest.h>

#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tests/temp_file.h"

namespace {

using orvante::clsRowSet;
using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsString;
using qarnbase::clsStrings;

// Lines given as one text, separated by '|'.
clsCStrings Lines(const char* text) { return clsCStrings(clsString(text), '|'); }

std::string Joined(const clsStrings& lines) { return S(lines.Join(clsString("|"))); }

struct TextIo : ::testing::Test, SqlFixture {
  // Frames(idFrame L auto-increment, Timer L, Name T) with keys 1, 5 and 6.
  TextIo() {
    archive.SetLogFolder(clsString(log.String().c_str()));
    frames =
        Table("Frames", "idFrame,Timer,Name", "LLT", {{"1", "10", "a"}, {"5", "50", "b"}, {"6", "60", "c"}});
    frames->SetAutoInc(0, 6);
  }
  // The result of "select * from Frames", open as a query.
  clsRowSet* Query() {
    query = archive.SqlQuery(clsString("select * from Frames"), 0, clsString());
    return archive.GetQuery(query);
  }
  // Every row of the table as id:timer:name, joined by ','.
  std::string Rows() {
    clsString out;
    for (int r = 0; r < frames->GetRowCount(); ++r) {
      if (r) out.Append(",");
      out.Append(frames->GetTextField(0, r) + ":" + frames->GetTextField(1, r) + ":" +
                 frames->GetTextField(2, r));
    }
    return S(out);
  }
  qarnbase::test::TempDir log;
  clsRowSet* frames = nullptr;
  int query = -1;
};

TEST_F(TextIo, ExportWritesHeaderRowsAndModes) {
  frames->GetRow(1)->SetDeleted();
  frames->GetRow(2)->SetTemporary();
  struct Case {
    int mode;
    bool header;
    const char* expected;
  } cases[] = {
      {0, true, "\"idFrame\"\t\"Timer\"\t\"Name\"|1\t10\t\"a\"|5\t50\t\"b\""},
      {1, false, "1;10;\"a\"|5;50;\"b\""},
      {2, false, "|"},
  };
  for (const Case& c : cases) {
    clsStrings out;
    EXPECT_EQ(frames->SaveToList(out, false, c.mode, clsString("\n"), false, clsCInts(), c.header), 1);
    EXPECT_EQ(Joined(out), c.expected) << c.mode;
  }
  // Listed rows come in list order; the transient row stays out even when listed.
  clsCInts rows;
  for (int r : {2, 1, 0}) rows.AddCopy(r);
  clsStrings out;
  frames->SaveToList(out, /*trim=*/false, 0, clsString("\n"), /*listed=*/true, rows, /*header=*/false);
  EXPECT_EQ(Joined(out), "5\t50\t\"b\"|1\t10\t\"a\"");
}

TEST_F(TextIo, ExportToFileEndsLinesWithCrLfAndReportsWriteFailure) {
  qarnbase::test::TempDir dir;
  EXPECT_EQ(frames->SaveToTxt(dir.LibPath("out.txt"), false, 0, clsString("\n"), false, clsCInts(), true), 1);
  EXPECT_EQ(dir.Read("out.txt"),
            "\"idFrame\"\t\"Timer\"\t\"Name\"\r\n1\t10\t\"a\"\r\n5\t50\t\"b\"\r\n6\t60\t\"c\"\r\n");
  EXPECT_EQ(
      frames->SaveToTxt(dir.LibPath("missing\\out.txt"), false, 0, clsString("\n"), false, clsCInts(), true),
      0);
}

TEST_F(TextIo, MergeUpdatesRowsByKeyAndAddsTheOthers) {
  clsRowSet* q = Query();
  // Key 5 exists: updated. Key 9 does not: added under its own key. Key 0
  // means none given: the new row keeps the key it drew.
  EXPECT_EQ(
      q->MergeFromList(Lines("5\t55\tB|9\t90\tx|0\t70\ty"), false, clsString("\n"), false, false, false), 5);
  EXPECT_EQ(Rows(), "1:10:a,5:55:B,6:60:c,9:90:x,8:70:y");
  // A key the merge itself added, or met twice, finds that one row again.
  EXPECT_EQ(q->MergeFromList(Lines("12\t1\tp|12\t2\tq|1\t3\tr|1\t4\ts"), false, clsString("\n"), false, false,
                             false),
            6);
  EXPECT_EQ(Rows(), "1:4:s,5:55:B,6:60:c,9:90:x,8:70:y,12:2:q");
}

TEST_F(TextIo, MergeWithHeaderMapsColumnsByName) {
  clsRowSet* q = Query();
  // Without the key column in the header every line is a new row.
  EXPECT_EQ(
      q->MergeFromList(Lines("\"Name\"\t\"Timer\"|p\t1|q\t2"), false, clsString("\n"), true, false, false),
      5);
  EXPECT_EQ(Rows(), "1:10:a,5:50:b,6:60:c,7:1:p,8:2:q");
  // With it, lines update by key whatever the column order.
  EXPECT_EQ(q->MergeFromList(Lines("\"Name\"\t\"idFrame\"|z\t6"), false, clsString("\n"), true, true, false),
            1);
  EXPECT_EQ(Rows(), "6:0:z");
}

TEST_F(TextIo, CrossTableMergeMakesOneRowPerCell) {
  Table("Cells", "idCell,Month,Item,Label,Amount", "LTLTL");
  archive.FindRowSet(clsString("Cells"))->SetAutoInc(0, 0);
  const int q = archive.SqlQuery(clsString("select * from Cells"), 0, clsString());
  EXPECT_EQ(archive.GetQuery(q)->MergeFromList(Lines("Month\tItem\tLabel\tAmount|Q\tJan\tFeb|7\t10\t20"),
                                               false, clsString("\n"), true, false, true),
            2);
  EXPECT_EQ(S(Column(q, 1)), "Jan,Feb");
  EXPECT_EQ(S(Column(q, 2)), "7,7");
  EXPECT_EQ(S(Column(q, 3)), "Q,Q");
  EXPECT_EQ(S(Column(q, 4)), "10,20");
}

TEST_F(TextIo, MalformedLineStopsTheMergeWithItsNumberAndChangesNothing) {
  clsRowSet* q = Query();
  struct Case {
    const char* lines;
    bool header;
    int line;
    const char* why;
  } cases[] = {
      {"5\t55\tB|x5\t1\tq", false, 2, "its key 'x5' is not a whole number"},
      {"5\t55\tB|9\t1\tq\textra", false, 2, "it holds more values than there are columns"},
      {"\"Timer\"|1|2\t3", true, 3, "it holds more values than there are columns"},
      {"\"idFrame\"\t\"Name\"|5.5\tq", true, 2, "its key '5.5' is not a whole number"},
      {"5\t55\tB|9\t1.5\tq", false, 2, "'1.5' is not a whole number for the field Timer"},
      {"\"Name\"\t\"Timer\"|q\t1|r\t\"2\"", true, 3, "'\"2\"' is not a whole number for the field Timer"},
  };
  for (const Case& c : cases) {
    int bad = -7;
    EXPECT_EQ(q->MergeFromList(Lines(c.lines), false, clsString("\n"), c.header, true, false, &bad), -1)
        << c.lines;
    EXPECT_EQ(bad, c.line) << c.lines;
    EXPECT_EQ(S(archive.GetLastFailure()),
              "MergeFromList: malformed line " + std::to_string(c.line) + ": " + c.why);
    EXPECT_EQ(Rows(), "1:10:a,5:50:b,6:60:c") << c.lines;
  }
  int bad = -7;
  EXPECT_EQ(q->MergeFromList(Lines("5\t55\t\"B\tb\""), false, clsString("\n"), false, false, false, &bad), 3);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Rows(), "1:10:a,5:55:B\tb,6:60:c");
}

TEST_F(TextIo, MergeFromTextFileReadsWhatExportWrote) {
  qarnbase::test::TempDir dir;
  const clsString path = dir.LibPath("frames.txt");
  ASSERT_EQ(frames->SaveToTxt(path, false, 0, clsString("\n"), false, clsCInts(), true), 1);
  clsRowSet* q = Query();
  EXPECT_EQ(q->MergeFromTxt(path, false, clsString("\n"), true, true, false), 3);
  EXPECT_EQ(Rows(), "1:10:a,5:50:b,6:60:c");
  // A file that cannot be read merges nothing, even where the merge would
  // clear the table first, and says why.
  const struct {
    const char* name;
    const char* why;
  } unread[] = {{"none.txt", "none.txt: No such file or directory"}, {"", "cannot read the file"}};
  for (const auto& [name, why] : unread) {
    SCOPED_TRACE(name);
    int bad = -7;
    EXPECT_EQ(
        q->MergeFromTxt(dir.LibPath(name), false, clsString("\n"), false, /*clearFirst=*/true, false, &bad),
        -1);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Rows(), "1:10:a,5:50:b,6:60:c");
    EXPECT_EQ(S(archive.GetLastFailure()).rfind("MergeFromTxt: cannot read the file ", 0), 0u)
        << S(archive.GetLastFailure());
    EXPECT_NE(S(archive.GetLastFailure()).find(why), std::string::npos) << S(archive.GetLastFailure());
  }
}

TEST_F(TextIo, FieldValuesOfTheCurrentRow) {
  Table("F", "Timer,Formula", "LT", {{"12", "1+2"}});
  clsRowSet* f = archive.FindRowSet(clsString("F"));
  clsStrings out;
  f->SetCurrentRow(-1);
  EXPECT_EQ(f->GetFieldValues(clsString("Timer"), out), 0);  // no current row
  f->SetCurrentRow(0);
  EXPECT_EQ(f->GetFieldValues(clsString("Timer,=Formula,dummyrowid"), out), 3);
  EXPECT_EQ(S(out.GetValue(clsString("Timer"))), "12");
  EXPECT_EQ(S(out.GetValue(clsString("Formula"))), "3");
  clsString id;
  id.SetInt(f->GetRowIdObj(0));
  EXPECT_EQ(S(out.GetValue(clsString("dummyrowid"))), S(id));

  clsCStrings all;
  f->GetAllFieldValues(all);
  EXPECT_EQ(S(all.GetText(clsString("|"))), "12|1+2");
}

TEST_F(TextIo, SetAllFieldValuesFillsTheAutoIncrementFromTheCounter) {
  frames->SetCurrentRow(0);
  frames->SetAllFieldValues(Lines("0|77|n"));
  EXPECT_EQ(Rows(), "6:77:n,5:50:b,6:60:c");
}

}  // namespace
