// The saving policy: retries, bad files moved aside, the notice mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QarnOrvante/archive/save_retry.h"
#include "QarnOrvante/archive/tests/file_bytes.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/tests/temp_file.h"
#include "platform/text/tests/fixture.h"

namespace {

using orvante::clsArchiveSaver;
using qarnbase::clsString;

// The next saves that go wrong, through the save probe: a refused save
// (the probe throws while a table is written, and the engine gives up), or a
// damaged file (the probe overwrites the finished temporary file just
// before it replaces the target, so the file fails verification).
int refusalsLeft = 0;
int damagesLeft = 0;
std::filesystem::path probeFolder;
void Probe(int stage) {
  if (stage == orvante::kSaveTableWritten && refusalsLeft > 0) {
    --refusalsLeft;
    throw std::runtime_error("disk full");
  }
  if (stage == orvante::kSaveWritten && damagesLeft > 0) {
    --damagesLeft;
    // The new file is the one that is neither an archive nor a bad file
    // yet, whatever name the writer gave it.
    for (const auto& entry : std::filesystem::directory_iterator(probeFolder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".qrn" && extension != ".bad")
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "QRN damaged";
    }
  }
}

struct SaveRetry : ::testing::Test, SqlFixture {
  SaveRetry() {
    Table("Frames", "idFrame", "L", {{"1"}});
    own = dir.LibPath("shop.qrn");
    EXPECT_TRUE(archive.SaveAs(own, 0, 0, false, false, false, clsString()));
    saver.Archive = own;
    saver.VerifyOnSave = true;
    saver.NotifyBadArchive = true;
    saver.NotifyMail = "admin@example.org";
    saver.NotifySubject = "bad archive";
    saver.NotifyBody = "see #ARCHIVE# and #archive#";
    saver.SendMail = [this](const clsString& to, const clsString&, const clsString&, const clsString& subject,
                            const clsString& body) {
      mails.push_back(S(to) + "|" + S(subject) + "|" + S(body));
      return true;
    };
    probeFolder = dir.Dir();
    orvante::SaveStageProbe = Probe;
  }
  ~SaveRetry() override {
    orvante::SaveStageProbe = nullptr;
    refusalsLeft = damagesLeft = 0;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir.Path(name)); }
  // Whether the file loads as an archive with the table Frames.
  bool Loads(const std::string& name) {
    orvante::clsArchivio reread;
    return reread.LoadArchive(dir.LibPath(name), /*options=*/nullptr) == 1 &&
           reread.FindRowSet(clsString("Frames"));
  }

  qarnbase::test::TempDir dir;
  clsString own;
  clsArchiveSaver saver;
  std::vector<std::string> mails;
};

TEST_F(SaveRetry, TwoDamagedWritesLeaveTwoBadFilesAndTheThirdSaves) {
  damagesLeft = 2;
  EXPECT_TRUE(saver.SaveAs(archive, own, false, false));
  EXPECT_TRUE(Exists("shop.qrn.0.bad"));
  EXPECT_TRUE(Exists("shop.qrn.1.bad"));
  EXPECT_FALSE(Exists("shop.qrn.2.bad"));
  EXPECT_TRUE(Loads("shop.qrn"));
  ASSERT_EQ(mails.size(), 2u);
  const std::string bad0 = S(own) + ".0.bad";
  EXPECT_EQ(mails[0], "admin@example.org|bad archive|see " + bad0 + " and " + bad0);
}

TEST_F(SaveRetry, ThreeFailuresGiveFalseAndLeaveTheTargetAsItWas) {
  damagesLeft = 3;
  const std::string before = dir.Read("shop.qrn");
  EXPECT_FALSE(saver.SaveAs(archive, own, false, false));
  EXPECT_TRUE(Exists("shop.qrn.2.bad"));
  EXPECT_EQ(before, dir.Read("shop.qrn"));
  EXPECT_EQ(mails.size(), 3u);
  EXPECT_NE(S(archive.GetSaveFailure()).find("shop.qrn.2.bad"), std::string::npos);
  // A missing archive beside a kept bad file is not made anew in silence.
  std::filesystem::remove(dir.Path("shop.qrn"));
  orvante::clsArchivio reread;
  EXPECT_NE(1, reread.LoadArchive(own, nullptr));
  EXPECT_NE(S(reread.GetLoadDamage().Reason()).find("shop.qrn.0.bad holds a save"), std::string::npos)
      << S(reread.GetLoadDamage().Reason());
  // Any of the kept files says so, the last attempt's too.
  for (const char* gone : {"shop.qrn.0.bad", "shop.qrn.1.bad"}) {
    std::filesystem::remove(dir.Path(gone));
    orvante::clsArchivio again;
    EXPECT_NE(1, again.LoadArchive(own, nullptr)) << gone;
  }
  orvante::clsArchivio last;
  EXPECT_NE(1, last.LoadArchive(own, nullptr));
  EXPECT_NE(S(last.GetLoadDamage().Reason()).find("shop.qrn.2.bad holds a save"), std::string::npos)
      << S(last.GetLoadDamage().Reason());
}

