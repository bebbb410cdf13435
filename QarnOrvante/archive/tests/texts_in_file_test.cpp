// An archive loaded with its long texts left in the file
// (clsLoadArchive::LeaveTextsOver): the rows hold their small values, each
// long text is read back from the file when asked for, as the file held it
// at the load (a later block's text of a row replacing an earlier one's), a
// file changed since is damage, and such an archive writes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

constexpr int kKey = 77, kLonger = 100, kRows = 6;

std::string LongText(int n) { return std::string(1000 + n, static_cast<char>('a' + n)); }

// Rows n = 0..5 with a long text s and a short t, saved whole; then a block
// appended that gives row 0 another long text, row 1 a short one, and adds
// row 6 with a long text. The texts each row should read as.
struct Lesson {
  TempDir dir;
  clsString path = dir.LibPath("a.qrn");
  std::vector<std::string> s, t;

  Lesson() {
    for (int n = 0; n < kRows; ++n) {
      s.push_back(LongText(n));
      t.push_back("short " + std::to_string(n));
    }
    {
      clsArchivio made;
      EXPECT_TRUE(made.New(path, clsString(), kKey, /*backup=*/false));
      made.CreateTable(clsTableInfo(nullptr, "Frames", "n,s,t", "LTT", "n", "n", clsString(), 0, nullptr, 2));
      clsRowSet* f = made.FindRowSet("Frames");
      for (int n = 0; n < kRows; ++n) {
        const int r = f->NewDataRow();
        f->SetIntField(0, n, r);
        f->SetTextField(1, C(s[n]), r);
        f->SetTextField(2, C(t[n]), r);
      }
      EXPECT_TRUE(made.Save(false, false));
    }
    clsArchivio rec;
    clsArchivio::clsLoadArchive options;
    options.Key = kKey;
    EXPECT_EQ(1, rec.LoadArchive(path, &options));
    clsRowSet* f = rec.FindRowSet("Frames");
    // Only the rows changed go into the block.
    for (int r = 0; r < f->GetRowCount(); ++r)
      if (f->GetRow(r)) f->GetRow(r)->ClearModified();
    s[0] = LongText(20);
    s[1] = "now short";
    f->SetTextField(1, C(s[0]), 0);
    f->SetTextField(1, C(s[1]), 1);
    const int r = f->NewDataRow();
    f->SetIntField(0, kRows, r);
    s.push_back(LongText(kRows));
    t.push_back("short");
    f->SetTextField(1, C(s.back()), r);
    f->SetTextField(2, C(t.back()), r);
    EXPECT_TRUE(rec.AppendRowChanges("Frames"));
  }

  // The archive loaded with texts over kLonger left in the file, and its
  // query of the rows by n.
  int Load(clsArchivio& archive) const {
    clsArchivio::clsLoadArchive options;
    options.Key = kKey;
    options.LeaveTextsOver = kLonger;
    EXPECT_EQ(1, archive.LoadArchive(path, &options));
    EXPECT_FALSE(archive.IsCorrupted());
    EXPECT_TRUE(archive.TextsLeftInFile());
    return archive.SqlQuery("select * from Frames order by n", 0, clsString());
  }
};

std::string Read(clsArchivio& archive, int q, int row, const char* field) {
  clsString text;
  EXPECT_TRUE(archive.SqlReadTextFieldByNameRow(q, row, field, text)) << archive.TextInFileFailure();
  return S(text);
}

