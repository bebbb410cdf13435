// Mail messages stored in the archive with their attachments as blobs.
#include <gtest/gtest.h>

#include <memory>

#include "QarnBase/blob.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/record/tests/temp_file.h"

namespace {

using qarnbase::clsDateTime;
using qarnbase::clsString;

// Each test gets its own folder and archive. dir is declared before archive, so it is destroyed
// after it and the folder object outlives the archive that keeps its blobs there.
struct StoredMail : ::testing::Test {
  StoredMail() {
    archive.SetBlobFolder(clsString(dir.String().c_str()));
    // The length 6 is given because the data holds a zero byte: built from the literal alone, the
    // string would end after "PK".
    dir.Write("a.bin", std::string("PK\0\x01\xFFz", 6));
    dir.Write("b.txt", "second");
    dir.Write("empty.txt", "");
  }
  int Store(const clsString& attachments, orvante::archivio_mailtypes type) {
    return archive.StoreMail(7, clsString("to@x"), clsString("cc@x"), clsString("ccn@x"), clsString("Hello"),
                             clsString("Body\r\ntext"), attachments, clsString("extra"), type, 5,
                             clsDateTime(clsString("05/03/2024")));
  }
  qarnbase::test::TempDir dir;
  orvante::clsArchivio archive;
};

TEST_F(StoredMail, MessageAndAttachmentsReadBack) {
  const clsString a = dir.LibPath("a.bin");
  // The double bar leaves an empty entry in the list, which must add no attachment either.
  const clsString attachments =
      a + "||" + dir.LibPath("missing.bin") + "|" + dir.LibPath("empty.txt") + "|" + dir.LibPath("b.txt");
  const int id = Store(attachments, static_cast<orvante::archivio_mailtypes>(3));
  ASSERT_GT(id, 0);

  clsString number;
  const int q = archive.SqlQuery(clsString("select * from ZSYSMAILS where idMail=") + number.SetInt(id), 0,
                                 clsString());
  ASSERT_EQ(archive.SqlGetRowCount(q), 1);
  struct {
    const char* field;
    const char* value;
  } fields[] = {{"idUser", "7"},   {"Type", "3"},    {"Date", "05/03/2024"}, {"To", "to@x"},
                {"CC", "cc@x"},    {"CCN", "ccn@x"}, {"Subject", "Hello"},   {"Text", "Body\r\ntext"},
                {"Extra", "extra"}};
  for (const auto& f : fields)
    EXPECT_EQ(S(archive.SqlGetTextFieldByName(q, clsString(f.field), -1)), f.value) << f.field;
  archive.SqlClose(q);

  // Two attachments: the missing and the empty file are skipped.
  const int p = archive.SqlQuery(clsString("select * from ZSYSMAILATT where idMail=") + number.SetInt(id), 0,
                                 clsString());
  ASSERT_EQ(archive.SqlGetRowCount(p), 2);
  // The query names no order, so this also expects the rows in list order: a.bin, then b.txt.
  const std::string expected[] = {std::string("PK\0\x01\xFFz", 6), "second"};
  for (int row = 0; row < 2; ++row) {
    const int blob = archive.SqlGetIntFieldByNameRow(p, row, clsString("idBlob"), -1);
    // The caller owns the blob that GetBlob returns, hence the unique_ptr.
    std::unique_ptr<qarnbase::clsOrvoBlob> read(archive.GetBlob(blob));
    ASSERT_TRUE(read);
    // Building the string from Length() compares all six bytes of a.bin, including those after its
    // zero byte.
    EXPECT_EQ(std::string(read->data.c_str(), static_cast<size_t>(read->data.Length())), expected[row]);
  }
  // The blob remembers the full path it was read from, not just "a.bin".
  EXPECT_EQ(S(archive.GetBlobFileName(archive.SqlGetIntFieldByNameRow(p, 0, clsString("idBlob"), -1))), S(a));
  archive.SqlClose(p);
}

TEST_F(StoredMail, TypeZeroStaysAndNoMailTableGivesZero) {
  const int id = Store(clsString(), orvante::mtNone);
  ASSERT_GT(id, 0);
  clsString number;
  EXPECT_EQ(
      archive.QueryInt(clsString("select Type from ZSYSMAILS where idMail=") + number.SetInt(id), -1, false),
      0);
  // Ids run on without a gap, even for messages with no attachments.
  EXPECT_EQ(Store(clsString(), orvante::mtNone), id + 1);
  archive.Clear();
  // The attachment exists on disk here, so the 0 comes from the cleared archive and not from a
  // skipped file.
  EXPECT_EQ(Store(dir.LibPath("a.bin"), orvante::mtNone), 0);
}

}  // namespace
