// Merging a copy of an archive back into it.
#include <gtest/gtest.h>

#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/tests/temp_file.h"

namespace {

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;

// Every row of a table as its texts joined by ':' (a deleted row marked
// "-"), rows joined by ','.
std::string Rows(clsArchivio& archive, const char* table) {
  clsRowSet* rs = archive.FindRowSet(clsString(table));
  if (!rs) return "none";
  clsString out;
  for (int r = 0; r < rs->GetRowCount(); ++r) {
    if (r) out.Append(",");
    if (rs->GetDeleted(r)) out.Append("-");
    for (int c = 0; c < rs->GetColCount(); ++c) {
      if (c) out.Append(":");
      out.Append(rs->GetTextField(c, r));
    }
  }
  return S(out);
}

// An archive with Frames(idFrame, Timer) and Notes(Text), saved to
// "main.qrn", and a copy of it loaded from that file.
struct Merge : ::testing::Test, SqlFixture {
  Merge() {
    archive.SetLogFolder(clsString(dir.String().c_str()));
    frames = Table("Frames", "idFrame,Timer", "LL", {{"1", "10"}, {"2", "20"}, {"3", "30"}});
    Table("Notes", "Text", "T", {{"n"}});
    EXPECT_TRUE(archive.SaveAs(dir.LibPath("main.qrn"), 0, 0, false, false, false, clsString()));
    EXPECT_EQ(copy.LoadArchive(dir.LibPath("main.qrn"), nullptr), 1);
  }
  // Saves the copy as "copy.qrn" and returns that path.
  clsString SaveCopy(bool changesOnly = false) {
    EXPECT_TRUE(copy.SaveAs(dir.LibPath("copy.qrn"), 0, 0, false, false, changesOnly, clsString()));
    return dir.LibPath("copy.qrn");
  }
  clsRowSet* Copied(const char* name) { return copy.FindRowSet(clsString(name)); }

  qarnbase::test::TempDir dir;
  clsRowSet* frames = nullptr;
  clsArchivio copy;
};

TEST_F(Merge, ChangedAddedAndDeletedRowsAndTablesComeBack) {
  clsRowSet* f = Copied("Frames");
  f->SetTextField(1, clsString("21"), 1);
  f->SetTextField(1, clsString("40"), f->NewDataRow());
  f->DeleteRow(2);
  orvante::clsTableInfo info(/*owner=*/nullptr, "Extra", "a", "T");
  copy.CreateTable(info);
  const int row = Copied("Extra")->NewDataRow();
  Copied("Extra")->SetTextField(0, clsString("e"), row);
  copy.AddDeletedObject(static_cast<unsigned>(Copied("Notes")->GetTableId()));

  // Saved with its changes only, so that the deleted row travels as such.
  EXPECT_EQ(archive.MergeArchive(SaveCopy(true), clsString()), 1);
  EXPECT_EQ(Rows(archive, "Frames"), "1:10,2:21,-3:30,0:40");
  EXPECT_EQ(Rows(archive, "Extra"), "e");
  EXPECT_EQ(Rows(archive, "Notes"), "none");
  EXPECT_TRUE(archive.GetModified());

  // Again: the row appended the first time has another id here, so it is
  // appended once more; the others match.
  EXPECT_EQ(archive.MergeArchive(dir.LibPath("copy.qrn"), clsString()), 1);
  EXPECT_EQ(Rows(archive, "Frames"), "1:10,2:21,-3:30,0:40,0:40");
}

TEST_F(Merge, FilterLimitsTheTablesButDeletedTablesApplyAllTheSame) {
  Copied("Frames")->SetTextField(1, clsString("11"), 0);
  Copied("Notes")->SetTextField(0, clsString("changed"), 0);
  copy.AddDeletedObject(static_cast<unsigned>(Copied("Notes")->GetTableId()));
  EXPECT_EQ(archive.MergeArchive(SaveCopy(), clsString("Frames")), 1);
  EXPECT_EQ(Rows(archive, "Frames"), "1:11,2:20,3:30");
  EXPECT_EQ(Rows(archive, "Notes"), "none");
}

// A table deleted in the copy goes as RemoveTable takes it: into the trash
// under a new name, its id recorded so that it travels on; once in the
// trash, the next merge deletes it.
TEST_F(Merge, DeletedTablesGoToTheTrashWhenTheArchiveUsesIt) {
  const unsigned id = static_cast<unsigned>(archive.FindRowSet(clsString("Notes"))->GetTableId());
  copy.AddDeletedObject(id);
  archive.SetUseTrash(true);
  auto trashed = [&] {
    qarnbase::clsStrings names;
    archive.ListTables(names, 6, /*skipCorrupted=*/false, /*includeSubfolders=*/false);
    return S(names.Join(clsString(",")));
  };
  EXPECT_EQ(archive.MergeArchive(SaveCopy(), clsString("Frames")), 1);
  EXPECT_EQ(Rows(archive, "Notes"), "none");
  EXPECT_EQ(trashed().rfind("Notes_DELETED_", 0), 0u) << trashed();
  const auto& deleted = archive.GetDeletedObjects();
  ASSERT_EQ(deleted.Count(), 1);
  EXPECT_EQ(*const_cast<qarnbase::clsTArray<unsigned>&>(deleted).Get(0), id);
  EXPECT_EQ(archive.MergeArchive(dir.LibPath("copy.qrn"), clsString("Frames")), 1);
  EXPECT_EQ(trashed(), "");
}

TEST_F(Merge, FieldsAreMatchedByName) {
  // Here Frames gained a column before Timer; the copy's values must still
  // land in Timer.
  frames->GetTableInfo() = orvante::clsTableInfo(frames, "Frames", "idFrame,Label,Timer", "LTL");
  for (int r = 0; r < frames->GetRowCount(); ++r) {
    frames->GetRow(r)->GetRowData()->CreateFields(frames->GetTableInfo());
    frames->SetTextField(2, clsString("0"), r);
  }
  Copied("Frames")->SetTextField(1, clsString("99"), 0);
  EXPECT_EQ(archive.MergeArchive(SaveCopy(), clsString("Frames")), 1);
  EXPECT_EQ(Rows(archive, "Frames"), "1::99,2::20,3::30");
}

TEST_F(Merge, AnotherArchiveOrNoArchiveChangesNothing) {
  SqlFixture stranger;
  stranger.Table("Frames", "idFrame,Timer", "LL", {{"7", "70"}});
  ASSERT_TRUE(stranger.archive.SaveAs(dir.LibPath("other.qrn"), 0, 0, false, false, false, clsString()));
  ASSERT_NE(stranger.archive.GetArchiveId(), archive.GetArchiveId());
  EXPECT_EQ(archive.MergeArchive(dir.LibPath("other.qrn"), clsString()), 0);
  EXPECT_EQ(archive.MergeArchive(dir.LibPath("missing.qrn"), clsString()), 1);
  dir.Write("text.qrn", "not an archive");
  EXPECT_EQ(archive.MergeArchive(dir.LibPath("text.qrn"), clsString()), 1);
  EXPECT_EQ(Rows(archive, "Frames"), "1:10,2:20,3:30");
  EXPECT_EQ(Rows(archive, "Notes"), "n");
}

}  // namespace
