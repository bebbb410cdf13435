#include <gtest/gtest.h>

#include <cstdio>

#include "QarnBase/check.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/table_file.h"
#include "QarnOrvante/archive/tests/file_bytes.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tests/temp_file.h"

using namespace orvante;
using qarnbase::clsFile;
using qarnbase::clsString;

namespace {

struct Table {
  clsArchivio archive;
  clsRowSet set{&archive};
  TempFile file;
  Table(const char* fields, const char* types) {
    set.GetTableInfo() = clsTableInfo(&set, "T", fields, types);
  }
  Bytes Saved(int key = 0, bool structureOnly = false, bool modifiedOnly = false) {
    clsFile f;
    file.Open(f, "wb");
    EXPECT_EQ(1, set.SaveTable(f, key, structureOnly, modifiedOnly));
    f.Close();
    return file.Bytes();
  }
  // Reads the bytes into a fresh set of the same archive.
  int Load(const Bytes& bytes, clsRowSet& into, int version = 37, bool recover = false, int key = 0) {
    file.SetBytes(bytes);
    clsFile f;
    file.Open(f, "rb");
    return into.LoadTable(f, key, key < 0 ? -1 : 0, version, recover);
  }
  // The same through a reader of the caller's, which keeps what it saw.
  int Load(const Bytes& bytes, clsRowSet& into, clsFile& f, int version) {
    file.SetBytes(bytes);
    file.Open(f, "rb");
    return clsTableFileReader(f, 0, version).Load(into, /*recover=*/false);
  }
};

TEST(TableFile, EmptyTableBlockBytes) {
  Table t("a,b", "LT");
  const Bytes expected = {0x87, 0xAD, 0x8D, 0x92, 0x01, 0x02, 0x01, 'T',  0x02, 0x00, 0x03, 'a', ',',
                          'b',  0x02, 'L',  'T',  0x00, 0x50, 0x50, 0x80, 0xFC, 0xB7, 0xD6, 0x0B};
  EXPECT_EQ(expected, t.Saved());
}

TEST(TableFile, HandWrittenOneRowBlockReadsBack) {
  Table t("n,s", "LT");
  FileBytes row;
  row.Raw({0x54, 0x05, 0x07, 0, 0, 0, 0x02, 'a', 'b', 0xAA});
  const FileBytes block = TableBlock("Frames", "n,s", "LT", row, 1);
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, t.Load(block.b, read));
  EXPECT_EQ("Frames", S(read.GetName()));
  ASSERT_EQ(1, read.GetRowCount());
  EXPECT_EQ(5, read.GetRowIdObj(0));
  EXPECT_EQ(7, read.GetIntField(0, 0));
  EXPECT_EQ("ab", S(read.GetTextField(1, 0)));
  EXPECT_FALSE(read.GetRow(0)->IsModified());
  EXPECT_EQ(4, read.GetFolderId());
  EXPECT_FALSE(read.IsCorrupted());
  // Written again, the block is the same bytes.
  read.GetTableInfo().FolderId = 4;
  clsFile f;
  t.file.Open(f, "wb");
  ASSERT_EQ(1, read.SaveTable(f, 0, false, false));
  f.Close();
  EXPECT_EQ(block.b, t.file.Bytes());
}

