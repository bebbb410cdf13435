#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/tests/file_bytes.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"
#include "platform/text/tests/fixture.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

// A user table "Frames" (n, s) with three rows in the base session.
clsRowSet* AddFrames(clsArchivio& archive, int rows = 3) {
  archive.CreateTable(clsTableInfo(/*owner=*/nullptr, "Frames", "n,s", "LT", "n", "n", clsString(), 0,
                                   /*widths=*/nullptr, 2));
  clsRowSet* t = archive.FindRowSet("Frames");
  for (int i = 0; i < rows; ++i) {
    const int r = t->NewDataRow();
    t->SetIntField(0, i * 10, r);
    t->SetTextField(1, clsString("frame"), r);
  }
  return t;
}

// A new archive file at path, of key, holding the table "Frames" without
// rows: what rows are appended to.
bool NewFramesFile(const clsString& path, int key = 0) {
  clsArchivio made;
  if (!made.New(path, clsString(), key, /*backup=*/false)) return false;
  AddFrames(made, 0);
  return made.Save(false, false);
}

int Load(clsArchivio& archive, const clsString& path, bool recover = false, bool systemTables = true) {
  clsArchivio::clsLoadArchive options;
  options.Recover = recover;
  options.CreateSystemTables = systemTables;
  return archive.LoadArchive(path, &options);
}

// The chunks of memory the row arenas may still have, counted as they are
// asked for (the gate of clsRowArena::SetChunkGate).
int chunksAsked = 0;
int chunksAllowed = 0;
bool CountedChunk(size_t) { return ++chunksAsked <= chunksAllowed; }

// The file of a saved archive with its format version byte replaced (the
// version is the sixth byte while below 128).
void PatchVersion(const std::string& osPath, unsigned char version) {
  Bytes b = ReadBytes(osPath);
  ASSERT_GT(0x80, b[5]);
  b[5] = version;
  FileBytes f;
  f.b = b;
  f.Save(osPath);
}

TEST(ArchiveFile, NewArchiveHeaderBytes) {
  TempDir dir;
  clsArchivio archive;
  ASSERT_TRUE(archive.New(dir.LibPath("a.qrn"), clsString(), 0, false));
  const Bytes b = ReadBytes(dir.Path("a.qrn"));
  FileBytes expected;
  expected.Raw({0xBB, 0xC5, 0xA8, 0x8D, 0x01, 0x25, 0x25, 0x01})
      .V(archive.GetArchiveId())
      .Raw({0x00, 0x13, 0x00});
  ASSERT_GT(b.size(), expected.b.size());
  EXPECT_EQ(expected.b, Bytes(b.begin(), b.begin() + static_cast<long>(expected.b.size())));
  // The end code, then the tables' checksum: a change block of one checksum
  // section (byte 5, the CRC-32 of every byte before it with the top bit
  // set, as a varint of five bytes), closed.
  ASSERT_GT(b.size(), 13u);
  EXPECT_EQ((Bytes{0x80, 0x88, 0xDD, 0x9B, 0x03, kChangeBlockOpen, kChangeTable}),
            Bytes(b.end() - 13, b.end() - 6));
  const uLong crc = crc32(0L, b.data(), static_cast<uInt>(b.size() - 7));
  FileBytes checksum;
  checksum.V(static_cast<unsigned>(kChangeChecksumBit | (crc & ~kChangeChecksumBit)));
  checksum.Raw({kChangeBlockClose});
  EXPECT_EQ(checksum.b, Bytes(b.end() - 6, b.end()));
  EXPECT_EQ(S(dir.LibPath("a.qrn")), S(archive.GetFilePath()));
}

TEST(SystemTables, NewArchiveHasTheNineteenTablesAndTheirSeeds) {
  clsArchivio archive;
  EXPECT_EQ(19, archive.GetStatistic(0));
  clsRowSet* options = archive.FindRowSet("ZSYSOPTIONS");
  ASSERT_TRUE(options);
  ASSERT_EQ(1, options->GetRowCount());
  EXPECT_EQ("BACKUP_ON_SAVING", S(options->GetTextField("Name", 0)));
  EXPECT_EQ("true", S(options->GetTextField("Value", 0)));
  clsRowSet* folders = archive.FindRowSet("ZSYSFOLDERS");
  ASSERT_EQ(6, folders->GetRowCount());
  EXPECT_EQ("ZSYSTRASH", S(folders->GetTextField("Name", 5)));
  EXPECT_EQ(6, folders->GetIntField("Code", 5));
  EXPECT_EQ(4, folders->GetIntField("Parent", 5));
  const clsRowSet* cells = archive.FindRowSet("ZSYST_CELLS");
  EXPECT_EQ("LLLLLLLTTTTTTLL", S(cells->GetFieldTypes()));
  EXPECT_EQ(0, cells->GetTableInfo().AutoIncIndex);
  EXPECT_EQ(-1, options->GetTableInfo().AutoIncIndex);
  EXPECT_EQ(3, archive.FindRowSet("ZSYSMODULI")->GetFolderId());
  archive.CreateSystemTables();
  EXPECT_EQ(19, archive.GetStatistic(0));
  EXPECT_EQ(1, options->GetRowCount());
  EXPECT_EQ(6, folders->GetRowCount());
}

TEST(ArchiveFile, SaveAndLoadRoundTrip) {
  TempDir dir;
  const clsString path = dir.LibPath("lesson.qrn");
  clsArchivio archive;
  AddFrames(archive);
  ASSERT_TRUE(archive.SaveAs(path, 5, 77, false, false, false, clsString()));
  clsArchivio read;
  clsArchivio::clsLoadArchive options;
  options.Key = 77;
  options.CreateSystemTables = true;
  ASSERT_EQ(1, read.LoadArchive(path, &options));
  EXPECT_FALSE(read.IsCorrupted());
  EXPECT_EQ(20, read.GetStatistic(0));
  EXPECT_EQ(archive.GetArchiveId(), read.GetArchiveId());
  EXPECT_EQ(1, read.GetIncrementalRelease());
  EXPECT_EQ(1, read.GetKeyFlag());
  clsString ignored;
  EXPECT_EQ(5, read.GetUserRelease(ignored));
  const clsRowSet* frames = read.FindRowSet("Frames");
  ASSERT_TRUE(frames);
  EXPECT_EQ(20, frames->GetIntField(0, 2));
  EXPECT_EQ("frame", S(frames->GetTextField(1, 2)));
  // Ids read from the file are never handed out again.
  EXPECT_LT(static_cast<unsigned>(frames->GetRowIdObj(2)), static_cast<unsigned>(read.GetNextIdCounter()));
  EXPECT_EQ(0, archive.VerifySave(path, 77));
  archive.FindRowSet("Frames")->SetTextField(1, clsString("changed"), 1);
  EXPECT_EQ(2, archive.VerifySave(path, 77));
}

TEST(ArchiveFile, ATextTheReaderWouldRefuseIsNotSaved) {
  // A cell of the longest text the loader takes saves and loads; one byte
  // more fails the save, and the file saved before stays as it was.
  TempDir dir;
  const clsString path = dir.LibPath("long.qrn");
  clsArchivio archive;
  clsRowSet* frames = AddFrames(archive);
  ASSERT_TRUE(archive.SaveAs(path, 5, 77, false, false, false, clsString()));
  const Bytes before = ReadBytes(dir.Path("long.qrn"));
  for (int n : {qarnbase::clsFile::kMaxStringLength + 1, qarnbase::clsFile::kMaxStringLength}) {
    SCOPED_TRACE(n);
    clsString text;
    text.Assign(n, std::string(static_cast<size_t>(n), 'x').data(), 0);
    frames->SetTextField(1, text, 1);
    const bool saved = archive.Save(false, false);
    EXPECT_EQ(saved, n <= qarnbase::clsFile::kMaxStringLength);
    clsArchivio read;
    clsArchivio::clsLoadArchive options;
    options.Key = 77;
    ASSERT_EQ(1, read.LoadArchive(path, &options));
    EXPECT_FALSE(read.IsCorrupted());
    EXPECT_EQ(read.FindRowSet("Frames")->GetTextField(1, 1).Length(), saved ? n : 5);
    if (!saved) EXPECT_TRUE(ReadBytes(dir.Path("long.qrn")) == before);
  }
}

TEST(ArchiveFile, VerifySaveComparesEveryElementOfAnArray) {
  TempDir dir;
  // An archive whose one row holds the list 1..n.
  auto withList = [](clsArchivio& archive, int n) {
    archive.CreateTable(clsTableInfo(/*owner=*/nullptr, "Lists", "n,v", "Ll", "n", "n", clsString(), 0,
                                     /*widths=*/nullptr, 2));
    clsRowSet* t = archive.FindRowSet("Lists");
    const int r = t->NewDataRow();
    for (int e = 0; e < n; ++e) t->SetIntField(1, e + 1, r, e);
  };
  clsArchivio three, four;
  withList(three, 3);
  withList(four, 4);
  const clsString threePath = dir.LibPath("three.qrn"), fourPath = dir.LibPath("four.qrn");
  ASSERT_TRUE(three.SaveAs(threePath, 5, 77, false, false, false, clsString()));
  ASSERT_TRUE(four.SaveAs(fourPath, 5, 77, false, false, false, clsString()));
  EXPECT_EQ(0, three.VerifySave(threePath, 77));
  // A file with an element less, or one more, is not the table.
  EXPECT_EQ(2, four.VerifySave(threePath, 77));
  EXPECT_EQ(2, three.VerifySave(fourPath, 77));
}

