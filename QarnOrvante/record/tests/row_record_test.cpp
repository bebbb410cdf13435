// Tests of row records: what is written and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "QarnOrvante/record/formula_field.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"
#include "QarnOrvante/record/tfield.h"
#include "QarnOrvante/record/tests/rows_fixture.h"

using namespace orvante;
using qarnbase::clsFile;
using qarnbase::clsString;
using Bytes = std::vector<unsigned char>;

namespace {

// A row of id 5 with the int 7 and the text "ab".
void Fill(clsRow& row) {
  row.SetRowId(5);
  row.SetField(0, 7, 0);
  row.SetField(1, clsString("ab"), 0);
}

Bytes Written(const clsRow& row, bool writeDeleted = true, bool* ok = nullptr) {
  TempFile file;
  clsFile f;
  EXPECT_TRUE(f.Open(file.path(), "wb"));
  const bool result = row.Write(0, f, writeDeleted);
  if (ok) *ok = result;
  f.Close();
  return file.Bytes();
}

// Reads one record into a fresh row of the fixture's table.
bool ReadBack(const Bytes& bytes, clsRowData& row, bool statusByte = false) {
  TempFile file;
  file.SetBytes(bytes);
  clsFile f;
  EXPECT_TRUE(f.Open(file.path(), "rb"));
  return row.Read(0, f, statusByte);
}

const Bytes kRecord = {0x54, 0x05, 0x07, 0x00, 0x00, 0x00, 0x02, 0x61, 0x62, 0xAA};

TEST(RowRecord, WritesKindIdFieldsAndEnd) {
  RowsFixture t("n,s", "LT");
  clsRowData row = t.Row();
  Fill(row);
  bool ok = false;
  EXPECT_EQ(kRecord, Written(row, true, &ok));
  EXPECT_TRUE(ok);
  row.SetTag(300);
  EXPECT_EQ((Bytes{0x54, 0x05, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xB0, 0xAC, 0x02, 0xAA}), Written(row));
}

TEST(RowRecord, DeletedRowIsKindByteAndIdOnly) {
  RowsFixture t("n,s", "LT");
  clsRowData row = t.Row();
  Fill(row);
  row.SetDeleted();
  EXPECT_EQ((Bytes{0x45, 0x05}), Written(row, true));
  bool ok = false;
  EXPECT_EQ(Bytes{}, Written(row, false, &ok));
  EXPECT_TRUE(ok);
}

TEST(RowRecord, ReadsWhatItWrites) {
  RowsFixture t("n,s", "LT");
  clsRowData row = t.Row();
  Fill(row);
  row.SetTag(300);
  clsRowData back = t.Row();
  back.ClearModified();
  ASSERT_TRUE(ReadBack(Written(row), back));
  EXPECT_EQ(5, back.GetRowId());
  EXPECT_EQ(7, back.AsInt(0));
  EXPECT_EQ("ab", S(back.AsString(1)));
  EXPECT_EQ(300, back.GetTag());
  EXPECT_TRUE(back.IsModified());

  // The same row then reading a record without a tag has none.
  ASSERT_TRUE(ReadBack(kRecord, back));
  EXPECT_EQ(0, back.GetTag());
}

// A row from an arena reads its texts into the arena; they leave it when a
// row's text grows or is moved out, so nothing points there once the arena
// is gone. A text freed as if from the heap breaks the heap, and the
// address checker sees a text read after its arena went.
TEST(RowRecord, ArenaRowsReadTheirTextsIntoTheArena) {
  RowsFixture t("n,s,g,f", "LTT=");
  clsRowData source = t.Row();
  Fill(source);
  source.SetField(2, clsString("grows"), 0);
  source.RemoveField(3);
  source.AddField('=', clsString("1+1"));
  const Bytes record = Written(source);
  auto* arena = new clsRowArena;
  clsRowData* row = clsRowData::NewPacked(&t.set, arena);
  ASSERT_TRUE(ReadBack(record, *row));
  EXPECT_EQ(arena->LiveBlocks(), 1u) << "texts are not blocks given back one by one";
  EXPECT_EQ("ab", S(row->AsString(1)));
  EXPECT_EQ("1+1", S(static_cast<clsTFormulaField<clsString>*>(row->GetField(3))->GetFormula()));
  clsString taken = std::move(*static_cast<clsTField<clsString>*>(row->GetField(1))->GetValuePtr());
  row->SetField(2, clsString("grows past its first buffer"), 0);
  arena->Detach();
  delete row;  // the arena goes with its last block
  EXPECT_EQ("ab", S(taken));
}

TEST(RowRecord, ReadRaisesTheCounterAndMarksDeleted) {
  RowsFixture t("n,s", "LT");
  clsRowData row = t.Row();
  ASSERT_TRUE(ReadBack(Bytes{0x45, 0xE8, 0x07}, row));  // id 1000
  EXPECT_TRUE(row.IsDeleted());
  EXPECT_EQ(1000, row.GetRowId());
  EXPECT_EQ(1000u, t.set.GetNextIdCounter());
}

TEST(RowRecord, StatusByteAndKindU) {
  struct Case {
    Bytes bytes;
    bool statusByte;
    bool deleted;
  };
  const Case cases[] = {
      {{0x54, 0x05, 0x02, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xAA}, true, true},
      {{0x54, 0x05, 0x01, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xAA}, true, false},
      {{0x55, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xAA}, false, false},
  };
  for (const Case& c : cases) {
    RowsFixture t("n,s", "LT");
    clsRowData row = t.Row();
    const int id = row.GetRowId();
    ASSERT_TRUE(ReadBack(c.bytes, row, c.statusByte));
    EXPECT_EQ(c.deleted, row.IsDeleted());
    EXPECT_EQ(7, row.AsInt(0));
    EXPECT_EQ(c.bytes[0] == 0x55 ? id : 5, row.GetRowId());
  }
}

TEST(RowRecord, DamagedRecordsReadFalse) {
  RowsFixture t("n,s", "LT");
  std::vector<Bytes> damaged = {
      {},                                                   // end of file
      {0x41, 0x05},                                         // unknown kind
      {0x54, 0x05, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xAB},  // wrong end byte
      {0x54, 0x05, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xB0, 0x05, 0x00},
      {0x45},        // cut inside the id
      {0x54, 0x85},  // cut inside the id
  };
  // Every cut of a good record.
  for (size_t n = 1; n < kRecord.size(); ++n) damaged.emplace_back(kRecord.begin(), kRecord.begin() + n);
  for (const Bytes& bytes : damaged) {
    clsRowData row = t.Row();
    EXPECT_FALSE(ReadBack(bytes, row)) << bytes.size();
  }
}

// Each record is damaged inside a field or its id; the file must say so and
// the archive's counter must not move.
TEST(RowRecord, FieldAndIdFailuresFailTheRecord) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      // Id 5, the int 7, then the text's length and "ab".
      {"text of 10 MiB + 1", {0x54, 0x05, 0x07, 0, 0, 0, 0x81, 0x80, 0x80, 0x05, 0x61, 0x62, 0xAA}},
      {"negative text length", {0x54, 0x05, 0x07, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x61, 0x62, 0xAA}},
      {"text length past 32 bits",
       {0x54, 0x05, 0x07, 0, 0, 0, 0x82, 0x80, 0x80, 0x80, 0x10, 0x61, 0x62, 0xAA}},
      {"row id -1", {0x54, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xAA}},
      {"row id 0x80000000", {0x54, 0x80, 0x80, 0x80, 0x80, 0x08, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xAA}},
      {"deleted row id -2", {0x45, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"row id past 32 bits", {0x45, 0x85, 0x80, 0x80, 0x80, 0x10}},
      {"tag past 32 bits",
       {0x54, 0x05, 0x07, 0, 0, 0, 0x02, 0x61, 0x62, 0xB0, 0x80, 0x80, 0x80, 0x80, 0x10, 0xAA}},
  };
  for (const auto& c : cases) {
    RowsFixture t("n,s", "LT");
    const unsigned counter = t.set.GetNextIdCounter();
    clsRowData row = t.Row();
    TempFile file;
    file.SetBytes(c.bytes);
    clsFile f;
    ASSERT_TRUE(f.Open(file.path(), "rb"));
    bool ok = true;
    EXPECT_NO_THROW(ok = row.Read(0, f, false)) << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(f.HasFormatError()) << c.what;
    EXPECT_LE(t.set.GetNextIdCounter(), std::max(counter, 5u)) << c.what;
  }
  // The largest id a counter can hand out still reads.
  RowsFixture t("n,s", "LT");
  clsRowData row = t.Row();
  ASSERT_TRUE(ReadBack(Bytes{0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}, row));
  EXPECT_EQ(0x7FFFFFFF, row.GetRowId());
}

