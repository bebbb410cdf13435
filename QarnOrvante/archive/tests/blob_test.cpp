// Blobs: files beside the archive, described by ZSYSBLOBS rows.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsOrvoBlob;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

// An archive with an empty ZSYSBLOBS table and its blobs in a folder of the
// test's own.
struct BlobArchive {
  BlobArchive() {
    // A new archive has its system tables, ZSYSBLOBS among them, empty.
    table = archive.FindRowSet(clsString("ZSYSBLOBS"));
    archive.SetArchiveId(0x00A1F3C4);
    archive.SetBlobFolder(clsString(dir.String().c_str()));
  }
  int Store(const std::string& bytes, int id = -1, int type = 0) {
    clsOrvoBlob blob(C(bytes));
    blob.identifier = id;
    blob.type = type;
    blob.fileName = "mail.pdf";
    return archive.SetBlob(&blob);
  }
  std::string Load(int id) {
    std::unique_ptr<clsOrvoBlob> blob(archive.GetBlob(id));
    return blob ? S(blob->data) : "<none>";
  }
  std::string File(int id) {
    return dir.Read(std::string("00A1F3C4_") + S(clsString().SetHex(id, /*dropZeros=*/false, 8)) + ".blb");
  }

  TempDir dir{"blob_test"};
  clsArchivio archive;
  clsRowSet* table = nullptr;
};

const std::string kBinary("a\0b\xFF\x80\r\n z", 9);

}  // namespace

TEST(Blob, NewBlobGetsIdOneAndItsFileByteForByte) {
  BlobArchive a;
  ASSERT_EQ(a.Store(kBinary, -1, 7), 1);
  EXPECT_EQ(S(a.archive.GetBlobPath(1)), S(C(a.dir.String()).ToBackslash()) + "\\00A1F3C4_00000001.blb");
  EXPECT_EQ(a.File(1), kBinary);
  EXPECT_EQ(a.Load(1), kBinary);
  std::unique_ptr<clsOrvoBlob> blob(a.archive.GetBlob(1));
  EXPECT_EQ(blob->type, 7);
  EXPECT_EQ(S(blob->fileName), "mail.pdf");
  EXPECT_EQ(S(a.archive.GetBlobFileName(1)), "mail.pdf");
  EXPECT_EQ(a.table->GetIntField("CryptCode", 0), 0);
  EXPECT_TRUE(a.archive.GetModified());
}

TEST(Blob, ExistingIdIsReplacedAndUnknownIdGetsANewRow) {
  BlobArchive a;
  ASSERT_EQ(a.Store("first"), 1);
  EXPECT_EQ(a.Store("second", 1, 3), 1);
  EXPECT_EQ(a.Load(1), "second");
  EXPECT_EQ(a.table->GetIntField("Type", 0), 3);
  EXPECT_EQ(a.Store("third", 26), 2);  // no row 26: a new row, its own id
  EXPECT_EQ(a.table->GetRowCount(), 2);
}

TEST(Blob, ScrambledRowsStoreHexAndReadBack) {
  BlobArchive a;
  for (int code : {5, -12}) {
    SCOPED_TRACE(code);
    const int id = a.Store("x");
    a.table->SetIntField("CryptCode", code, a.table->GetCurrentRow());
    ASSERT_EQ(a.Store(kBinary, id), id);
    const std::string file = a.File(id);
    EXPECT_EQ(file.size(), 2 * kBinary.size());
    EXPECT_EQ(file.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(a.Load(id), kBinary);
  }
  // The caller's bytes are not replaced by their scrambled form.
  clsOrvoBlob blob(clsString("plain"));
  blob.identifier = 1;
  a.archive.SetBlob(&blob);
  EXPECT_EQ(S(blob.data), "plain");
}

TEST(Blob, FailedWriteIsReportedAndLeavesNoRow) {
  BlobArchive a;
  ASSERT_EQ(a.Store("kept"), 1);
  a.archive.SetBlobFolder(clsString((a.dir.String() + "/missing").c_str()));
  EXPECT_EQ(a.Store("lost"), 0);
  EXPECT_EQ(a.table->GetRowCount(), 1);
  EXPECT_EQ(a.Store("lost", 1, 9), 0);  // an existing row keeps its values
  EXPECT_EQ(a.table->GetIntField("Type", 0), 0);
  a.archive.SetBlobFolder(clsString(a.dir.String().c_str()));
  EXPECT_EQ(a.Load(1), "kept");
  for (const auto& entry : std::filesystem::directory_iterator(a.dir.Dir()))
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos)
        << "temporary file left behind";
}

TEST(Blob, DeleteRemovesFileAndRowAndCountsAGoneFileAsRemoved) {
  BlobArchive a;
  ASSERT_EQ(a.Store("one"), 1);
  ASSERT_EQ(a.Store("two"), 2);
  EXPECT_EQ(a.archive.DeleteBlob(1), 1);
  EXPECT_EQ(a.File(1), "");
  EXPECT_EQ(a.Load(1), "<none>");
  EXPECT_EQ(a.archive.DeleteBlob(1), 0);
  std::filesystem::remove(a.dir.Path("00A1F3C4_00000002.blb"));
  EXPECT_EQ(a.archive.DeleteBlob(2), 1);
  EXPECT_EQ(a.Load(2), "<none>");
}