TEST(ArchiveFile, TablesListStructureModeAndChangesOnly) {
  TempDir dir;
  const clsString path = dir.LibPath("a.qrn");
  clsArchivio archive;
  AddFrames(archive);
  archive.CreateTable(
      clsTableInfo(/*owner=*/nullptr, "App", "x", "T", "", "", clsString(), 0, /*widths=*/nullptr, 3));
  archive.FindRowSet("App")->NewDataRow();
  ASSERT_TRUE(archive.SaveAs(path, 1, 0, false, false, false, clsString("Frames")));
  clsArchivio read;
  ASSERT_EQ(1, Load(read, path, false, false));
  EXPECT_EQ(1, read.GetStatistic(0));
  EXPECT_TRUE(read.FindRowSet("Frames"));
  // Structure mode: the User folder is skipped, Application without rows.
  ASSERT_TRUE(archive.SaveAs(path, 1, 0, false, true, false, clsString()));
  ASSERT_EQ(1, Load(read, path, false, false));
  EXPECT_FALSE(read.FindRowSet("Frames"));
  ASSERT_TRUE(read.FindRowSet("App"));
  EXPECT_EQ(0, read.FindRowSet("App")->GetRowCount());
  EXPECT_EQ(6, read.FindRowSet("ZSYSFOLDERS")->GetRowCount());
  // A full save leaves the modified flag; a changes-only save clears it,
  // but only when it succeeded.
  archive.SetModified();
  ASSERT_TRUE(archive.SaveAs(path, 1, 0, false, false, false, clsString()));
  EXPECT_TRUE(archive.GetModified());
  EXPECT_FALSE(archive.SaveAs(dir.LibPath("missing\\a.qrn"), 1, 0, false, false, true, clsString()));
  EXPECT_TRUE(archive.GetModified());
  // It goes to a file of its own: over the archive's file it would leave
  // only the changed rows.
  EXPECT_FALSE(archive.SaveAs(path, 1, 0, false, false, true, clsString()));
  EXPECT_TRUE(archive.GetModified());
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("changes.qrn"), 1, 0, false, false, true, clsString()));
  EXPECT_FALSE(archive.GetModified());
  ASSERT_EQ(1, Load(read, dir.LibPath("changes.qrn"), false, false));
  EXPECT_EQ(0, read.GetIncrementalRelease());  // unchanged by a changes-only save
}

// Every table with its rows: ids and every field's text, in the order the
// archive lists them.
std::string RowsOf(clsArchivio& archive) {
  qarnbase::clsStrings names;
  archive.ListTables(names, -1, /*skipCorrupted=*/false, /*includeSubfolders=*/true);
  std::string out;
  for (int t = 0; t < names.Count(); ++t) {
    const clsRowSet* table = archive.FindRowSet(names.GetString(t));
    if (!table) continue;
    const std::string fields = S(table->GetFields());
    const int columns = static_cast<int>(std::count(fields.begin(), fields.end(), ',')) + 1;
    out += S(names.GetString(t)) + " " + fields + "\n";
    for (int r = 0; r < table->GetRowCount(); ++r) {
      out += std::to_string(table->GetRowIdObj(r));
      for (int c = 0; c < columns; ++c) out += "|" + S(table->GetTextField(c, r));
      out += "\n";
    }
  }
  return out;
}

// A full save and a changes-only copy carry the tables' checksum: every bit
// flipped anywhere in the file is reported as damage or loads the very same
// rows (before, about half the flips among the tables loaded as whole, and
// changes-only copies merged other rows without a word).
TEST(ArchiveFile, EveryFlipOfASavedFileIsDamageOrLoadsTheSameRows) {
  TempDir dir;
  clsArchivio archive;
  AddFrames(archive);
  // The user's table only (the others are written as skipped): every byte
  // of a small file is flipped in turn.
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("whole.qrn"), 1, 77, false, false, false, clsString("Frames")));
  archive.FindRowSet("Frames")->SetTextField(1, clsString("changed"), 1);
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("changes.qrn"), 1, 77, false, false, /*changesOnly=*/true,
                             clsString("Frames")));
  const auto load = [](clsArchivio& read, const clsString& path) {
    clsArchivio::clsLoadArchive options;
    options.Key = 77;
    options.ReadOnly = true;
    return read.LoadArchive(path, &options) == 1 && !read.IsCorrupted();
  };
  for (const char* name : {"whole.qrn", "changes.qrn"}) {
    SCOPED_TRACE(name);
    const Bytes saved = ReadBytes(dir.Path(name));
    clsArchivio clean;
    ASSERT_TRUE(load(clean, dir.LibPath(name)));
    const std::string rows = RowsOf(clean);
    int damaged = 0, same = 0;
    for (size_t at = 0; at < saved.size(); ++at) {
      for (const unsigned char flip : {0x01, 0x80}) {
        FileBytes f;
        f.b = saved;
        f.b[at] ^= flip;
        f.Save(dir.Path("flipped.qrn"));
        clsArchivio read;
        if (!load(read, dir.LibPath("flipped.qrn"))) {
          ++damaged;
          continue;
        }
        ++same;
        ASSERT_EQ(RowsOf(read), rows) << "byte " << at << " of " << saved.size() << " ^ " << int(flip)
                                      << " loaded as whole with other rows";
      }
    }
    EXPECT_GT(damaged, 0);
    RecordProperty(std::string(name) + " flips",
                   std::to_string(damaged) + " damaged, " + std::to_string(same) + " same");
  }
}

TEST(ArchiveFile, LoadResults) {
  TempDir dir;
  clsArchivio archive;
  // A missing file: an empty archive bound to the path; Save creates it.
  EXPECT_EQ(1, Load(archive, dir.LibPath("new.qrn"), false, false));
  EXPECT_EQ(0, archive.GetStatistic(0));
  EXPECT_EQ(S(dir.LibPath("new.qrn")), S(archive.GetFilePath()));
  EXPECT_TRUE(archive.Save(false, false));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("new.qrn")));
  // Not an archive: 7, no tables, no path.
  dir.Write("text.qrn", "hello, world");
  EXPECT_EQ(7, Load(archive, dir.LibPath("text.qrn")));
  EXPECT_EQ(0, archive.GetStatistic(0));
  EXPECT_TRUE(archive.GetFilePath().IsEmpty());
  // A newer format, or a version no engine writes (-1): 0, corrupted,
  // nothing kept, and nothing to save to.
  for (const unsigned version : {38u, 0xFFFFFFFFu}) {
    ArchiveHeader(version, 1).Add(TableBlock("X", "a", "T")).V(0x33774400).Save(dir.Path("new38.qrn"));
    EXPECT_EQ(0, Load(archive, dir.LibPath("new38.qrn"))) << version;
    EXPECT_TRUE(archive.IsCorrupted()) << version;
    EXPECT_EQ("Needs new Orvante engine!", S(archive.GetLoadDamage().Reason())) << version;
    EXPECT_EQ(0, archive.GetStatistic(0)) << version;
    EXPECT_FALSE(archive.Save(false, false)) << version;
  }
  // Cut inside its 13-byte header, past the magic: 0 and corrupted, as for
  // any damage the load cannot read past, never an empty archive that loaded.
  FileBytes whole = ArchiveHeader(37, 1).Add(TableBlock("A", "a", "T")).V(0x33774400);
  for (size_t keep = 5; keep < 13; ++keep) {
    FileBytes cut;
    cut.b.assign(whole.b.begin(), whole.b.begin() + keep);
    cut.Save(dir.Path("cut.qrn"));
    EXPECT_EQ(0, Load(archive, dir.LibPath("cut.qrn"), false, false)) << keep;
    EXPECT_TRUE(archive.IsCorrupted()) << keep;
    EXPECT_EQ("the file ends inside its header", S(archive.GetLoadDamage().Reason())) << keep;
    EXPECT_EQ(0, archive.GetStatistic(0)) << keep;
    EXPECT_TRUE(archive.GetFilePath().IsEmpty()) << keep;
  }
  whole.Save(dir.Path("whole.qrn"));
  EXPECT_EQ(1, Load(archive, dir.LibPath("whole.qrn"), false, false));
  EXPECT_FALSE(archive.IsCorrupted());
  // There but unreadable (a folder of that name): 0, not an empty archive
  // that the next save would write over it.
  std::filesystem::create_directory(dir.Path("folder.qrn"));
  EXPECT_EQ(0, Load(archive, dir.LibPath("folder.qrn")));
  EXPECT_TRUE(archive.GetFilePath().IsEmpty());
}

