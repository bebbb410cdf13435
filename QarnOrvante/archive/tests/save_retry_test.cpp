// The saving policy: retries, bad files moved aside, the notice mail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QarnOrvante/archive/save_retry.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"
#include "QarnOrvante/record/tests/temp_file.h"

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

TEST_F(SaveRetry, ThreeFailuresGiveFalse) {
  damagesLeft = 3;
  EXPECT_FALSE(saver.SaveAs(archive, own, false, false));
  EXPECT_TRUE(Exists("shop.qrn.2.bad"));
  EXPECT_FALSE(Exists("shop.qrn"));
  EXPECT_EQ(mails.size(), 3u);
}

TEST_F(SaveRetry, RefusedSaveMovesTheFileAtThePathAsideAndRetries) {
  refusalsLeft = 1;
  saver.NotifyMail = clsString();  // no address: no mail, the file still moves
  EXPECT_TRUE(saver.SaveAs(archive, own, false, false));
  EXPECT_TRUE(Loads("shop.qrn.0.bad"));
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
  EXPECT_EQ(S(saver.Archive), S(own));
  // A success binds the saver to the new path.
  EXPECT_TRUE(saver.SaveAs(archive, dir.LibPath("copy.qrn"), false, false));
  EXPECT_EQ(S(saver.Archive), S(dir.LibPath("copy.qrn")));
}

TEST_F(SaveRetry, OnlyFullSavesAreVerified) {
  for (bool structure : {true, false}) {
    damagesLeft = 1;
    EXPECT_TRUE(saver.SaveAs(archive, own, structure, !structure));
    EXPECT_FALSE(Exists("shop.qrn.0.bad"));
  }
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