TEST(Blob, DeleteThatCannotRemoveTheFileKeepsTheRow) {
  BlobArchive a;
  ASSERT_EQ(a.Store("x"), 1);
  // A folder in the file's place cannot be unlinked, whoever runs the test.
  const std::string path = a.dir.Path("00A1F3C4_00000001.blb");
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(a.archive.DeleteBlob(1), 0);
  EXPECT_EQ(S(a.archive.GetBlobFileName(1)), "mail.pdf");
}

TEST(Blob, MissingTableOrRowGivesNeutralResults) {
  clsArchivio archive;
  archive.Clear();  // no ZSYSBLOBS
  clsOrvoBlob blob(clsString("x"));
  EXPECT_EQ(archive.SetBlob(&blob), 0);
  EXPECT_EQ(archive.GetBlob(1), nullptr);
  EXPECT_EQ(S(archive.GetBlobFileName(1)), "");
  EXPECT_EQ(archive.DeleteBlob(1), 0);
  EXPECT_FALSE(archive.GetModified());
  BlobArchive a;
  EXPECT_EQ(a.archive.GetBlob(3), nullptr);
  a.archive.SetBlobFolder(clsString());
  EXPECT_EQ(S(a.archive.GetBlobPath(26)), "");
}

// An archive's name is a library path (Windows-1252): its blob folder and
// its log beside it are named as the archive is, in the system's form once.
TEST(Blob, AnArchiveNamedWithAccentsKeepsItsBlobsAndLogBesideIt) {
  BlobArchive a;
  a.archive.SetBlobFolder(clsString());
  std::filesystem::create_directory(a.dir.Path("caff\xC3\xA8"));
  ASSERT_TRUE(a.archive.New(a.dir.LibPath("caff\xE8\\citt\xE0.qrn"), clsString(), 0, false));
  a.table = a.archive.FindRowSet(clsString("ZSYSBLOBS"));
  a.archive.SetArchiveId(0x00A1F3C4);
  ASSERT_EQ(a.Store("123456"), 1);
  EXPECT_EQ(a.dir.Read("caff\xC3\xA8/citt\xC3\xA0.qrn.blobs/00A1F3C4_00000001.blb"), "123456");
  EXPECT_EQ(a.Load(1), "123456");
  a.archive.Log(clsString("beside the archive"));
  EXPECT_EQ(a.dir.Read("caff\xC3\xA8/orvante_log.txt"), "beside the archive\r\n");
}

// Without a folder of their own, blobs live in "<archive>.blobs" beside the
// archive, never in the process's current folder; an archive without a file
// stores none, and none past its quota.
TEST(Blob, LiveBesideTheArchiveUnderItsQuota) {
  struct InEmptyCurrentFolder {
    InEmptyCurrentFolder() { std::filesystem::current_path(dir.Dir()); }
    ~InEmptyCurrentFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before = std::filesystem::current_path();
    TempDir dir{"current_folder"};
  } current;
  BlobArchive a;
  a.archive.SetBlobFolder(clsString());
  EXPECT_EQ(a.Store("nowhere"), 0);
  EXPECT_NE(S(a.archive.GetLastFailure()).find("no file and no blob folder"), std::string::npos);
  EXPECT_EQ(a.table->GetRowCount(), 0);

  ASSERT_TRUE(a.archive.New(a.dir.LibPath("shop.qrn"), clsString(), 0, false));
  a.table = a.archive.FindRowSet(clsString("ZSYSBLOBS"));
  a.archive.SetArchiveId(0x00A1F3C4);
  a.archive.SetBlobQuota(10);
  ASSERT_EQ(a.Store("123456"), 1);
  EXPECT_EQ(a.dir.Read("shop.qrn.blobs/00A1F3C4_00000001.blb"), "123456");
  EXPECT_EQ(a.Load(1), "123456");
  // Past the quota: no file, no row, and the reason.
  const long failures = a.archive.GetFailureCount();
  EXPECT_EQ(a.Store("12345"), 0);
  EXPECT_EQ(a.archive.GetFailureCount(), failures + 1);
  EXPECT_NE(S(a.archive.GetLastFailure()).find("quota of 10 (BlobQuotaMB)"), std::string::npos);
  EXPECT_EQ(a.table->GetRowCount(), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(a.dir.Path("shop.qrn.blobs")), {}), 1);
  // Up to the quota exactly; a replaced blob counts once; a deleted one
  // gives its room back.
  EXPECT_EQ(a.Store("1234"), 2);
  EXPECT_EQ(a.Store("abcdef", 1), 1);
  EXPECT_EQ(a.Store("abcdefg", 1), 0);
  EXPECT_EQ(a.Load(1), "abcdef");
  EXPECT_EQ(a.archive.DeleteBlob(2), 1);
  EXPECT_EQ(a.Store("wxyz"), 3);
  // Another archive's files in the folder are not counted.
  a.archive.SetArchiveId(0x00B00000);
  EXPECT_EQ(a.Store("0123456789"), 4);
  EXPECT_TRUE(std::filesystem::is_empty(current.dir.Dir()));
}