TEST(ArchiveFile, TableCountsEndCodesAndDamage) {
  TempDir dir;
  FileBytes three = ArchiveHeader(37, 5);
  for (const char* name : {"A", "B", "C"}) three.Add(TableBlock(name, "a", "T"));
  three.V(0x33774400).Save(dir.Path("three.qrn"));
  clsArchivio archive;
  // Fewer tables than the header counts end at the tables-end code, which
  // is no damage: with recovery the file loads just the same.
  for (const bool recover : {false, true}) {
    EXPECT_EQ(1, Load(archive, dir.LibPath("three.qrn"), recover, false)) << recover;
    EXPECT_EQ(3, archive.GetStatistic(0));
    EXPECT_FALSE(archive.IsCorrupted());
    EXPECT_FALSE(archive.GetLoadDamage().Found());
  }

  // A broken middle block: without recover the load fails; with it the
  // block is skipped, the rest read, and the archive is flagged corrupted so
  // that it cannot pass for whole.
  FileBytes broken = ArchiveHeader(37, 3);
  broken.Add(TableBlock("A", "a", "T")).Add(TableBlock("B", "a,b", "TX")).Add(TableBlock("C", "a", "T"));
  broken.V(0x33774400).Save(dir.Path("broken.qrn"));
  // Either way the load names the damage and where the reader met it.
  EXPECT_EQ(0, Load(archive, dir.LibPath("broken.qrn"), false, false));
  EXPECT_TRUE(archive.IsCorrupted());
  const long long typesEnd = 13 + 21 + 17;  // header, block A, block B up to its types
  EXPECT_EQ("clsRowSet: bad field type!", S(archive.GetLoadDamage().Reason()));
  EXPECT_EQ(typesEnd, archive.GetLoadDamage().Offset());
  EXPECT_EQ(1, Load(archive, dir.LibPath("broken.qrn"), true, false));
  EXPECT_TRUE(archive.IsCorrupted());
  EXPECT_EQ("clsRowSet: bad field type!", S(archive.GetLoadDamage().Reason()));
  EXPECT_EQ(typesEnd, archive.GetLoadDamage().Offset());
  EXPECT_TRUE(archive.FindRowSet("A") && archive.FindRowSet("C"));
  EXPECT_FALSE(archive.FindRowSet("B"));
  // A missing end code marks the archive corrupted.
  ArchiveHeader(37, 1).Add(TableBlock("A", "a", "T")).Save(dir.Path("noend.qrn"));
  EXPECT_EQ(1, Load(archive, dir.LibPath("noend.qrn"), false, false));
  EXPECT_TRUE(archive.IsCorrupted());
  EXPECT_EQ("tables end missing", S(archive.GetLoadDamage().Reason()));
}

TEST(ArchiveFile, CallbackSkipsAndChangeBlocks) {
  TempDir dir;
  FileBytes rows;
  rows.Raw({0x54, 0x05, 0x07, 0, 0, 0, 0x01, 'a', 0xAA});
  FileBytes file = ArchiveHeader(37, 2);
  file.Add(TableBlock("Frames", "n,s", "LT", rows, 1)).Add(TableBlock("Keep", "n,s", "LT", rows, 1));
  file.V(0x33774400).Save(dir.Path("a.qrn"));
  clsArchivio archive;
  clsArchivio::clsLoadArchive options;
  options.OnTable = [](clsRowSet* table, bool* skip, void*) {
    *skip = table->GetName().Compare("frames") == 0;
  };
  ASSERT_EQ(1, archive.LoadArchive(dir.LibPath("a.qrn"), &options));
  EXPECT_FALSE(archive.FindRowSet("Frames"));
  clsRowSet* keep = archive.FindRowSet("Keep");
  ASSERT_TRUE(keep);
  // A change block for Keep, then one naming an id no table has, which ends
  // the reading as damage: the rows before it stay. A fresh archive draws
  // the same ids on the same load, so a second one gives Keep the id found
  // here. Blocks without a checksum (none of this engine's) are taken as
  // they are.
  const unsigned id = static_cast<unsigned>(keep->GetTableId());
  FileBytes changes;
  changes.Raw({3, 5}).V(id).Raw({6, 5, 0x54, 0x05, 0x09, 0, 0, 0, 0x01, 'b', 0xAA, 7, 4});
  changes.Raw({3, 5}).V(0x7FFFFFF0).Raw({6, 5, 0x54, 0x05, 0x0A, 0, 0, 0, 0x01, 'c', 0xAA, 7, 4});
  changes.Raw({3, 5}).V(id).Raw({6, 5, 0x54, 0x05, 0x0B, 0, 0, 0, 0x01, 'd', 0xAA, 7, 4});
  file.Add(changes).Save(dir.Path("b.qrn"));
  clsArchivio second;
  ASSERT_EQ(1, second.LoadArchive(dir.LibPath("b.qrn"), &options));
  keep = second.FindRowSet("Keep");
  ASSERT_TRUE(keep);
  ASSERT_EQ(id, static_cast<unsigned>(keep->GetTableId()));
  ASSERT_EQ(1, keep->GetRowCount());
  EXPECT_EQ(9, keep->GetIntField(0, 0));
  EXPECT_EQ("b", S(keep->GetTextField(1, 0)));
  EXPECT_TRUE(second.IsCorrupted());
  EXPECT_EQ(S(second.GetLoadDamage().Reason()), "a change block names a table the file does not have");
}

// A new file at path saved with two rows of "Frames" by made, which then
// appends a third (7) as a change block; frames is the table in made.
void SavedAndAppended(clsArchivio& made, const clsString& path, clsRowSet*& frames) {
  ASSERT_TRUE(made.New(path, clsString(), 0, /*backup=*/false));
  frames = AddFrames(made, 2);
  ASSERT_TRUE(made.Save(false, false));
  frames->SetIntField(0, 7, frames->NewDataRow());
  ASSERT_TRUE(made.AppendRowChanges("Frames")) << S(made.GetSaveFailure());
}

// The archive that made and saved the file appends to it at once: each
// block names its table as a load of the file numbers it, not as the
// maker did, so the rows read back; a table the file does not hold yet is
// refused with the reason and the file stays as it was.
TEST(ArchiveFile, AnArchiveMadeAndAppendedInOneObjectReadsBack) {
  TempDir dir;
  const clsString path = dir.LibPath("one.qrn");
  clsArchivio made;
  clsRowSet* frames = nullptr;
  ASSERT_NO_FATAL_FAILURE(SavedAndAppended(made, path, frames));
  auto values = [&] {
    clsArchivio read;
    EXPECT_EQ(1, Load(read, path));
    EXPECT_FALSE(read.IsCorrupted()) << S(read.GetLoadDamage().Reason());
    std::vector<int> got;
    if (clsRowSet* t = read.FindRowSet("Frames"))
      for (int i = 0; i < t->GetRowCount(); ++i) got.push_back(t->GetIntField(0, i));
    return got;
  };
  EXPECT_EQ(values(), (std::vector<int>{0, 10, 7}));
  made.CreateTable(clsTableInfo(nullptr, "Later", "n", "L"));
  clsRowSet* later = made.FindRowSet("Later");
  later->SetIntField(0, 1, later->NewDataRow());
  const std::string before = dir.Read("one.qrn");
  EXPECT_FALSE(made.AppendRowChanges("Later"));
  EXPECT_NE(S(made.GetSaveFailure()).find("the file does not hold the table yet: save the archive first"),
            std::string::npos);
  EXPECT_EQ(dir.Read("one.qrn"), before);
  // Saved again, the tables are numbered anew in the file.
  ASSERT_TRUE(made.Save(false, false));
  frames->SetIntField(0, 8, frames->NewDataRow());
  ASSERT_TRUE(made.AppendRowChanges("Frames")) << S(made.GetSaveFailure());
  EXPECT_EQ(values(), (std::vector<int>{0, 10, 7, 8}));
}

// One archive object may load a file, and then load it (or another) again:
// the change blocks name their tables as a fresh load numbers them, so the
// second load must number them the same, not after the first load's ids.
TEST(ArchiveFile, AFileLoadedAgainIntoTheSameArchiveReadsItsChangeBlocks) {
  TempDir dir;
  const clsString path = dir.LibPath("again.qrn");
  clsArchivio made;
  clsRowSet* frames = nullptr;
  ASSERT_NO_FATAL_FAILURE(SavedAndAppended(made, path, frames));
  clsArchivio read;
  for (int load = 0; load < 2; ++load) {
    ASSERT_EQ(1, Load(read, path));
    EXPECT_FALSE(read.IsCorrupted()) << "load " << load << ": " << S(read.GetLoadDamage().Reason());
    clsRowSet* t = read.FindRowSet("Frames");
    ASSERT_TRUE(t);
    EXPECT_EQ(3, t->GetRowCount()) << "load " << load;
  }
}

