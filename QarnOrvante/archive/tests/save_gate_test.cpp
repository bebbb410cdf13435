// An archive that did not read its whole file never writes that file, by any
// of the paths that write one, whatever stopped its read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/save_retry.h"
#include "QarnOrvante/record/row_arena.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

constexpr int kGateKey = 55;

int gateChunksLeft = 0;
bool GateRationedChunk(size_t) { return gateChunksLeft-- > 0; }

// An archive file of a table of 200 rows, then two change blocks of 5
// rows each: its bytes, and where the tables end and each block ends.
struct GateFile {
  std::string bytes;
  std::vector<size_t> ends;
  GateFile() {
    TempDir dir;
    const clsString path = dir.LibPath("a.qrn");
    {
      clsArchivio made;
      EXPECT_TRUE(made.New(path, clsString(), kGateKey, /*backup=*/false));
      made.CreateTable(clsTableInfo(nullptr, "Frames", "n,s", "LT", "n", "n", clsString(), 0, nullptr, 2));
      clsRowSet* t = made.FindRowSet("Frames");
      for (int i = 0; i < 200; ++i) {
        const int r = t->NewDataRow();
        t->SetIntField(0, i, r);
        t->SetTextField(1, clsString("a row of the table"), r);
      }
      EXPECT_TRUE(made.Save(false, false));
    }
    ends.push_back(dir.Read("a.qrn").size());
    clsArchivio rec;
    clsArchivio::clsLoadArchive options;
    options.Key = kGateKey;
    EXPECT_EQ(1, rec.LoadArchive(path, &options));
    clsRowSet* t = rec.FindRowSet("Frames");
    for (int b = 0; b < 2; ++b) {
      while (t->GetRowCount() > 0) t->RemoveRow(t->GetRowCount() - 1);
      for (int i = 0; i < 5; ++i) t->SetIntField(0, 1000 + 10 * b + i, t->NewDataRow());
      EXPECT_TRUE(rec.AppendRowChanges("Frames"));
      ends.push_back(dir.Read("a.qrn").size());
    }
    bytes = dir.Read("a.qrn");
  }
};

// A way a read stops short: the file's bytes, the load's options, and
// memory rationed (a number of row arena chunks; -1 for no ration).
struct tagShortRead {
  const char* name;
  std::function<std::string(const GateFile&)> bytes;
  long long readUpTo = 0;
  int chunks = -1;
};

// A path that writes a file, given the archive and the file's name.
struct tagWriter {
  const char* name;
  std::function<bool(clsArchivio&, const clsString& own, const clsString& link)> write;
};

}  // namespace