TEST(TextsInFile, TheRowsHoldTheirSmallValuesAndEachLongTextReadsBackAsTheFileHasIt) {
  Lesson lesson;
  clsArchivio archive;
  const int q = lesson.Load(archive);
  ASSERT_GE(q, 0);
  ASSERT_EQ(archive.SqlGetRowCount(q), kRows + 1);
  for (int row = 0; row <= kRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(archive.SqlGetIntFieldByNameRow(q, row, "n", -1), row);
    const bool longText = lesson.s[row].size() > kLonger;
    // A long text is held as nothing, and read from the file; a short one
    // (row 1's, shortened by the block) is the row's own.
    EXPECT_EQ(archive.SqlTextLeftInFile(q, row, "s"), longText);
    EXPECT_EQ(S(archive.SqlGetTextFieldByNameRow(q, row, "s", -1)), longText ? "" : lesson.s[row]);
    EXPECT_EQ(Read(archive, q, row, "s"), lesson.s[row]);
    EXPECT_FALSE(archive.SqlTextLeftInFile(q, row, "t"));
    EXPECT_EQ(Read(archive, q, row, "t"), lesson.t[row]);
  }
  EXPECT_GT(archive.TextsInFileBytes(), 0);
  clsString text;
  EXPECT_FALSE(archive.SqlReadTextFieldByNameRow(q, 0, "nothing", text));
  EXPECT_FALSE(archive.SqlReadTextFieldByNameRow(q, kRows + 1, "s", text));
}

TEST(TextsInFile, AnArchiveThatLeftItsTextsInTheFileWritesNoFile) {
  Lesson lesson;
  const std::string before = lesson.dir.Read("a.qrn");
  {
    clsArchivio archive;
    ASSERT_GE(lesson.Load(archive), 0);
    archive.SetModified();
    EXPECT_FALSE(archive.Save(false, false));
    EXPECT_FALSE(archive.SaveAs(lesson.dir.LibPath("b.qrn"), 1, kKey, false, false, false, clsString()));
    EXPECT_FALSE(archive.AppendRowChanges("Frames"));
    EXPECT_NE(S(archive.GetSaveFailure()).find(kTextsLeftInFile), std::string::npos)
        << S(archive.GetSaveFailure());
    EXPECT_EQ(lesson.dir.Read("a.qrn"), before);
    EXPECT_FALSE(std::filesystem::exists(lesson.dir.Path("b.qrn")));
  }
  // Loaded whole, the file saves as any archive's.
  clsArchivio::clsLoadArchive options;
  options.Key = kKey;
  clsArchivio whole;
  ASSERT_EQ(1, whole.LoadArchive(lesson.path, &options));
  EXPECT_FALSE(whole.TextsLeftInFile());
  whole.SetModified();
  EXPECT_TRUE(whole.Save(false, false)) << S(whole.GetSaveFailure());
}

TEST(TextsInFile, ATextReadFromAFileChangedSinceTheLoadIsDamageAndAFileRenamedOverItIsNotRead) {
  {
    // Other bytes renamed over the name: the texts still come from the file
    // loaded, which the archive keeps open.
    Lesson lesson;
    clsArchivio archive;
    const int q = lesson.Load(archive);
    ASSERT_GE(q, 0);
    lesson.dir.Write("other.qrn", std::string(lesson.dir.Read("a.qrn").size(), 'z'));
    std::filesystem::rename(lesson.dir.Path("other.qrn"), lesson.dir.Path("a.qrn"));
    for (int row = 0; row <= kRows; ++row) EXPECT_EQ(Read(archive, q, row, "s"), lesson.s[row]);
  }
  // The file loaded changed in place: every byte of it inverted. Each text
  // left in it is damaged; those the rows hold still read.
  Lesson lesson;
  clsArchivio archive;
  const int q = lesson.Load(archive);
  ASSERT_GE(q, 0);
  std::string bytes = lesson.dir.Read("a.qrn");
  for (char& c : bytes) c = static_cast<char>(~c);
  lesson.dir.Write("a.qrn", bytes);
  int damaged = 0;
  for (int row = 0; row <= kRows; ++row) {
    SCOPED_TRACE(row);
    clsString text("stale");
    const bool left = archive.SqlTextLeftInFile(q, row, "s");
    EXPECT_EQ(archive.SqlReadTextFieldByNameRow(q, row, "s", text), !left);
    if (!left) continue;
    ++damaged;
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_NE(archive.TextInFileFailure().find("changed"), std::string::npos) << archive.TextInFileFailure();
  }
  EXPECT_EQ(damaged, kRows);
}