// Rows appended as change blocks (a recording that grows as it goes): they
// read back after the tables, a row of a known id replaces it, and a block
// is taken whole or not at all: a file cut anywhere inside the last block
// reads as the blocks before it left it, damaged.
TEST(ArchiveFile, AppendedRowsReadBackUpToTheLastWholeBlock) {
  TempDir dir;
  const clsString path = dir.LibPath("rec.qrn");
  ASSERT_TRUE(NewFramesFile(path, 4242));
  const auto tables = std::filesystem::file_size(dir.Path("rec.qrn"));
  clsArchivio rec;
  clsArchivio::clsLoadArchive key;
  key.Key = 4242;
  ASSERT_EQ(1, rec.LoadArchive(path, &key));
  clsRowSet* t = rec.FindRowSet("Frames");
  // Texts in the rows: a changed length makes a row's read run on.
  for (int i = 0; i < 3; ++i) {
    const int r = t->NewDataRow();
    t->SetIntField(0, i, r);
    t->SetTextField(1, clsString("frame"), r);
  }
  const int firstId = t->GetRowIdObj(0);
  ASSERT_TRUE(rec.AppendRowChanges("Frames"));
  const auto firstBlock = std::filesystem::file_size(dir.Path("rec.qrn"));
  // The rows written leave memory; the next block holds new rows and one
  // that replaces the first row.
  while (t->GetRowCount() > 0) t->RemoveRow(t->GetRowCount() - 1);
  for (int i = 3; i < 5; ++i) t->SetIntField(0, i, t->NewDataRow());
  const int again = t->NewDataRow();
  t->SetIntField(0, 100, again);
  t->GetRow(again)->SetRowId(firstId);
  ASSERT_TRUE(rec.AppendRowChanges("Frames"));
  EXPECT_EQ(S(rec.GetSaveFailure()), "");

  auto values = [&](const std::string& name, std::string* reason = nullptr) {
    clsArchivio read;
    EXPECT_EQ(1, read.LoadArchive(dir.LibPath(name), &key));
    if (reason) *reason = read.IsCorrupted() ? S(read.GetLoadDamage().Reason()) : "";
    std::vector<int> got;
    if (clsRowSet* frames = read.FindRowSet("Frames"))
      for (int i = 0; i < frames->GetRowCount(); ++i)
        if (frames->GetRow(i)) got.push_back(frames->GetIntField(0, i));
    return got;
  };
  std::string reason;
  EXPECT_EQ(values("rec.qrn", &reason), (std::vector<int>{100, 1, 2, 3, 4}));
  EXPECT_EQ(reason, "");
  const std::string whole = dir.Read("rec.qrn");
  for (size_t cut = tables + 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    dir.Write("cut.qrn", whole.substr(0, cut));
    const std::vector<int> got = values("cut.qrn", &reason);
    if (cut == firstBlock) {
      EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_EQ(got, (cut < firstBlock ? std::vector<int>{} : std::vector<int>{0, 1, 2}));
      EXPECT_EQ(reason, kChangeBlockCutShort);
    }
  }
  // Any one byte of the blocks changed is harmless or damage, never fewer
  // rows read without a word; each damage keeps the blocks before it. A
  // whole file changed is never taken for one a crash cut short, even where
  // a changed length runs the read into the end of the file; nor is it when
  // a crash then cut a later append short (half of the first block again),
  // while a whole block lies between the two.
  const std::string cutAppend = whole.substr(tables, (firstBlock - tables) / 2);
  for (size_t at = tables; at < whole.size(); ++at)
    for (int flip : {0x01, 0x40, 0xFF}) {
      SCOPED_TRACE(testing::Message() << at << " ^ " << flip);
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      dir.Write("flip.qrn", bytes);
      const std::vector<int> got = values("flip.qrn", &reason);
      EXPECT_NE(reason, kChangeBlockCutShort);
      if (reason.empty()) {
        EXPECT_EQ(got, (std::vector<int>{100, 1, 2, 3, 4}));
      } else if (at < firstBlock) {
        // The first block's checksum section turned into its closing byte
        // leaves a block of the form without checksum, whole, and damage
        // after it.
        EXPECT_TRUE(got.empty() || got == (std::vector<int>{0, 1, 2}));
      } else {
        EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
      }
      if (reason.empty() || at >= firstBlock) continue;
      dir.Write("flip.qrn", bytes + cutAppend);
      const std::string alone = reason;
      EXPECT_EQ(values("flip.qrn", &reason), got);
      EXPECT_NE(reason, kChangeBlockCutShort) << alone;
    }
  // Bytes after the last block are damage too; so is a block without its
  // checksum after one with it.
  dir.Write("tail.qrn", whole + std::string(1, '\0'));
  EXPECT_EQ(values("tail.qrn", &reason).size(), 5u);
  EXPECT_EQ(reason, kChangeBytesAfter);
  dir.Write("bare.qrn", whole + std::string("\x03\x05") +
                            whole.substr(tables + 2, firstBlock - tables - 2 - 7) + std::string("\x04"));
  EXPECT_EQ(values("bare.qrn", &reason).size(), 5u);
  EXPECT_EQ(reason, "a change block without its checksum");
}

// A block cut short inside a text is a cut, wherever the crash cut it:
// nothing written whole follows it. So it is in a text of checksum-like
// filler (an opening and a checksum section every 8 bytes, none matching;
// only a cut that leaves a section and close as the file's last bytes reads
// as damage, as a whole block's end would), and in a text long enough that
// its length is held against the file's size before it is read (a kill
// between the writes of a recording's append).
TEST(ArchiveFile, ABlockCutInsideItsTextIsACut) {
  const std::string section("\x05\x80\x80\x80\x80\x08\x04", 7);
  std::string filler, noise;
  for (int i = 0; i < 24; ++i) filler += "\x03" + section;
  for (int i = 0; i < 80000; ++i) noise += static_cast<char>(1 + (i * 7919 + i / 13) % 255);
  for (const std::string* text : {&filler, &noise}) {
    SCOPED_TRACE(text->size());
    TempDir dir;
    const clsString path = dir.LibPath("rec.qrn");
    ASSERT_TRUE(NewFramesFile(path));
    clsArchivio rec;
    ASSERT_EQ(1, Load(rec, path));
    clsRowSet* t = rec.FindRowSet("Frames");
    t->SetIntField(0, 1, t->NewDataRow());
    ASSERT_TRUE(rec.AppendRowChanges("Frames"));
    const auto firstBlock = std::filesystem::file_size(dir.Path("rec.qrn"));
    t->RemoveRow(0);
    const int r = t->NewDataRow();
    t->SetIntField(0, 2, r);
    t->SetTextField(1, clsString(text->c_str()), r);
    ASSERT_TRUE(rec.AppendRowChanges("Frames"));
    const std::string whole = dir.Read("rec.qrn");
    // Every cut of the filler; of the long text every 997th, and every one
    // near the block's edges.
    const size_t step = text == &filler ? 1 : 997;
    for (size_t cut = firstBlock + 1; cut < whole.size(); ++cut) {
      if ((cut - firstBlock) % step != 0 && cut > firstBlock + 16 && cut + 16 < whole.size()) continue;
      SCOPED_TRACE(cut);
      dir.Write("cut.qrn", whole.substr(0, cut));
      clsArchivio read;
      clsArchivio::clsLoadArchive look;
      look.ReadOnly = true;
      ASSERT_EQ(1, read.LoadArchive(dir.LibPath("cut.qrn"), &look));
      const clsRowSet* frames = read.FindRowSet("Frames");
      ASSERT_EQ(frames->GetRowCount(), 1);
      EXPECT_EQ(frames->GetIntField(0, 0), 1);
      const bool endsInSection = whole.compare(cut - 7, 7, section) == 0;
      ASSERT_EQ(S(read.GetLoadDamage().Reason()), endsInSection ? kChangeBlockDamaged : kChangeBlockCutShort);
    }
  }
}

// A block its checks refuse takes nothing from the file, its row ids
// included: the id counters (the archive's, and a table's own counting
// field's) stay where the whole blocks left them, so the
// rows before the damage load and new rows still get ids, whatever ids
// the refused block named (the largest ones would leave none).
TEST(ArchiveFile, ARefusedBlockLeavesTheIdCounterAsTheWholeBlocksLeftIt) {
  for (const int id : {0x7FFFFFFE, 0x7FFFFFFF}) {
    SCOPED_TRACE(id);
    TempDir dir;
    const clsString path = dir.LibPath("rec.qrn");
    ASSERT_TRUE(NewFramesFile(path));
    size_t firstBlock = 0;
    {
      clsArchivio rec;
      ASSERT_EQ(1, Load(rec, path));
      clsRowSet* t = rec.FindRowSet("Frames");
      // Its first field counts up too, from 100.
      ASSERT_EQ(t->SetAutoInc(0, 100), 1);
      ASSERT_TRUE(rec.Save(false, false));
      for (int i = 0; i < 10; ++i) t->SetIntField(0, i, t->NewDataRow());
      ASSERT_TRUE(rec.AppendRowChanges("Frames"));
      firstBlock = std::filesystem::file_size(dir.Path("rec.qrn"));
      while (t->GetRowCount() > 0) t->RemoveRow(t->GetRowCount() - 1);
      for (int i = 0; i < 60; ++i) t->NewDataRow();
      const int far = t->NewDataRow();
      t->SetIntField(0, 99, far);
      t->GetRow(far)->SetRowId(id);
      ASSERT_TRUE(rec.AppendRowChanges("Frames"));
    }
    // The last block's checksum no longer matches.
    std::string bytes = dir.Read("rec.qrn");
    dir.Write("whole.qrn", bytes.substr(0, firstBlock));
    bytes[bytes.size() - 4] = static_cast<char>(bytes[bytes.size() - 4] ^ 0x01);
    dir.Write("rec.qrn", bytes);
    clsArchivio whole, read;
    ASSERT_EQ(1, Load(whole, dir.LibPath("whole.qrn")));
    ASSERT_EQ(1, Load(read, path));
    EXPECT_TRUE(read.DamagedInChangesOnly());
    EXPECT_EQ(read.GetNextIdCounter(), whole.GetNextIdCounter());
    clsRowSet* frames = read.FindRowSet("Frames");
    EXPECT_EQ(frames->GetRowCount(), 10);
    EXPECT_EQ(frames->GetTableInfo().AutoIncValue, whole.FindRowSet("Frames")->GetTableInfo().AutoIncValue);
    const int made = frames->NewDataRow();
    ASSERT_GE(made, 0);
    EXPECT_EQ(frames->GetRowIdObj(made), whole.GetNextIdCounter() + 1);
  }
}