TEST(RowRecord, MemoryRecordUsesRecordImages) {
  RowsFixture t("n,s", "LT");
  clsRowData row = t.Row();
  Fill(row);
  row.SetTag(300);
  clsString buffer;
  EXPECT_TRUE(row.WriteImage(buffer, 0));
  const int textImage = static_cast<int>(sizeof(clsString));
  ASSERT_EQ(2 + 4 + textImage + 4, buffer.Length());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer.Data());
  EXPECT_EQ(0x54, b[0]);
  EXPECT_EQ(0x05, b[1]);
  EXPECT_EQ(0x07, b[2]);
  EXPECT_EQ(0xB0, b[2 + 4 + textImage]);
  EXPECT_EQ(0xAA, b[buffer.Length() - 1]);
}

TEST(RowRecord, OffsetImageOfIntAndShort) {
  RowsFixture t("i,s", "LI");
  clsRowData row = t.Row();
  unsigned char image[10] = {8, 0, 10, 0, 0x2A, 0, 0, 0, 0x07, 0};
  const char* p = reinterpret_cast<const char*>(image);
  EXPECT_EQ(p + 4, row.FieldImageAddress(p, 0, 2));
  EXPECT_EQ(p + 8, row.FieldImageAddress(p, 1, 2));
  EXPECT_EQ(p + 10, row.FieldImageAddress(p, 2, 2));
  EXPECT_TRUE(row.ReadOffsetImage(p));
  EXPECT_EQ(42, row.AsInt(0));
  EXPECT_EQ(7, row.AsInt(1));

  // An empty slice keeps the field's value.
  unsigned char keep[6] = {4, 0, 6, 0, 0x09, 0};
  EXPECT_TRUE(row.ReadOffsetImage(reinterpret_cast<const char*>(keep)));
  EXPECT_EQ(42, row.AsInt(0));
  EXPECT_EQ(9, row.AsInt(1));
}

