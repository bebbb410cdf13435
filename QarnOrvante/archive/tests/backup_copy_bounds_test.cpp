// The copies a save keeps, at the edge of "nothing changed": an archive
// loaded again and saved as it was holds the same archive as its file,
// though the release each load counts up is written one higher; it keeps no
// copy. One row more is a change, and keeps one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "platform/text/file_replace.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::TempDir;

namespace {

// A new archive at path with an empty table Frames, saved without a copy.
bool MakeFramesArchive(const clsString& path) {
  clsArchivio made;
  if (!made.New(path, clsString(), 0, false)) return false;
  made.CreateTable(clsTableInfo(nullptr, "Frames", "n", "L", "n", "n", clsString(), 0, nullptr, 2));
  return made.Save(/*backup=*/false, false);
}

}  // namespace

TEST(BackupCopyBounds, AReloadedArchiveSavedUnchangedKeepsNoCopy) {
  TempDir dir;
  const clsString path = dir.LibPath("x.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, false));
    made.CreateTable(clsTableInfo(nullptr, "Frames", "n", "L", "n", "n", clsString(), 0, nullptr, 2));
    clsRowSet* t = made.FindRowSet("Frames");
    t->SetIntField(0, 1, t->NewDataRow());
    ASSERT_TRUE(made.Save(/*backup=*/false, false));
  }
  // Each run loads the file afresh, as a server started again does.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    clsArchivio archive;
    clsArchivio::clsLoadArchive options;
    ASSERT_EQ(1, archive.LoadArchive(path, &options));
    ASSERT_TRUE(archive.Save(/*backup=*/true, false));
    EXPECT_EQ(BackupCopies(path), std::vector<std::string>{});
  }
  clsArchivio changed;
  clsArchivio::clsLoadArchive options;
  ASSERT_EQ(1, changed.LoadArchive(path, &options));
  clsRowSet* t = changed.FindRowSet("Frames");
  t->SetIntField(0, 2, t->NewDataRow());
  changed.SetModified();
  ASSERT_TRUE(changed.Save(/*backup=*/true, false));
  EXPECT_EQ(BackupCopies(path).size(), 1u);
}

// A save killed at any of its renames (the archive's, the ledger's) leaves
// no copy the ledger does not list: the next prunes would never see it, and
// each such kill would keep one more copy for good.
TEST(BackupCopyBounds, ASaveKilledAtAnyRenameLeavesNoUnlistedCopy) {
  TempDir dir;
  const clsString path = dir.LibPath("x.qrn");
  ASSERT_TRUE(MakeFramesArchive(path));
  // Loads the file afresh, adds a row and saves with a copy, keeping keep:
  // each save then renames its ledger before and after its archive.
  const auto changeAndSave = [&](int row, int keep) {
    clsArchivio archive;
    clsArchivio::clsLoadArchive options;
    if (archive.LoadArchive(path, &options) != 1) return false;
    archive.SetBackupKeep(keep);
    clsRowSet* t = archive.FindRowSet("Frames");
    t->SetIntField(0, row, t->NewDataRow());
    archive.SetModified();
    return archive.Save(/*backup=*/true, false);
  };
  static int killAt = 0;
  static int renames = 0;
  for (killAt = 1; killAt <= 3; ++killAt) {
    SCOPED_TRACE("killed at rename " + std::to_string(killAt));
    const pid_t child = ::fork();
    if (child == 0) {
      static qarntext::clsFileCalls calls = qarntext::SystemFileCalls();
      renames = 0;
      calls.Rename = [](const char* from, const char* to) {
        if (++renames == killAt) ::raise(SIGKILL);
        return qarntext::SystemFileCalls().Rename(from, to);
      };
      qarntext::SetFileCalls(&calls);
      ::_exit(changeAndSave(killAt, 1) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the save has a rename number " << killAt;
    const std::string ledger = dir.Read("x.qrn.copies");
    for (const std::string& copy : BackupCopies(path))
      EXPECT_NE(ledger.find(copy + "\n"), std::string::npos) << copy << " is not in the ledger:\n" << ledger;
  }
  // A clean save prunes them all to the bound.
  ASSERT_TRUE(changeAndSave(99, 1));
  EXPECT_EQ(BackupCopies(path).size(), 1u);
}

// A save with backup whose ledger cannot be written, or whose last rename
// fails, fails whole, where the file system makes hard links and where it
// makes none: the archive's file keeps what it held, and no copy is left
// beside it (one the ledger does not list would never be pruned; one it
// lists would hold the very archive still at its name).
TEST(BackupCopyBounds, ASaveWhoseLedgerOrLastRenameFailsLeavesNoCopy) {
  static std::string failing;  // the file name whose rename fails
  static bool links = true;
  static qarntext::clsFileCalls calls = qarntext::SystemFileCalls();
  calls.Rename = [](const char* from, const char* to) {
    const std::string name(to);
    if (name.size() >= failing.size() &&
        name.compare(name.size() - failing.size(), failing.size(), failing) == 0) {
      errno = EIO;
      return -1;
    }
    return qarntext::SystemFileCalls().Rename(from, to);
  };
  calls.Link = [](const char* from, const char* to) {
    if (links) return qarntext::SystemFileCalls().Link(from, to);
    errno = EPERM;
    return -1;
  };
  for (const char* renamed : {"/x.qrn.copies", "/x.qrn"}) {
    for (const bool hardLinks : {true, false}) {
      SCOPED_TRACE(std::string(renamed) + (hardLinks ? ", with hard links" : ", without hard links"));
      TempDir dir;
      const clsString path = dir.LibPath("x.qrn");
      ASSERT_TRUE(MakeFramesArchive(path));
      const std::string before = dir.Read("x.qrn");
      clsArchivio archive;
      clsArchivio::clsLoadArchive options;
      ASSERT_EQ(archive.LoadArchive(path, &options), 1);
      clsRowSet* t = archive.FindRowSet("Frames");
      t->SetIntField(0, 7, t->NewDataRow());
      archive.SetModified();
      failing = renamed;
      links = hardLinks;
      const qarntext::clsFileCalls* previous = qarntext::SetFileCalls(&calls);
      const bool saved = archive.Save(/*backup=*/true, false);
      qarntext::SetFileCalls(previous);
      EXPECT_FALSE(saved);
      EXPECT_TRUE(dir.Read("x.qrn") == before) << "the archive's file keeps what it held";
      EXPECT_EQ(BackupCopies(path), std::vector<std::string>{});
      // Once the calls work, the save keeps its copy.
      ASSERT_TRUE(archive.Save(/*backup=*/true, false));
      EXPECT_EQ(BackupCopies(path).size(), 1u);
    }
  }
}