// A stream of many rows finds each row by id through an index: the time
// grows with the rows, not with their square.
TEST(ArchiveFile, ManyAppendedRowsReadBackWithTheirReplacements) {
  TempDir dir;
  const clsString path = dir.LibPath("rec.qrn");
  ASSERT_TRUE(NewFramesFile(path));
  clsArchivio rec;
  ASSERT_EQ(1, Load(rec, path));
  clsRowSet* t = rec.FindRowSet("Frames");
  const int kept = t->NewDataRow();
  t->SetIntField(0, -1, kept);
  for (int block = 0; block < 4; ++block) {
    for (int i = 0; i < 500; ++i) t->SetIntField(0, block * 500 + i, t->NewDataRow());
    t->SetIntField(0, -1 - block, kept);
    ASSERT_TRUE(rec.AppendRowChanges("Frames"));
    while (t->GetRowCount() > 1) t->RemoveRow(t->GetRowCount() - 1);
  }
  clsArchivio read;
  ASSERT_EQ(1, Load(read, path));
  EXPECT_FALSE(read.IsCorrupted());
  clsRowSet* frames = read.FindRowSet("Frames");
  ASSERT_EQ(frames->GetRowCount(), 2001);
  EXPECT_EQ(frames->GetIntField(0, 0), -4);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(frames->GetIntField(0, i + 1), i);
}

// An append the disk cannot take fails with the system's reason and leaves
// the file at its length before it, so the blocks appended later still read.
TEST(ArchiveFile, AnAppendOnAFullDiskLeavesTheFileAsItWas) {
  qarntext::test::SmallDisk disk(256);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const clsString path(disk.Path("rec.qrn").c_str());
  ASSERT_TRUE(NewFramesFile(path));
  // Read afresh, so the table has the id every reader of the file gives it.
  clsArchivio rec;
  ASSERT_EQ(1, Load(rec, path));
  clsRowSet* t = rec.FindRowSet("Frames");
  t->SetIntField(0, 7, t->NewDataRow());
  ASSERT_TRUE(rec.AppendRowChanges("Frames"));
  const std::string before = disk.Dir().Read("rec.qrn");
  const int big = t->NewDataRow();
  t->SetTextField(1, clsString(std::string(200000, 'x').c_str()), big);
  disk.Fill();
  EXPECT_FALSE(rec.AppendRowChanges("Frames"));
  EXPECT_EQ(S(rec.GetSaveFailure()), disk.Path("rec.qrn") + ": No space left on device");
  EXPECT_EQ(disk.Dir().Read("rec.qrn"), before);
  disk.Free();
  t->RemoveRow(big);
  t->SetIntField(0, 8, t->NewDataRow());
  ASSERT_TRUE(rec.AppendRowChanges("Frames"));
  clsArchivio read;
  ASSERT_EQ(1, Load(read, path));
  clsRowSet* frames = read.FindRowSet("Frames");
  ASSERT_TRUE(frames);
  // The row of the first append, written again, and the new one.
  ASSERT_EQ(frames->GetRowCount(), 2);
  EXPECT_EQ(frames->GetIntField(0, 0), 7);
  EXPECT_EQ(frames->GetIntField(0, 1), 8);
}

TEST(ArchiveFile, ArraySeparatorOption) {
  TempDir dir;
  clsArchivio archive;
  clsRowSet* options = archive.FindRowSet("ZSYSOPTIONS");
  const int r = options->NewDataRow();
  options->SetTextField("Name", clsString("ARRAY_SEPARATOR"), r);
  options->SetTextField("Value", clsString("59"), r);
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("a.qrn"), 1, 0, false, false, false, clsString()));
  clsArchivio read;
  ASSERT_EQ(1, Load(read, dir.LibPath("a.qrn")));
  EXPECT_EQ(";", S(read.GetArraySeparator()));
  clsArchivio plain;
  ASSERT_TRUE(plain.SaveAs(dir.LibPath("b.qrn"), 1, 0, false, false, false, clsString()));
  ASSERT_EQ(1, Load(read, dir.LibPath("b.qrn")));
  EXPECT_EQ("\n", S(read.GetArraySeparator()));
}

// A load fills the option caches: the file's options and the defaults the
// formula lookups read; nothing set before the load survives it.
TEST(ArchiveFile, LoadCachesTheOptions) {
  TempDir dir;
  clsArchivio archive;
  archive.SetOption("Colour", "red", /*parserOnly=*/false);
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("a.qrn"), 1, 0, false, false, false, clsString()));
  clsArchivio read;
  read.SetOption("Colour", "blue", /*parserOnly=*/false);
  read.SetOption("Size", "3", /*parserOnly=*/false);
  ASSERT_EQ(1, Load(read, dir.LibPath("a.qrn")));
  EXPECT_EQ("red", S(read.GetOption("colour")));
  EXPECT_EQ("", S(read.GetOption("Size")));
  EXPECT_EQ("@0", S(read.GetOption("FT_FIELD")));
  EXPECT_EQ("Valore,NuovoValore", S(read.GetOption("FT_FIELDS")));
  // A value stored after the load answers in place of the cached one.
  read.SetOption("COLOUR", "green", /*parserOnly=*/false);
  EXPECT_EQ("green", S(read.GetOption("Colour")));
  // A missing file loads as an empty archive, with the defaults too.
  clsArchivio empty;
  ASSERT_EQ(1, Load(empty, dir.LibPath("missing.qrn")));
  EXPECT_EQ("Valore,NuovoValore", S(empty.GetOption("FT_FIELDS")));
  // Its tables stay reachable, and the system tables are not made twice.
  const int tables = empty.GetRowSetCount();
  ASSERT_EQ(1, Load(empty, clsString()));
  EXPECT_EQ(tables, empty.GetRowSetCount());
  EXPECT_NE(nullptr, empty.FindRowSet("ZSYSOPTIONS"));
}

// ----- Format upgrades -----

// Saves an archive that holds only the given tables, then marks the file
// as of an older format.
void SaveAsVersion(clsArchivio& archive, const TempDir& dir, const char* name, unsigned char version) {
  ASSERT_TRUE(archive.SaveAs(dir.LibPath(name), 1, 0, false, false, false, clsString()));
  PatchVersion(dir.Path(name), version);
}

TEST(ArchiveUpgrade, Version13DropsOldFieldsAndAddsFolderType) {
  TempDir dir;
  clsArchivio old;
  old.Clear();
  old.CreateTable(clsTableInfo(/*owner=*/nullptr, "ZSYSFOLDERS", "Code,Name,Parent", "LTL"));
  old.CreateTable(clsTableInfo(/*owner=*/nullptr, "Items", "a,p_Prezzo,b,HIDE_LEVEL", "TLTL"));
  clsRowSet* items = old.FindRowSet("Items");
  const int r = items->NewDataRow();
  items->SetTextField(0, clsString("A"), r);
  items->SetIntField(1, 5, r);
  items->SetTextField(2, clsString("B"), r);
  SaveAsVersion(old, dir, "v13.qrn", 13);
  clsArchivio read;
  ASSERT_EQ(1, Load(read, dir.LibPath("v13.qrn")));
  EXPECT_EQ("Code,Name,Parent,Type", S(read.FindRowSet("ZSYSFOLDERS")->GetFields()));
  const clsRowSet* upgraded = read.FindRowSet("Items");
  EXPECT_EQ("a,b", S(upgraded->GetFields()));
  EXPECT_EQ("B", S(upgraded->GetTextField(1, 0)));
  EXPECT_EQ(13, read.GetOrvanteRelease());
}

