// Change blocks at the edges of what the check before taking them reads: a
// table id that runs past five bytes, a row of a kind no writer makes and a
// deleted row are damage found before any row of the block is taken.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

// A lesson-like file: a table of three rows, then one block of two rows
// appended; the sizes of the file before and after the block.
struct Recorded {
  TempDir dir;
  std::string tables, whole;

  Recorded() {
    const clsString path = dir.LibPath("rec.qrn");
    {
      clsArchivio made;
      EXPECT_TRUE(made.New(path, clsString(), 0, /*backup=*/false));
      made.CreateTable(clsTableInfo(nullptr, "Frames", "n,s", "LT", "n", "n", clsString(), 0, nullptr, 2));
      clsRowSet* t = made.FindRowSet("Frames");
      for (int i = 0; i < 3; ++i) t->SetIntField(0, i, t->NewDataRow());
      EXPECT_TRUE(made.Save(false, false));
    }
    tables = dir.Read("rec.qrn");
    clsArchivio rec;
    clsArchivio::clsLoadArchive options;
    EXPECT_EQ(1, rec.LoadArchive(path, &options));
    clsRowSet* t = rec.FindRowSet("Frames");
    for (int i = 0; i < 2; ++i) {
      const int r = t->NewDataRow();
      t->SetIntField(0, 7, r);
      t->SetTextField(1, clsString("same"), r);
    }
    EXPECT_TRUE(rec.AppendRowChanges("Frames"));
    whole = dir.Read("rec.qrn");
  }

  // The rows of Frames (their n) and the damage the file at bytes reads with.
  std::vector<int> Rows(const std::string& bytes, std::string& reason) {
    dir.Write("read.qrn", bytes);
    clsArchivio read;
    clsArchivio::clsLoadArchive options;
    options.ReadOnly = true;
    std::vector<int> got;
    if (read.LoadArchive(dir.LibPath("read.qrn"), &options) != 1) return got;
    reason = read.IsCorrupted() ? S(read.GetLoadDamage().Reason()) : "";
    if (const clsRowSet* frames = read.FindRowSet("Frames"))
      for (int i = 0; i < frames->GetRowCount(); ++i)
        if (frames->GetRow(i)) got.push_back(frames->GetIntField(0, i));
    return got;
  }
};

}  // namespace

TEST(ChangeBlockBounds, ATableIdPastFiveBytesIsDamage) {
  Recorded f;
  std::string reason;
  const std::string block = std::string(1, kChangeBlockOpen) + std::string(1, kChangeTable) +
                            std::string(5, '\x80') + '\x01' + std::string(1, kChangeBlockClose);
  EXPECT_EQ(f.Rows(f.whole + block, reason), (std::vector<int>{0, 1, 2, 7, 7}));
  EXPECT_EQ(reason, kChangeBlockDamaged);
}

// A block of the form without checksum (a writer before checksums): its
// last row's kind byte changed, the rest still reads as a row. The check
// refuses the block; none of the rows before it is taken.
TEST(ChangeBlockBounds, ARowOfAnUnknownKindRefusesTheWholeBlock) {
  Recorded f;
  // The block without its checksum section (its mark, five bytes and the
  // close), closed again. Its rows are the table's five; the last two end
  // with their text, "same".
  std::string block = f.whole.substr(f.tables.size());
  ASSERT_EQ(block[0], kChangeBlockOpen);
  block = block.substr(0, block.size() - 7) + std::string(1, kChangeBlockClose);
  // Such a writer wrote no tables' checksum either (the 8 bytes after the
  // tables' end).
  const std::string tables = f.tables.substr(0, f.tables.size() - 8);
  std::string reason;
  ASSERT_EQ(f.Rows(tables + block, reason), (std::vector<int>{0, 1, 2, 7, 7}));
  ASSERT_EQ(reason, "");
  const size_t last = block.find("same") + 5;
  ASSERT_EQ(block[last], kChangeRow);
  ASSERT_NE(block.find("same", last), std::string::npos);
  block[last] = 0x08;
  EXPECT_EQ(f.Rows(tables + block, reason), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(reason, kChangeBlockDamaged);
}

// No writer of change blocks writes a deleted row (an append holds every
// row of its table as it stands): a block with a delete record, checksum
// right, is damage, and takes nothing, so no row read before goes without a
// word.
TEST(ChangeBlockBounds, ABlockThatDeletesARowIsDamage) {
  Recorded f;
  const auto varint = [](unsigned v) {
    std::string out;
    for (; v >= 0x80; v >>= 7) out += static_cast<char>(0x80 | (v & 0x7F));
    return out + static_cast<char>(v);
  };
  // The table id as the appended block names it: the varint after its
  // opening and table mark.
  const std::string appended = f.whole.substr(f.tables.size());
  size_t idEnd = 2;
  while (static_cast<unsigned char>(appended[idEnd]) & 0x80) ++idEnd;
  const std::string table = appended.substr(0, idEnd + 1);
  clsArchivio whole;
  f.dir.Write("whole.qrn", f.whole);
  clsArchivio::clsLoadArchive options;
  options.ReadOnly = true;
  ASSERT_EQ(1, whole.LoadArchive(f.dir.LibPath("whole.qrn"), &options));
  const unsigned first = static_cast<unsigned>(whole.FindRowSet("Frames")->GetRowIdObj(0));
  std::string block = table + std::string(1, kChangeRow) + varint(first) + "E" + varint(first) +
                      std::string(1, kChangeRowsEnd);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
  block += std::string(1, kChangeTable) + varint(kChangeChecksumBit | (crc & ~kChangeChecksumBit)) +
           std::string(1, kChangeBlockClose);
  std::string reason;
  EXPECT_EQ(f.Rows(f.whole + block, reason), (std::vector<int>{0, 1, 2, 7, 7}));
  EXPECT_EQ(reason, kChangeBlockDamaged);
}