// The rows of "Frames" taken as the load reads them (clsLoadArchive::
// TakeRow): the table keeps none of them, the taker sees each record once in
// file order (a row of the block, then the record of the change block that
// replaces it), the long texts read back by the row's id, and the archive,
// whose table is no longer whole, writes no file. Other tables keep theirs.
TEST(TextsInFile, RowsTakenAtTheLoadPassThroughItAndTheirTextsReadBackByTheirIds) {
  Lesson lesson;
  struct Taken {
    int id, n;
    std::string held;
    bool change;
  };
  std::vector<Taken> taken;
  int others = 0;
  clsArchivio archive;
  clsArchivio::clsLoadArchive options;
  options.Key = kKey;
  options.LeaveTextsOver = kLonger;
  options.TakeRow = [&](const clsRowSet& table, const clsRow& row, bool change) {
    if (table.GetName().Compare("Frames") != 0) {
      ++others;
      return false;
    }
    // The table's own rows are gone by the time the next one is read.
    EXPECT_LE(table.GetRowCount(), 1);
    taken.push_back({row.GetRowId(), row.AsInt(table.GetFieldIndex("n")),
                     S(row.AsString(table.GetFieldIndex("s"))), change});
    return true;
  };
  ASSERT_EQ(1, archive.LoadArchive(lesson.path, &options));
  EXPECT_FALSE(archive.IsCorrupted());
  EXPECT_EQ(archive.FindRowSet("Frames")->GetRowCount(), 0);
  EXPECT_GT(others, 0);
  // The table's rows, then the block's records: rows 0 and 1 again (with
  // their new texts) and row 6. Each later record of an id is that row.
  std::vector<int> last(kRows + 1, -1), first(kRows + 1, -1);
  for (size_t i = 0; i < taken.size(); ++i) {
    const size_t n = static_cast<size_t>(taken[i].n);
    ASSERT_LT(n, last.size());
    if (first[n] < 0) first[n] = static_cast<int>(i);
    EXPECT_EQ(taken[i].id, taken[static_cast<size_t>(first[n])].id);
    last[n] = static_cast<int>(i);
  }
  for (int n : {0, 1}) EXPECT_LT(first[static_cast<size_t>(n)], last[static_cast<size_t>(n)]);
  // The table's rows come first, the change block's records after.
  EXPECT_FALSE(taken[static_cast<size_t>(first[1])].change);
  EXPECT_TRUE(taken[static_cast<size_t>(last[1])].change);
  for (int n = 0; n <= kRows; ++n) {
    SCOPED_TRACE(n);
    const Taken& row = taken[static_cast<size_t>(last[static_cast<size_t>(n)])];
    const bool longText = lesson.s[n].size() > kLonger;
    EXPECT_EQ(archive.TextLeftInFile("Frames", row.id, "s"), longText);
    EXPECT_EQ(row.held, longText ? "" : lesson.s[n]);
    clsString text;
    EXPECT_EQ(archive.ReadTextLeftInFile("Frames", row.id, "s", text), longText);
    EXPECT_EQ(S(text), longText ? lesson.s[n] : "") << archive.TextInFileFailure();
  }
  // The text an earlier record of an id left is not that row's any more.
  clsString text;
  EXPECT_FALSE(archive.ReadTextLeftInFile("Frames", taken[static_cast<size_t>(first[1])].id, "s", text));
  EXPECT_FALSE(archive.TextLeftInFile("Frames", taken[0].id, "nothing"));
  EXPECT_FALSE(archive.TextLeftInFile("Nothing", taken[0].id, "s"));
  archive.SetModified();
  EXPECT_FALSE(archive.SaveAs(lesson.dir.LibPath("b.qrn"), 1, kKey, false, false, false, clsString()));
  EXPECT_NE(S(archive.GetSaveFailure()).find(kRowsTakenAtLoad), std::string::npos)
      << S(archive.GetSaveFailure());
  EXPECT_FALSE(std::filesystem::exists(lesson.dir.Path("b.qrn")));
}

}  // namespace