TEST(ArchiveUpgrade, Version15RemakesBlobTablesAndMovesFolderSix) {
  TempDir dir;
  clsArchivio old;
  old.Clear();
  // Files of format 14 to 16 always carry a filter text.
  auto create = [&](const char* name, const char* fields, const char* types, int folder) {
    old.CreateTable(clsTableInfo(/*owner=*/nullptr, name, fields, types, "", "", clsString("x"), 1,
                                 /*widths=*/nullptr, folder));
  };
  create("ZSYSFOLDERS", "Code,Name,Parent,Type", "LTLL", 4);
  create("ZSYSBLOBS", "idBlob,Type", "LL", 4);
  create("Old", "when", "D", 6);
  clsRowSet* folders = old.FindRowSet("ZSYSFOLDERS");
  for (int code : {4, 6}) {
    const int r = folders->NewDataRow();
    folders->SetIntField("Code", code, r);
    folders->SetIntField("Parent", code == 6 ? 4 : 1, r);
  }
  SaveAsVersion(old, dir, "v15.qrn", 15);
  clsArchivio read;
  ASSERT_EQ(1, Load(read, dir.LibPath("v15.qrn"), false, false));
  EXPECT_EQ("F", S(read.FindRowSet("Old")->GetFieldTypes()));
  EXPECT_EQ(7, read.FindRowSet("Old")->GetFolderId());
  EXPECT_EQ("idBlob,Type,FileName,CryptCode,BlobID", S(read.FindRowSet("ZSYSBLOBS")->GetFields()));
  EXPECT_TRUE(read.FindRowSet("ZSYSMAILATT"));
  const clsRowSet* f = read.FindRowSet("ZSYSFOLDERS");
  ASSERT_EQ(3, f->GetRowCount());
  EXPECT_EQ(7, f->GetIntField("Code", 1));
  EXPECT_EQ("ZSYSTRASH", S(f->GetTextField("Name", 2)));
  EXPECT_EQ(6, f->GetIntField("Code", 2));
}

TEST(ArchiveUpgrade, Version31ConvertsSheetSizesToTenthsOfAMillimetre) {
  TempDir dir;
  clsArchivio old;
  clsRowSet* sheets = old.FindRowSet("ZSYST_SHEETS");
  const int r = sheets->NewDataRow();
  sheets->SetIntField("ColumnWidths", 96, r, 0);
  sheets->SetIntField("ColumnWidths", 100, r, 1);
  sheets->SetIntField("RowHeights", 20, r, 0);
  SaveAsVersion(old, dir, "v31.qrn", 31);
  clsArchivio read;
  ASSERT_EQ(1, Load(read, dir.LibPath("v31.qrn")));
  const clsRowSet* s = read.FindRowSet("ZSYST_SHEETS");
  EXPECT_EQ(254, s->GetIntField("ColumnWidths", 0, 0));
  EXPECT_EQ(264, s->GetIntField("ColumnWidths", 0, 1));
  EXPECT_EQ(52, s->GetIntField("RowHeights", 0, 0));
  const clsRowSet* options = read.FindRowSet("ZSYSOPTIONS");
  EXPECT_EQ("dmm", S(options->GetTextField("Value", options->GetRowCount() - 1)));
  // Loaded again after a save, nothing is converted twice.
  ASSERT_TRUE(read.SaveAs(dir.LibPath("v37.qrn"), 1, 0, false, false, false, clsString()));
  ASSERT_EQ(1, Load(read, dir.LibPath("v37.qrn")));
  EXPECT_EQ(254, read.FindRowSet("ZSYST_SHEETS")->GetIntField("ColumnWidths", 0, 0));
}

TEST(ArchiveUpgrade, Versions36And34GainModuleCellFieldsAndTheFilesTable) {
  TempDir dir;
  clsArchivio old;
  old.Clear();
  old.CreateTable(clsTableInfo(/*owner=*/nullptr, "ZSYSCELLEMODULO", "idCellaModulo,Testo", "LT"));
  old.FindRowSet("ZSYSCELLEMODULO")->NewDataRow();
  SaveAsVersion(old, dir, "v36.qrn", 36);
  clsArchivio read;
  ASSERT_EQ(1, Load(read, dir.LibPath("v36.qrn"), false, false));
  EXPECT_EQ("idCellaModulo,Testo,Flags,Pagina", S(read.FindRowSet("ZSYSCELLEMODULO")->GetFields()));
  EXPECT_EQ(0, read.FindRowSet("ZSYSCELLEMODULO")->GetIntField("Flags", 0));
  EXPECT_FALSE(read.FindRowSet("ZSYSFILES"));
  PatchVersion(dir.Path("v36.qrn"), 34);
  ASSERT_EQ(1, Load(read, dir.LibPath("v36.qrn"), false, false));
  EXPECT_EQ("idCellaModulo,Testo,Sfondo,Pagina,Flags", S(read.FindRowSet("ZSYSCELLEMODULO")->GetFields()));
  EXPECT_TRUE(read.FindRowSet("ZSYSFILES"));
}

// ----- Backups and crash safety -----

TEST(ArchiveSave, BackupNumbering) {
  TempDir dir;
  clsArchivio archive;
  archive.SetIncrementalRelease(0);
  for (const char* name : {"x.dat", "x.~0_1", "x.~0_2", "X.~0_3"}) dir.Write(name, name);
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("x.dat"), 1, 0, true, false, false, clsString()));
  // Names are case-sensitive: X.~0_3 is another file.
  EXPECT_EQ("x.dat", dir.Read("x.~0_3"));
  EXPECT_EQ("x.~0_2", dir.Read("x.~0_2"));
  EXPECT_EQ("X.~0_3", dir.Read("X.~0_3"));
  // The name is cut at the last '.' of the file name, not of the folder.
  std::filesystem::create_directory(dir.Path("v1.2"));
  dir.Write("v1.2/plain", "old");
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("v1.2\\plain"), 1, 0, true, false, false, clsString()));
  EXPECT_EQ("old", dir.Read("v1.2/plain.~0_1"));
  // The new file keeps the permissions of the one it replaces.
  std::filesystem::permissions(dir.Path("x.dat"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("x.dat"), 1, 0, false, false, false, clsString()));
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(dir.Path("x.dat")).permissions());
  // No previous file, no backup.
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("fresh.qrn"), 1, 0, true, false, false, clsString()));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("fresh.~0_1")));
  // A copy's release and number take up to ten digits each, as an int does.
  const std::pair<const char*, bool> names[] = {
      {"x.~2147483647_1", true},   {"x.~1_2147483647", true}, {"x.~21474836470_1", false},
      {"x.~1_21474836470", false}, {"x.~1_", false},          {"x.~_1", false}};
  for (const auto& [name, copy] : names) dir.Write(name, "");
  const std::vector<std::string> copies = BackupCopies(dir.LibPath("x.dat"));
  for (const auto& [name, copy] : names)
    EXPECT_EQ(std::count(copies.begin(), copies.end(), name), copy) << name;
}

// An archive opened through a symbolic link is saved into the file the link
// names: the link stays a link, and the new file, its copy and the copies'
// ledger are made in the real file's folder (a temporary file in the link's
// folder might be on another disk, and renamed over the link it would cut
// it off from the real file). The link and the file's other names have one
// owner, a name not made yet included (its claim lies beside the file the
// link leads to). Links to a file and dangling, direct and chained, into a
// folder whose name a library path can hold and one it cannot.
TEST(ArchiveSave, ASaveThroughALinkReplacesTheFileItNamesWithOneOwner) {
  namespace fs = std::filesystem;
  for (const std::string folder : {"real", "\xe6\x97\xa5\xe6\x9c\xac"})
    for (const bool chained : {false, true})
      for (const bool present : {true, false}) {
        SCOPED_TRACE(folder + (chained ? " chained" : " direct") + (present ? " to a file" : " dangling"));
        TempDir dir;
        fs::create_directory(dir.Path(folder));
        fs::create_directory(dir.Path("lnk"));
        const std::string real = folder + "/people.qrn";
        if (present) {
          clsArchivio made;
          AddFrames(made);
          ASSERT_TRUE(made.SaveAs(dir.LibPath("made.qrn"), 1, 0, false, false, false, clsString()));
          fs::rename(dir.Path("made.qrn"), dir.Path(real));
        }
        // The person's name, and a second way to the same file.
        if (chained) {
          fs::create_symlink("hop.qrn", dir.Path("lnk/people.qrn"));
          fs::create_symlink("../" + real, dir.Path("lnk/hop.qrn"));
        } else {
          fs::create_symlink("../" + real, dir.Path("lnk/people.qrn"));
        }
        fs::create_symlink(dir.Path(real), dir.Path("other.qrn"));
        const std::string before = dir.Read(real);
        clsArchivio archive;
        ASSERT_EQ(1, Load(archive, dir.LibPath("lnk/people.qrn"), false, false));
        EXPECT_TRUE(S(archive.GetHeldBy()).empty());
        clsRowSet* frames = present ? archive.FindRowSet("Frames") : AddFrames(archive);
        ASSERT_NE(frames, nullptr);
        frames->SetTextField(1, clsString("new"), 0);
        archive.SetModified();
        // The other way to the file finds it owned, made or not.
        clsArchivio second;
        ASSERT_EQ(1, Load(second, dir.LibPath("other.qrn"), false, false));
        EXPECT_FALSE(S(second.GetHeldBy()).empty()) << "two owners";
        if (!present) AddFrames(second);
        second.SetModified();
        EXPECT_FALSE(second.Save(false, false));

        ASSERT_TRUE(archive.Save(/*backup=*/true, false)) << S(archive.GetSaveFailure());
        EXPECT_TRUE(fs::is_symlink(dir.Path("lnk/people.qrn")));
        EXPECT_TRUE(!chained || fs::is_symlink(dir.Path("lnk/hop.qrn")));
        EXPECT_NE(dir.Read(real), before);
        clsArchivio reread;
        ASSERT_EQ(1, Load(reread, dir.LibPath("other.qrn"), false, false));
        EXPECT_EQ(S(reread.FindRowSet("Frames")->GetTextField(1, 0)), "new");
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path(folder)))
          copies += entry.path().filename().string().find(".~") != std::string::npos;
        EXPECT_EQ(copies, present ? 1 : 0) << "the previous file's copy, beside it";
        EXPECT_EQ(fs::exists(dir.Path(real + ".copies")), present);
        for (const auto& entry : fs::directory_iterator(dir.Path("lnk")))
          EXPECT_TRUE(entry.is_symlink()) << entry.path() << ": only the links";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Dir()), {}), 3)
            << "lnk, the folder, other: nothing else";
        // Saved again through the link: the owner still holds its file.
        frames->SetTextField(1, clsString("newer"), 0);
        archive.SetModified();
        EXPECT_TRUE(archive.Save(false, false)) << S(archive.GetSaveFailure());
        // With the file gone, a whole temporary beside it is what is left
        // of it, whatever its folder's name; one that is no archive is not.
        archive.Clear();
        fs::rename(dir.Path(real), dir.Path(real + ".~tmp-abcdef"));
        dir.Write(real + ".~tmp-junk00", "junk");
        const std::vector<std::string> remains = SavedRemains(dir.LibPath("lnk/people.qrn"), 0);
        auto listed = [&](const std::string& name) {
          return std::any_of(remains.begin(), remains.end(), [&](const std::string& path) {
            return path.ends_with("/people.qrn.~tmp-" + name);
          });
        };
        EXPECT_TRUE(listed("abcdef"));
        EXPECT_FALSE(listed("junk00"));
      }
}