TEST(TableFile, DescriptionRoundTripUnderAKey) {
  Table t("id,name,w", "LTF");
  clsTableInfo& info = t.set.GetTableInfo();
  info.OrderBy = "name";
  info.PrimaryKey = "id";
  info.Filter = "id>1";
  info.Filtered = 1;
  info.ExternalDB = "odbc1";
  info.FastGet = "fast";
  info.SetLinkFields("id=X.id:name");
  info.SetFormulas("w=id*2");
  info.FolderId = 3;
  info.DisplayWidths.Clear();
  for (int w : {900, 700, -1}) info.DisplayWidths.AddCopy(w);
  t.set.SetAutoInc(0, 2);
  for (int i = 0; i < 3; ++i) t.set.SetTextField(1, clsString("r"), t.set.NewDataRow());
  t.set.SetIntField(0, 9, 1);  // a value above the stored counter
  t.set.DeleteRow(2);
  const int key = -123456;
  const Bytes bytes = t.Saved(key);
  // Texts are scrambled: the name does not show in clear.
  EXPECT_EQ(std::string::npos, std::string(bytes.begin(), bytes.end()).find("name,"));
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, t.Load(bytes, read, 37, false, key));
  const clsTableInfo& r = read.GetTableInfo();
  EXPECT_EQ("id,name,w", S(read.GetFields()));
  EXPECT_EQ("name", S(r.OrderBy));
  EXPECT_EQ("id", S(r.PrimaryKey));
  EXPECT_EQ("id>1", S(r.Filter));
  EXPECT_EQ(1, r.Filtered);
  EXPECT_EQ("odbc1", S(r.ExternalDB));
  EXPECT_EQ("fast", S(r.FastGet));
  EXPECT_EQ("id=X.id:name", S(r.GetLinkFields()));
  EXPECT_EQ("w=id*2", S(r.GetFormulas()));
  EXPECT_EQ(3, r.FolderId);
  EXPECT_EQ("80,700,80", S(r.GetDisplayWidths()));
  EXPECT_EQ(0, r.AutoIncIndex);
  EXPECT_EQ(9, r.AutoIncValue);      // raised to the largest value read
  EXPECT_EQ(2, read.GetRowCount());  // the deleted row is not written
}

TEST(TableFile, ModifiedOnlyAndStructureOnly) {
  Table t("a", "T");
  for (int i = 0; i < 2; ++i) t.set.NewDataRow();
  for (int i = 0; i < 2; ++i) t.set.GetRow(i)->ClearModified();
  // Nothing modified: the skip code alone.
  EXPECT_EQ((Bytes{0xCB, 0xB4, 0xA1, 0xC3, 0x07}), t.Saved(0, false, true));
  // The only modified row is deleted: one deleted-row record.
  t.set.DeleteRow(1);
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, t.Load(t.Saved(0, false, true), read));
  ASSERT_EQ(1, read.GetRowCount());
  EXPECT_TRUE(read.GetDeleted(0));
  ASSERT_EQ(kTableStart, t.Load(t.Saved(0, true, false), read));
  EXPECT_EQ(0, read.GetRowCount());
  EXPECT_EQ("a", S(read.GetFields()));
}

TEST(TableFile, ReaderRulesForOlderFormatsAndDamage) {
  Table t("a", "T");
  clsRowSet read(&t.archive);
  // Format 15 stored dates as doubles, and the filter text always.
  FileBytes old;
  old.V(0x12435687).V(2).T("X").V(3).V(0).T("a,b,c").T("LDT").V(4).V(80).V(80).V(80).T("").V(0xBACDFE00u);
  ASSERT_EQ(kTableStart, t.Load(old.b, read, 15));
  EXPECT_EQ("LFT", S(read.GetFieldTypes()));
  // Two start codes in a row read as one.
  FileBytes twice;
  twice.V(0x12435687).Add(TableBlock("X", "a", "T"));
  EXPECT_EQ(kTableStart, t.Load(twice.b, read));
  // The skip and end codes come back as they are.
  EXPECT_EQ(kTableSkip, t.Load(FileBytes().V(0x78685A4B).V(1).b, read));
  EXPECT_EQ(kTablesEnd, t.Load(FileBytes().V(0x33774400).V(1).b, read));
  // Each refusal names its damage and where it was seen.
  struct Case {
    const char* what;
    FileBytes bytes;
    int version;
    const char* reason;
    long long offset;
  };
  const Case broken[] = {
      {"field count differs", TableBlock("X", "a,b,c,d", "LLL"), 37, "field count differs from the fields",
       18},
      {"bad type letter", TableBlock("X", "a", "X"), 37, "clsRowSet: bad field type!", 14},
      {"too old", TableBlock("X", "a", "T"), 6, "ARCHIVE TOO OLD!", 0},
      {"row count beyond the file", FileBytes().V(0x12435687).V(2).T("X").V(1).V(0x7FFFFFFF).T("a").T("T"),
       37, "count beyond the end of the file", 18},
      {"cut inside", FileBytes().V(0x12435687).V(2).T("X").V(1).V(0), 37, "bad text", 11},
      {"negative flags", FileBytes().V(0x12435687).V(0xFFFFFFFF).T("X"), 37, "bad flags", 10},
  };
  for (const Case& c : broken) {
    FileBytes bytes = c.bytes;
    bytes.V(1);  // something after, so the end of the file is not reached
    EXPECT_EQ(0, t.Load(bytes.b, read, c.version)) << c.what;
    EXPECT_TRUE(read.IsCorrupted()) << c.what;
    clsFile f;
    clsTableFileReader reader(f, 0, c.version);
    t.file.SetBytes(bytes.b);
    t.file.Open(f, "rb");
    EXPECT_EQ(0, reader.Load(read, /*recover=*/false)) << c.what;
    EXPECT_EQ(c.reason, S(reader.Damage().Reason())) << c.what;
    EXPECT_EQ(c.offset, reader.Damage().Offset()) << c.what;
  }
}