TEST(RowRecord, PackedImageFillsFieldsInOrder) {
  RowsFixture t("a,b", "LL");
  clsRowData row = t.Row();
  row.SetTag(4);
  const unsigned char image[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_TRUE(row.ReadImage(0, reinterpret_cast<const char*>(image)));
  EXPECT_EQ(1, row.AsInt(0));
  EXPECT_EQ(2, row.AsInt(1));
  EXPECT_EQ(0, row.GetTag());
}

TEST(RowText, ModesAndSeparators) {
  RowsFixture t("n,s,d", "LTF");
  clsRowData row = t.Row();
  row.SetField(0, 7, 0);
  row.SetField(1, clsString("ab"), 0);
  row.SetField(2, 1.5, 0);
  clsString out("old");
  EXPECT_TRUE(row.ToText(out, false, 0, clsString("|")));
  EXPECT_EQ("7\t\"ab\"\t1.5", S(out));
  EXPECT_TRUE(row.ToText(out, false, 1, clsString("|")));
  EXPECT_EQ("7;\"ab\";1.5", S(out));
  EXPECT_TRUE(row.ToText(out, false, 2, clsString("|")));
  EXPECT_EQ("", S(out));
}

TEST(RowText, ReadsLinesWithAutoFieldAndMap) {
  RowsFixture t("id,s,n", "LTL");
  clsRowData row = t.Row();
  row.SetField(0, 41, 0);
  row.SetField(2, 9, 0);
  EXPECT_TRUE(row.FromText(clsString("0\t\"x\""), false, clsString("|"), false, nullptr, 0));
  EXPECT_EQ(41, row.AsInt(0));  // auto-increment value below 1: kept
  EXPECT_EQ("x", S(row.AsString(1)));
  EXPECT_EQ(0, row.AsInt(2));  // no token: set from the empty text
  EXPECT_TRUE(row.FromText(clsString("12\t y \t3"), true, clsString("|"), false, nullptr, 0));
  EXPECT_EQ(12, row.AsInt(0));
  EXPECT_EQ("y", S(row.AsString(1)));
  EXPECT_EQ(3, row.AsInt(2));

  qarnbase::clsPCollection<int> map;
  map.AddCopy(2);
  map.AddCopy(7);  // no such field: the token is skipped
  map.AddCopy(1);
  EXPECT_TRUE(row.FromText(clsString("5\tlost\tz"), false, clsString("|"), true, &map, -1));
  EXPECT_EQ(5, row.AsInt(2));
  EXPECT_EQ("z", S(row.AsString(1)));
}

TEST(RowText, TabAndLineBreakInsideTextSurviveTheLine) {
  RowsFixture t("s,n", "TL");
  clsRowData row = t.Row();
  row.SetField(0, clsString("a\tb\r\nsay \"hi\""), 0);
  row.SetField(1, 7, 0);
  clsString line;
  ASSERT_TRUE(row.ToText(line, false, 0, clsString("|")));
  clsRowData back = t.Row();
  ASSERT_TRUE(back.FromText(line, false, clsString("|"), false, nullptr, -1));
  EXPECT_EQ("a\tb\r\nsay \"hi\"", S(back.AsString(0)));
  EXPECT_EQ(7, back.AsInt(1));

  // A quote that is never closed does not swallow the fields after it.
  ASSERT_TRUE(back.FromText(clsString("\"a\t8"), false, clsString("|"), false, nullptr, -1));
  EXPECT_EQ(8, back.AsInt(1));
}

}  // namespace