TEST_F(SaveRetry, RefusedSaveMovesNothingAsideAndRetries) {
  refusalsLeft = 1;
  EXPECT_TRUE(saver.SaveAs(archive, own, false, false));
  EXPECT_FALSE(Exists("shop.qrn.0.bad"));
  EXPECT_TRUE(Loads("shop.qrn"));
  EXPECT_TRUE(mails.empty());
}

TEST_F(SaveRetry, FailedSaveToAnotherPathLeavesTheArchivesOwnFile) {
  damagesLeft = 3;
  EXPECT_FALSE(saver.SaveAs(archive, dir.LibPath("copy.qrn"), false, false));
  EXPECT_TRUE(Loads("shop.qrn"));
  EXPECT_FALSE(Exists("shop.qrn.0.bad"));
  EXPECT_TRUE(Exists("copy.qrn.0.bad"));
  EXPECT_TRUE(Exists("copy.qrn.2.bad"));
  EXPECT_FALSE(Exists("copy.qrn"));
  EXPECT_EQ(S(saver.Archive), S(own));
  EXPECT_EQ(S(archive.GetFilePath()), S(own));
  // A success binds the saver to the new path.
  EXPECT_TRUE(saver.SaveAs(archive, dir.LibPath("copy.qrn"), false, false));
  EXPECT_EQ(S(saver.Archive), S(dir.LibPath("copy.qrn")));
}

TEST_F(SaveRetry, OnlyFullSavesAreVerified) {
  damagesLeft = 1;
  EXPECT_TRUE(saver.SaveAs(archive, own, /*structureMode=*/true, false));
  damagesLeft = 1;
  EXPECT_TRUE(saver.SaveAs(archive, dir.LibPath("changes.qrn"), false, /*changesOnly=*/true));
  EXPECT_FALSE(Exists("shop.qrn.0.bad"));
  EXPECT_FALSE(Exists("changes.qrn.0.bad"));
}

// A full disk (a small tmpfs of its own, filled up): every attempt fails,
// the archive's file stays byte for byte, nothing is moved aside or left
// behind, the archive stays bound and modified, and the failure says why.
TEST(SaveOnAFullDisk, LeavesTheArchiveAsItWasAndSaysWhy) {
  qarntext::test::SmallDisk disk(512);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  SqlFixture fixture;
  orvante::clsRowSet* frames = fixture.Table("Frames", "idFrame,Text", "LT");
  for (int i = 0; i < 2000; ++i) {
    const int row = frames->NewDataRow(false);
    frames->SetTextField(1, clsString("a frame of the lesson, with some words"), row, 0);
  }
  orvante::clsArchivio& archive = fixture.archive;
  const clsString own(disk.Path("shop.qrn").c_str());
  ASSERT_TRUE(archive.SaveAs(own, 0, 0, false, false, false, clsString()));
  const std::string before = disk.Dir().Read("shop.qrn");
  frames->SetTextField(1, clsString("changed"), 0, 0);
  archive.SetModified();
  disk.Fill();
  clsArchiveSaver saver;
  saver.Archive = own;
  saver.VerifyOnSave = true;
  EXPECT_FALSE(saver.SaveAs(archive, own, false, false));
  EXPECT_EQ(before, disk.Dir().Read("shop.qrn"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.Dir().Dir()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "shop.qrn"}));
  EXPECT_EQ(S(archive.GetSaveFailure()), disk.Path("shop.qrn") + ": No space left on device");
  EXPECT_EQ(S(archive.GetFilePath()), S(own));
  EXPECT_TRUE(archive.GetModified());
  // With room again the same archive saves.
  disk.Free();
  EXPECT_TRUE(saver.SaveAs(archive, clsString(), false, false));
  EXPECT_TRUE(archive.GetSaveFailure().IsEmpty());
}