TEST(TableFile, RowCountIsCheckedAgainstTheFileBeforeAnyRow) {
  Table t("a", "T");
  clsRowSet read(&t.archive);
  // Three deleted-row records (two bytes each), then 9 bytes: 15 left for a
  // count of 8 rows, one byte short of the 16 they need at the least.
  FileBytes rows;
  for (unsigned id = 1; id <= 3; ++id) rows.Raw({0x45}).V(id);
  FileBytes bytes = TableBlock("X", "a", "T", rows, 8);
  bytes.V(1).V(1);
  EXPECT_EQ(0, t.Load(bytes.b, read));
  EXPECT_TRUE(read.IsCorrupted());
  EXPECT_EQ(0, read.GetRowCount());
}

TEST(TableFile, FolderZeroReadsAsTheFirstFolder) {
  Table t("a", "T");
  FileBytes block;
  block.V(0x12435687).V(2).T("X").V(1).V(0).T("a").T("T").V(0).V(80).V(0xBACDFE00u);
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, t.Load(block.b, read));
  EXPECT_EQ(1, read.GetFolderId());
}

TEST(TableFile, RecoverSkipsToTheEndOfABrokenBlock) {
  Table t("a", "T");
  FileBytes file;
  file.Add(TableBlock("X", "a", "X")).Add(TableBlock("Y", "a", "T"));
  clsRowSet read(&t.archive);
  t.file.SetBytes(file.b);
  clsFile f;
  t.file.Open(f, "rb");
  clsTableFileReader reader(f, 0, 37);
  EXPECT_EQ(kTableEnd, reader.Load(read, /*recover=*/true));
  // The scan opened the file again, which forgets the damage; the reader
  // still knows it.
  EXPECT_FALSE(f.HasFormatError());
  EXPECT_EQ("clsRowSet: bad field type!", S(reader.Damage().Reason()));
  EXPECT_EQ(kTableStart, read.LoadTable(f, 0, 0, 37, false));
  EXPECT_EQ("Y", S(read.GetName()));
  // Without a table end ahead the scan meets the end of the file: 0.
  EXPECT_EQ(0, t.Load(FileBytes().V(0x12435687).V(2).T("X").V(1).V(0).V(5).b, read, 37, true));
}

// Breaks what the last block read recorded, as a faulty reader would.
struct BrokenReader : clsTableFileReader {
  using clsTableFileReader::clsTableFileReader;
  Block& Last() { return last_; }
};