// What a save writes or locks beside the person's file is never followed
// as a link nor waited on as a pipe: a ledger that is either refuses the
// save (the archive and the file the link names unchanged), and a pipe at
// a new name's claim does not hold its load for ever.
TEST(ArchiveSave, FilesBesideTheArchiveAreNeverFollowedNorWaitedOn) {
  namespace fs = std::filesystem;
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a link");
    TempDir dir;
    clsArchivio archive;
    AddFrames(archive);
    ASSERT_TRUE(archive.SaveAs(dir.LibPath("a.qrn"), 1, 0, false, false, false, clsString()));
    dir.Write("elsewhere", "mine");
    if (pipe)
      ASSERT_EQ(0, ::mkfifo(dir.Path("a.qrn.copies").c_str(), 0600));
    else
      fs::create_symlink(dir.Path("elsewhere"), dir.Path("a.qrn.copies"));
    const std::string before = dir.Read("a.qrn");
    archive.FindRowSet("Frames")->SetTextField(1, clsString("new"), 0);
    archive.SetModified();
    EXPECT_FALSE(archive.Save(/*backup=*/true, false));
    EXPECT_NE(S(archive.GetSaveFailure()).find("not a plain file"), std::string::npos)
        << S(archive.GetSaveFailure());
    EXPECT_EQ(dir.Read("a.qrn"), before);
    EXPECT_EQ(dir.Read("elsewhere"), "mine");
    EXPECT_TRUE(BackupCopies(dir.LibPath("a.qrn")).empty());
  }
  // In a child, so that a load held for ever is a failed test, not a hung
  // one: the bound is far above any load's time.
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.Path("new.qrn.~claim").c_str(), 0600));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    clsArchivio archive;
    ::_exit(Load(archive, dir.LibPath("new.qrn"), false, false) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Timed backups copy the archive over shop.bak, each keeping the one before
// as shop.~<release>_<n>. An operator's copy, and the backups of an archive
// shop.qrn beside it, carry names of that form too: pruning removes only the
// copies the backups noted, oldest by their own time, also after a restore
// made the releases fall.
TEST(ArchiveSave, PruningRemovesOnlyNotedCopiesOldestByTheirOwnTime) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::vector<std::string> others = {"shop.~5_1", "shop.~0_7", "shop.qrn", "shop.~5_x"};
  for (const std::string& name : others) dir.Write(name, name);
  const clsString bak = dir.LibPath("shop.bak");
  clsArchivio archive;
  const auto start = fs::file_time_type::clock::now() - std::chrono::hours(1);
  int second = 0;
  std::vector<std::string> made;
  // Each backup finds the archive changed: one that did not would keep no copy.
  clsRowSet* frames = AddFrames(archive, 0);
  auto backup = [&](int release) {
    archive.SetIncrementalRelease(release);
    frames->SetIntField(0, release, frames->NewDataRow());
    const std::vector<std::string> before = BackupCopies(bak);
    ASSERT_EQ(1, archive.CopyToQrn(bak, false));
    // Each copy keeps the time shop.bak was written: one second apart here.
    fs::last_write_time(dir.Path("shop.bak"), start + std::chrono::seconds(++second));
    const std::vector<std::string> after = BackupCopies(bak);
    for (const std::string& name : after)
      if (!std::binary_search(before.begin(), before.end(), name)) made.push_back(name);
    EXPECT_EQ(0, NoteBackupCopies(bak, before)) << "the save noted its copy itself";
  };
  for (int i = 0; i < 4; ++i) backup(5);  // the first finds no shop.bak to keep
  for (int i = 0; i < 3; ++i) backup(1);  // an older archive restored
  ASSERT_EQ(6u, made.size());
  EXPECT_EQ("shop.~5_2", made[0]) << "the operator's copy holds number 1";
  EXPECT_EQ("shop.~1_1", made[3]);

  EXPECT_EQ(3, PruneBackups(bak, 3));
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(i >= 3, fs::exists(dir.Path(made[i]))) << made[i];
  for (const std::string& name : others) EXPECT_EQ(name, dir.Read(name)) << "not made by a backup";
  EXPECT_EQ(0, PruneBackups(bak, 3));
  // The next copy takes the first free number, and is still the newest.
  backup(1);
  EXPECT_EQ(1, PruneBackups(bak, 3));
  EXPECT_FALSE(fs::exists(dir.Path(made[3])));
  EXPECT_TRUE(fs::exists(dir.Path(made.back())));
  // A ledger line that names no copy of this backup file (written by hand,
  // or damaged) removes nothing.
  std::ofstream(dir.Path("shop.bak.copies"), std::ios::app) << "shop.qrn\nshop.bak\n";
  EXPECT_EQ(3, PruneBackups(bak, 0));
  EXPECT_TRUE(fs::exists(dir.Path("shop.bak")));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir.Path(name))) << name;
  EXPECT_EQ(0, PruneBackups(dir.LibPath("none.bak"), 0)) << "no ledger: nothing to prune";
}

// Every copy a save with backup keeps is counted and the oldest beyond the
// bound go; a save that changed nothing keeps none.
TEST(ArchiveSave, SavesKeepOnlyTheNewestCopiesAndNoneWhenNothingChanged) {
  TempDir dir;
  dir.Write("x.~0_1", "an operator's copy");
  const clsString path = dir.LibPath("x.qrn");
  clsArchivio archive;
  ASSERT_TRUE(archive.New(path, clsString(), 0, false));
  clsRowSet* frames = AddFrames(archive, 0);
  archive.SetBackupKeep(3);
  auto copies = [&] {
    std::vector<std::string> names = BackupCopies(path);
    names.erase(std::remove(names.begin(), names.end(), "x.~0_1"), names.end());
    return names;
  };
  for (int i = 0; i < 30; ++i) {
    frames->SetIntField(0, i, frames->NewDataRow());
    ASSERT_TRUE(archive.Save(/*backup=*/true, false));
    EXPECT_EQ(copies().size(), std::min<size_t>(i + 1, 3)) << i;
  }
  const std::vector<std::string> kept = copies();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(archive.Save(/*backup=*/true, false));
  EXPECT_EQ(copies(), kept);
  EXPECT_EQ(dir.Read("x.~0_1"), "an operator's copy");
  // The copies kept are the files before the last three saves.
  std::vector<int> rows;
  for (const std::string& name : kept) {
    clsArchivio copy;
    clsArchivio::clsLoadArchive options;
    options.ReadOnly = true;
    ASSERT_EQ(1, copy.LoadArchive(dir.LibPath(name), &options));
    const clsRowSet* t = copy.FindRowSet("Frames");
    rows.push_back(t ? t->GetRowCount() : -1);
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{27, 28, 29}));
}

// Only a file that holds the very same archive counts as unchanged: one cut
// short, one with more after it, or one of another user release keeps its copy.
TEST(ArchiveSave, AFileThatDiffersOnlyAtItsEndsOrHeaderIsKeptAsACopy) {
  TempDir dir;
  clsArchivio archive;
  ASSERT_TRUE(archive.New(dir.LibPath("x.qrn"), clsString(), 0, false));
  AddFrames(archive);
  ASSERT_TRUE(archive.Save(false, false));
  const std::string saved = dir.Read("x.qrn");
  ASSERT_EQ(saved[6], '\x25') << "the user release of a new archive, 37";
  std::string otherRelease = saved;
  otherRelease[6] = '\x26';
  for (const std::string& old : {saved.substr(0, saved.size() - 5), saved + "more", otherRelease}) {
    TempDir other;
    other.Write("y.qrn", old);
    ASSERT_TRUE(archive.SaveAs(other.LibPath("y.qrn"), 37, 0, /*backup=*/true, false, false, clsString()));
    EXPECT_EQ(BackupCopies(other.LibPath("y.qrn")).size(), 1u) << old.size();
  }
}