// A changes-only file holds only the changed rows: it never goes over the
// archive's own file, under any of its names.
TEST_F(SaveRetry, ChangesOnlyNeverReplacesTheArchivesOwnFile) {
  orvante::clsRowSet* frames = archive.FindRowSet(clsString("Frames"));
  frames->NewDataRow(false);
  frames->NewDataRow(false);
  ASSERT_TRUE(archive.Save(false, false));
  frames->SetTextField(0, clsString("7"), 1, 0);
  archive.SetModified();
  std::filesystem::create_symlink(dir.Path("shop.qrn"), dir.Path("alias.qrn"));
  const std::string before = dir.Read("shop.qrn");
  for (const clsString& path : {clsString(), own, dir.LibPath("alias.qrn")}) {
    EXPECT_FALSE(archive.SaveAs(path, 0, 0, false, false, /*changesOnly=*/true, clsString())) << S(path);
    EXPECT_NE(S(archive.GetSaveFailure()).find("changes-only"), std::string::npos);
  }
  EXPECT_FALSE(archive.Save(false, /*changesOnly=*/true));
  EXPECT_FALSE(saver.Save(archive, /*changesOnly=*/true));
  EXPECT_EQ(0, archive.WriteArchive(0, false, /*changesOnly=*/true, clsString()));
  EXPECT_NE(S(archive.GetSaveFailure()).find("changes-only"), std::string::npos);
  EXPECT_EQ(before, dir.Read("shop.qrn"));
  EXPECT_TRUE(archive.GetModified());
  // Elsewhere it is written, and the archive's own file still has every row.
  EXPECT_EQ(1, archive.CopyToQrn(dir.LibPath("changes.qrn"), true));
  EXPECT_EQ(1, archive.CopyToQrn(dir.LibPath("changes.qrn"), true))
      << "another file there is no reason to refuse";
  orvante::clsArchivio reread;
  ASSERT_EQ(1, reread.LoadArchive(own, nullptr));
  EXPECT_EQ(3, reread.FindRowSet(clsString("Frames"))->GetRowCount());
  // Its own file gone (moved away by hand): a changes-only file still never
  // takes the archive's name, where the next full save would find it.
  std::filesystem::rename(dir.Path("shop.qrn"), dir.Path("moved.qrn"));
  EXPECT_FALSE(archive.Save(false, /*changesOnly=*/true));
  EXPECT_FALSE(Exists("shop.qrn"));
}

// A save to a new path that fails leaves the archive bound to its own file,
// so the next save goes where the last good one went.
TEST_F(SaveRetry, AFailedSaveAsChangesNothingTheArchiveRemembers) {
  archive.SetModified();
  archive.SetUserRelease(4);
  EXPECT_FALSE(archive.SaveAs(dir.LibPath("missing\\copy.qrn"), 9, 5, false, false, false, clsString()));
  EXPECT_NE(S(archive.GetSaveFailure()).find("/missing/copy.qrn: No such file or directory"),
            std::string::npos)
      << S(archive.GetSaveFailure());
  EXPECT_EQ(S(archive.GetFilePath()), S(own));
  EXPECT_EQ(0, archive.GetKey());
  clsString built;
  EXPECT_EQ(4, archive.GetUserRelease(built));
  EXPECT_TRUE(archive.GetModified());
  EXPECT_TRUE(archive.Save(false, false));
  EXPECT_TRUE(Loads("shop.qrn"));
  // An archive read from an older format keeps it after a failed save.
  FileBytes old = ArchiveHeader(36, 1).Add(TableBlock("A", "a", "T")).V(0x33774400);
  old.Save(dir.Path("old.qrn"));
  orvante::clsArchivio older;
  ASSERT_EQ(1, older.LoadArchive(dir.LibPath("old.qrn"), nullptr));
  const int format = older.GetOrvanteRelease();
  ASSERT_NE(format, orvante::clsArchivio::kFormatVersion);
  EXPECT_FALSE(older.SaveAs(dir.LibPath("missing\\old.qrn"), 0, 0, false, false, false, clsString()));
  EXPECT_EQ(format, older.GetOrvanteRelease());
}

TEST_F(SaveRetry, ExportKeepsTheArchiveBoundAndNeverMovesFilesAside) {
  EXPECT_TRUE(saver.ExportArchive(archive, dir.LibPath("export.qrn"), clsString("Frames")));
  EXPECT_TRUE(Loads("export.qrn"));
  EXPECT_EQ(S(archive.GetFilePath()), S(own));
  refusalsLeft = 1;
  EXPECT_FALSE(saver.ExportArchive(archive, dir.LibPath("export.qrn"), clsString()));
  EXPECT_FALSE(Exists("export.qrn.0.bad"));
  EXPECT_EQ(S(archive.GetFilePath()), S(own));
}

TEST_F(SaveRetry, AutosaveOnlyWhenConnectedOnAndModified) {
  std::filesystem::remove(dir.Path("shop.qrn"));
  saver.AutoSave = true;
  EXPECT_FALSE(saver.TestForSave(archive, false));
  saver.AutoSave = false;
  archive.SetModified();
  EXPECT_FALSE(saver.TestForSave(archive, true));
  EXPECT_FALSE(Exists("shop.qrn"));
  saver.AutoSave = true;
  EXPECT_TRUE(saver.TestForSave(archive, true));
  EXPECT_TRUE(Loads("shop.qrn"));
}

}  // namespace