// Every writer against every way a read stops short: the file keeps its
// bytes, and the failure says why. What the archive did read may still be
// saved under another name (but for a look at the start of a file).
TEST(SaveGate, AnArchiveThatDidNotReadItsWholeFileNeverWritesIt) {
  const GateFile f;
  const std::vector<tagShortRead> reads = {
      {"the limit of a look at its start", [](const GateFile& a) { return a.bytes; },
       static_cast<long long>(f.ends[1])},
      {"damage in a change block before the last",
       [](const GateFile& a) {
         std::string b = a.bytes;
         b[(a.ends[0] + a.ends[1]) / 2] ^= 0x20;
         return b;
       }},
      {"the last block cut short", [](const GateFile& a) { return a.bytes.substr(0, a.bytes.size() - 3); }},
      {"no memory for the table's rows", [](const GateFile& a) { return a.bytes; }, 0, 1},
      {"a header of a newer engine (nothing read)",
       [](const GateFile& a) {
         std::string b = a.bytes;
         b[5] = 0x7F;
         return b;
       }},
      {"not an archive", [](const GateFile&) { return std::string("plain text, not an archive\n"); }},
  };
  const std::vector<tagWriter> writers = {
      {"Save", [](clsArchivio& a, const clsString&, const clsString&) { return a.Save(false, false); }},
      {"Save with backup",
       [](clsArchivio& a, const clsString&, const clsString&) { return a.Save(true, false); }},
      {"SaveAs its own path",
       [](clsArchivio& a, const clsString& own, const clsString&) {
         return a.SaveAs(own, 0, kGateKey, false, false, false, clsString());
       }},
      {"SaveAs through a link to it",
       [](clsArchivio& a, const clsString&, const clsString& link) {
         return a.SaveAs(link, 0, kGateKey, false, false, false, clsString());
       }},
      {"the saver's SaveAs",
       [](clsArchivio& a, const clsString& own, const clsString&) {
         clsArchiveSaver saver;
         saver.Key = kGateKey;
         saver.VerifyOnSave = true;
         return saver.SaveAs(a, own, false, false);
       }},
      {"append",
       [](clsArchivio& a, const clsString&, const clsString&) { return a.AppendRowChanges("Frames"); }},
      {"copy",
       [](clsArchivio& a, const clsString& own, const clsString&) { return a.CopyToQrn(own, false) == 1; }},
      {"export",
       [](clsArchivio& a, const clsString& own, const clsString&) {
         clsArchiveSaver saver;
         saver.Key = kGateKey;
         return saver.ExportArchive(a, own, clsString());
       }},
      {"WriteArchive",
       [](clsArchivio& a, const clsString&, const clsString&) {
         return a.WriteArchive(kGateKey, false, false, clsString()) == 1;
       }},
  };
  for (const tagShortRead& read : reads) {
    const std::string bytes = read.bytes(f);
    for (const tagWriter& writer : writers) {
      SCOPED_TRACE(testing::Message() << read.name << ", " << writer.name);
      TempDir dir;
      dir.Write("a.qrn", bytes);
      ASSERT_EQ(0, ::symlink(dir.Path("a.qrn").c_str(), dir.Path("link.qrn").c_str()));
      clsArchivio archive;
      clsArchivio::clsLoadArchive options;
      options.Key = kGateKey;
      options.ReadUpTo = read.readUpTo;
      if (read.chunks >= 0) {
        gateChunksLeft = read.chunks;
        clsRowArena::SetChunkGate(GateRationedChunk);
      }
      const int loaded = archive.LoadArchive(dir.LibPath("a.qrn"), &options);
      clsRowArena::SetChunkGate(nullptr);
      ASSERT_TRUE(archive.IsPartial() || archive.IsCorrupted() || loaded != 1);
      const std::string why = archive.IsPartial() ? kPartialArchive
                              : loaded == 7       ? "not an archive of this system"
                                                  : S(archive.GetLoadDamage().Reason());
      // Something was read into it, to be written.
      if (clsRowSet* frames = archive.FindRowSet("Frames")) frames->SetIntField(0, 7, frames->NewDataRow());
      EXPECT_FALSE(writer.write(archive, dir.LibPath("a.qrn"), dir.LibPath("link.qrn")));
      EXPECT_EQ(dir.Read("a.qrn"), bytes);
      EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.qrn")));
      const std::string failure = S(archive.GetSaveFailure());
      // A load that read nothing left no file bound for a save of its own
      // file to write.
      if (archive.GetFilePath().IsEmpty() && failure.find(why) == std::string::npos) {
        EXPECT_TRUE(failure.empty() || failure.find("no file") != std::string::npos) << failure;
        continue;
      }
      EXPECT_NE(failure.find(why), std::string::npos) << failure;
    }
  }
  // What a damaged or cut load read is saved elsewhere, whole.
  for (const tagShortRead& read : {reads[1], reads[2]}) {
    SCOPED_TRACE(read.name);
    TempDir dir;
    dir.Write("a.qrn", read.bytes(f));
    clsArchivio archive;
    clsArchivio::clsLoadArchive options;
    options.Key = kGateKey;
    ASSERT_EQ(1, archive.LoadArchive(dir.LibPath("a.qrn"), &options));
    ASSERT_TRUE(archive.IsCorrupted());
    const int rows = archive.FindRowSet("Frames")->GetRowCount();
    ASSERT_TRUE(archive.SaveAs(dir.LibPath("kept.qrn"), 0, kGateKey, false, false, false, clsString()))
        << S(archive.GetSaveFailure());
    clsArchivio kept;
    ASSERT_EQ(1, kept.LoadArchive(dir.LibPath("kept.qrn"), &options));
    EXPECT_FALSE(kept.IsCorrupted());
    EXPECT_EQ(kept.FindRowSet("Frames")->GetRowCount(), rows);
    // Bound to the new file now, its saves go there; the damaged one stays.
    EXPECT_TRUE(archive.Save(false, false)) << S(archive.GetSaveFailure());
    EXPECT_EQ(dir.Read("a.qrn"), read.bytes(f));
  }
}