// Runs a save of archive over path in a child process that the probe stops
// at stage; returns the child's wait status.
int SaveInChild(clsArchivio& archive, const clsString& path, int stage, rlim_t sizeLimit = RLIM_INFINITY) {
  static int killAt = 0;
  killAt = stage;
  const pid_t child = fork();
  if (child == 0) {
    SaveStageProbe = [](int s) {
      if (s == killAt) ::raise(SIGKILL);
    };
    if (sizeLimit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{sizeLimit, sizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const bool saved = archive.SaveAs(path, 1, 0, /*backup=*/true, /*structureMode=*/false,
                                      /*changesOnly=*/false, clsString());
    ::_exit(saved ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(ArchiveSave, ACrashOrAFullDiskLeavesThePreviousFileWhole) {
  TempDir dir;
  const clsString path = dir.LibPath("a.qrn");
  clsArchivio archive;
  AddFrames(archive, 2000);
  ASSERT_TRUE(archive.SaveAs(path, 1, 0, false, false, false, clsString()));
  const Bytes before = ReadBytes(dir.Path("a.qrn"));
  AddFrames(archive, 0)->SetTextField(1, clsString("new"), 0);
  struct Case {
    const char* what;
    int stage;
    rlim_t limit;
  };
  const Case cases[] = {{"killed during the write", kSaveTableWritten, RLIM_INFINITY},
                        {"killed between write and rename", kSaveWritten, RLIM_INFINITY},
                        {"disk full", 0, 4096}};
  for (const Case& c : cases) {
    const int status = SaveInChild(archive, path, c.stage, c.limit);
    if (c.stage != 0)
      EXPECT_TRUE(WIFSIGNALED(status)) << c.what;
    else
      EXPECT_EQ(3, WEXITSTATUS(status)) << c.what;
    EXPECT_EQ(before, ReadBytes(dir.Path("a.qrn"))) << c.what;
    clsArchivio read;
    EXPECT_EQ(1, Load(read, path)) << c.what;
    EXPECT_FALSE(read.IsCorrupted()) << c.what;
    EXPECT_EQ("frame", S(read.FindRowSet("Frames")->GetTextField(1, 0))) << c.what;
  }
  // What killed saves leave is removed by the next save, and by a load.
  auto temporaries = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Dir()))
      count += entry.path().filename().string().find(".~tmp-") != std::string::npos;
    return count;
  };
  EXPECT_EQ(0, temporaries());
  dir.Write("a.qrn.~tmp-killed", "left by a killed save");
  clsArchivio started;
  ASSERT_EQ(1, Load(started, path));
  EXPECT_EQ(0, temporaries());
  dir.Write("a.qrn.~tmp-killed", "left by a killed save");
  // The save that runs to its end replaces the file and keeps a backup.
  ASSERT_EQ(0, SaveInChild(archive, path, -1));
  EXPECT_EQ(0, temporaries());
  clsArchivio read;
  ASSERT_EQ(1, Load(read, path));
  EXPECT_EQ("new", S(read.FindRowSet("Frames")->GetTextField(1, 0)));
}

TEST(ArchiveSave, VerifyFailsForAnythingButACleanLoad) {
  TempDir dir;
  clsArchivio archive;
  dir.Write("text.qrn", "not an archive");
  EXPECT_EQ(1, archive.VerifySave(dir.LibPath("text.qrn"), 0));
  EXPECT_EQ(1, archive.VerifySave(dir.LibPath("missing.qrn"), 0));
  // A file that lacks one of the archive's tables still verifies.
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("a.qrn"), 1, 0, false, false, false, clsString()));
  AddFrames(archive);
  EXPECT_EQ(0, archive.VerifySave(dir.LibPath("a.qrn"), 0));
  // Deleted rows are not saved; the rows that are compare in file order.
  archive.FindRowSet("Frames")->DeleteRow(0);
  ASSERT_TRUE(archive.Save(false, false));
  EXPECT_EQ(0, archive.VerifySave(dir.LibPath("a.qrn"), 0));
}

// An archive holds login hashes and ODBC passwords, and the log may quote
// them: both are made private, whatever the umask; a file that exists keeps
// the permissions its owner gave it.
TEST(ArchiveSave, NewArchivesAndLogsArePrivate) {
  TempDir dir;
  const mode_t oldMask = ::umask(022);
  auto mode = [&](const char* name) {
    struct stat st {};
    return ::stat(dir.Path(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  clsArchivio archive;
  archive.SetLogFolder(clsString(dir.String().c_str()));
  ASSERT_TRUE(archive.New(dir.LibPath("a.qrn"), clsString(), 0, false));
  archive.Log(clsString("opened"));
  EXPECT_EQ(0600u, mode("a.qrn"));
  EXPECT_EQ(0600u, mode("orvante_log.txt"));
  ASSERT_EQ(0, ::chmod(dir.Path("a.qrn").c_str(), 0640));
  ASSERT_EQ(0, ::chmod(dir.Path("orvante_log.txt").c_str(), 0640));
  ASSERT_TRUE(archive.Save(false, false));
  archive.Log(clsString("saved"));
  EXPECT_EQ(0640u, mode("a.qrn"));
  EXPECT_EQ(0640u, mode("orvante_log.txt"));
  ::umask(oldMask);
}

TEST(ArchiveSave, CopyToQrnKeepsPathAndFlag) {
  TempDir dir;
  clsArchivio archive;
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("own.qrn"), 1, 0, false, false, false, clsString()));
  archive.SetModified();
  EXPECT_EQ(1, archive.CopyToQrn(dir.LibPath("copy.qrn"), true));
  EXPECT_EQ(S(dir.LibPath("own.qrn")), S(archive.GetFilePath()));
  EXPECT_TRUE(archive.GetModified());
  EXPECT_TRUE(std::filesystem::exists(dir.Path("copy.qrn")));
  EXPECT_EQ(0, archive.CopyToQrn(dir.LibPath("missing\\copy.qrn"), false));
  EXPECT_EQ(S(dir.LibPath("own.qrn")), S(archive.GetFilePath()));
}

}  // namespace

// Memory that runs out while a table's rows are made stops the load with
// its reason, keeps the tables read before and leaves the file as it was:
// with memory, the same file loads whole.
TEST(ArchiveFile, MemoryRunningOutStopsTheLoadWithItsReasonAndKeepsTheFile) {
  TempDir dir;
  const clsString path = dir.LibPath("rows.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, /*backup=*/false));
    AddFrames(made, 3);
    // Texts that fill the row arena's chunks between the rows: memory can
    // run out for a row's text as well as for the row.
    made.CreateTable(clsTableInfo(nullptr, "Notes", "n,s", "LT", "n", "n", clsString(), 0, nullptr, 2));
    clsRowSet* notes = made.FindRowSet("Notes");
    for (int i = 0; i < 2000; ++i) {
      const int r = notes->NewDataRow();
      notes->SetIntField(0, i, r);
      notes->SetTextField(1, clsString(std::string(3000, static_cast<char>('a' + i % 26)).c_str()), r);
    }
    ASSERT_TRUE(made.Save(false, false));
  }
  const std::string bytes = dir.Read("rows.qrn");
  clsRowArena::SetChunkGate(CountedChunk);
  struct Ungate {
    ~Ungate() { clsRowArena::SetChunkGate(nullptr); }
  } ungate;
  // A load with all the memory it asks for, to know how much that is (the
  // archives are made first: a new one makes its system tables).
  chunksAllowed = 1 << 30;
  int tables = 0;
  {
    clsArchivio archive;
    chunksAsked = 0;
    ASSERT_EQ(1, Load(archive, path, false, false));
    tables = archive.GetStatistic(0);
  }
  const int chunks = chunksAsked;
  ASSERT_GT(chunks, 1);
  // Memory refused at each chunk in turn: a load that stops says why.
  for (int allowed = 0; allowed < chunks; ++allowed) {
    SCOPED_TRACE(allowed);
    chunksAllowed = 1 << 30;
    clsArchivio archive;
    chunksAsked = 0;
    chunksAllowed = allowed;
    const int loaded = Load(archive, path, false, false);
    if (loaded == 1 && allowed > 1) continue;  // refused after the tables were in
    EXPECT_EQ(0, loaded);
    EXPECT_TRUE(archive.IsCorrupted());
    EXPECT_EQ("Allocation error loading archive!", S(archive.GetLoadDamage().Reason()));
    EXPECT_LT(archive.GetStatistic(0), tables);
    if (allowed > 0) EXPECT_GT(archive.GetStatistic(0), 0) << "the tables read before stay";
  }
  clsRowArena::SetChunkGate(nullptr);
  EXPECT_EQ(dir.Read("rows.qrn"), bytes);
  clsArchivio archive;
  EXPECT_EQ(1, Load(archive, path, false, false));
  EXPECT_EQ(tables, archive.GetStatistic(0));
  EXPECT_EQ(3, archive.FindRowSet("Frames")->GetRowCount());
  EXPECT_EQ(2000, archive.FindRowSet("Notes")->GetRowCount());
}