TEST(TableFileDeathTest, ReaderChecksWhatItRead) {
  if (!qarnbase::kChecksOn) GTEST_SKIP() << "checks are compiled away";
  Table t("a", "T");
  FileBytes rows;
  for (unsigned id = 1; id <= 3; ++id) rows.Raw({0x45}).V(id);
  t.file.SetBytes(TableBlock("X", "a", "T", rows, 3).b);
  clsFile f;
  t.file.Open(f, "rb");
  BrokenReader reader(f, 0, 37);
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, reader.Load(read, /*recover=*/false));
  reader.CheckInvariants();
  EXPECT_EQ(3, reader.LastBlock().rowsMade);
  const struct {
    const char* what;
    void (*breakIt)(clsTableFileReader::Block&);
  } cases[] = {
      {"a row more than declared", [](clsTableFileReader::Block& b) { ++b.rowsMade; }},
      {"ends past the file", [](clsTableFileReader::Block& b) { b.end = b.fileSize + 1; }},
      {"ends where it began", [](clsTableFileReader::Block& b) { b.end = b.start; }},
      {"rows of less than two bytes",
       [](clsTableFileReader::Block& b) { b.rowsDeclared = b.rowsMade = 100; }},
  };
  for (const auto& c : cases) {
    BrokenReader broken(f, 0, 37);
    broken.Last() = reader.LastBlock();
    c.breakIt(broken.Last());
    EXPECT_DEATH(broken.CheckInvariants(), "check failed") << c.what;
  }
}

// A table of many rows: its rows land in chunks made ahead on other threads
// while they are read, and read back whole; cut short, the file fails and
// the chunks made for the rows that never came go back.
TEST(TableFile, ManyRowsReadBackAcrossChunksMadeAhead) {
  constexpr int kRows = 100000;  // some 11 MB of rows and texts: three grown chunks
  Table t("n,s,x", "LTF");
  char text[24];
  for (int i = 0; i < kRows; ++i) {
    clsRowData* row = t.set.NewRow();
    std::snprintf(text, sizeof text, "row text %011d", i);
    row->SetField(0, i, 0);
    row->SetField(1, clsString(text), 0);
    row->SetField(2, i * 0.5, 0);
  }
  const Bytes bytes = t.Saved();
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, t.Load(bytes, read));
  ASSERT_EQ(kRows, read.GetRowCount());
  int wrong = 0;
  for (int i = 0; i < kRows; ++i) {
    std::snprintf(text, sizeof text, "row text %011d", i);
    wrong += read.GetIntField(0, i) != i || S(read.GetTextField(1, i)) != text ||
             read.GetDoubleField(2, i) != i * 0.5;
  }
  EXPECT_EQ(0, wrong);

  clsRowSet cut(&t.archive);
  EXPECT_EQ(0, t.Load(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)), cut));
  EXPECT_TRUE(cut.IsCorrupted());
}

TEST(TableFile, RowChangesReadInPlaceOrAppend) {
  Table t("n,s", "LT");
  FileBytes rows;
  rows.Raw({0x54, 0x05, 0x07, 0, 0, 0, 0x01, 'a', 0xAA});
  clsRowSet read(&t.archive);
  ASSERT_EQ(kTableStart, t.Load(TableBlock("X", "n,s", "LT", rows, 1).b, read));
  FileBytes changes;
  changes.V(6).V(5).Raw({0x54, 0x05, 0x08, 0, 0, 0, 0x01, 'b', 0xAA});
  changes.V(6).V(9).Raw({0x54, 0x09, 0x01, 0, 0, 0, 0x01, 'c', 0xAA}).V(7);
  t.file.SetBytes(changes.b);
  clsFile f;
  t.file.Open(f, "rb");
  ASSERT_TRUE(read.LoadRowChanges(f, 0, 0));
  ASSERT_EQ(2, read.GetRowCount());
  EXPECT_EQ(8, read.GetIntField(0, 0));
  EXPECT_EQ("c", S(read.GetTextField(1, 1)));
  EXPECT_EQ(9, read.GetRowIdObj(1));
  t.file.SetBytes(FileBytes().V(8).b);
  t.file.Open(f, "rb");
  EXPECT_FALSE(read.LoadRowChanges(f, 0, 0));
}

}  // namespace
