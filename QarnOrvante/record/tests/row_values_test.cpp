// Tests of packed rows that keep bare values: every answer, record and
// change is the one a row of field objects gives, texts on both sides of the
// arena's limit included, and the texts' bytes go back to the arena.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"
#include "QarnOrvante/record/tests/temp_file.h"
#include "QarnOrvante/record/tests/test_row_owner.h"

using namespace orvante;
using qarnbase::clsFile;
using qarnbase::clsString;
using Bytes = std::vector<unsigned char>;

namespace {

// Every scalar kind, so each kind's bare value is checked.
constexpr const char* kNames = "l,t,f,i,h,b,u,s,c";
constexpr const char* kTypes = "LTFIHBUSC";

// A table's arena with its rows; the arena goes with the last row.
struct BareTable {
  TestRowOwner owner{kNames, kTypes};
  clsRowArena* arena = new clsRowArena;
  ~BareTable() { arena->Detach(); }
  std::unique_ptr<clsRowData> Row() {
    return std::unique_ptr<clsRowData>(clsRowData::NewPacked(&owner, arena));
  }
};

Bytes Written(const clsRow& row) {
  TempFile file;
  clsFile f;
  EXPECT_TRUE(file.Open(f, "wb"));
  EXPECT_TRUE(row.Write(0, f, true));
  f.Close();
  return file.Bytes();
}

bool ReadBack(const Bytes& bytes, clsRowData& row) {
  TempFile file;
  file.SetBytes(bytes);
  clsFile f;
  EXPECT_TRUE(file.Open(f, "rb"));
  return row.Read(0, f, false);
}

// What a row answers for every column: each getter, the text line and the
// file record. (A record image holds a text's string object, which points at
// the row's own bytes: it differs from row to row.)
std::string Answers(const clsRow& row) {
  std::string out;
  for (int c = 0; c < row.GetColCount(); ++c) {
    out += std::string(row.AsString(c).c_str()) + "|" + std::to_string(row.AsInt(c)) + "|" +
           std::to_string(row.AsDouble(c)) + "|" + std::to_string(row.AsUInt64(c)) + "|" +
           row.AsCurrency(c).GetText(false, false).c_str() + "|" + std::to_string(row.AsBool(c)) + "\n";
  }
  clsString line;
  row.ToText(line, false, 0, "<br>");
  const Bytes record = Written(row);
  out += std::string(line.c_str()) + "\n" + std::string(record.begin(), record.end());
  return out;
}

std::string Text(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// The longest text whose bytes the arena holds, and one more.
const int kArenaText = static_cast<int>(clsRowArena::kLargestText) - clsString::kBufferSlack;

using Change = std::function<void(clsRow&)>;

// Changes applied in turn to a bare row and to a row of field objects.
const std::vector<std::pair<const char*, Change>> kChanges = {
    {"numbers",
     [](clsRow& r) {
       r.SetField(0, -7, 0);
       r.SetField(2, 2.5, 0);
       r.SetField(3, 70000, 0);  // a short cuts it
       r.SetField(4, 'x', 0);
       r.SetField(5, 1, 0);
       r.SetField(6, 18446744073709551615ull, 0);
       r.SetField(7, 0.1, 0);
       r.SetField(8, clsString("12.345"), 0);
     }},
    {"text from a number", [](clsRow& r) { r.SetField(1, 1.25, 0); }},
    {"number from a text", [](clsRow& r) { r.SetField(0, clsString("0x10"), 0); }},
    {"short text", [](clsRow& r) { r.SetField(1, clsString("row text 00000000001"), 0); }},
    {"same length", [](clsRow& r) { r.SetField(1, clsString("another text 0000002"), 0); }},
    {"text at the arena's limit", [](clsRow& r) { r.SetField(1, clsString(Text(kArenaText).c_str()), 0); }},
    {"one byte over", [](clsRow& r) { r.SetField(1, clsString(Text(kArenaText + 1).c_str()), 0); }},
    {"long text", [](clsRow& r) { r.SetField(1, clsString(Text(10000).c_str()), 0); }},
    {"shorter again", [](clsRow& r) { r.SetField(1, clsString("ab"), 0); }},
    {"quotes and a line break", [](clsRow& r) { r.SetField(1, clsString("say \"hi\"\r\nnow"), 0); }},
    {"empty text", [](clsRow& r) { r.SetField(1, clsString(), 0); }},
    {"from texts",
     [](clsRow& r) {
       clsCStrings values;
       values.SetText("5,from a list,3.75", ',');
       r.SetFromTexts(values, clsCInts());
     }},
    {"out of range",
     [](clsRow& r) {
       r.SetField(-1, 1, 0);
       r.SetField(9, clsString("x"), 0);
     }},
};

TEST(BareRow, AnswersAndRecordsAsARowOfFieldObjects) {
  BareTable table;
  auto bare = table.Row();
  ASSERT_TRUE(bare->KeepsBareValues());
  clsRowData plain(&table.owner, true);
  bare->SetRowId(9);
  plain.SetRowId(9);
  EXPECT_EQ(Answers(plain), Answers(*bare)) << "new";
  for (const auto& [name, change] : kChanges) {
    change(*bare);
    change(plain);
    EXPECT_EQ(Answers(plain), Answers(*bare)) << name;
    // The record read back into a new row of each kind.
    const Bytes record = Written(plain);
    auto reread = table.Row();
    clsRowData plainReread(&table.owner, true);
    ASSERT_TRUE(ReadBack(record, *reread)) << name;
    ASSERT_TRUE(ReadBack(record, plainReread)) << name;
    EXPECT_EQ(Answers(plainReread), Answers(*reread)) << name;
    EXPECT_TRUE(reread->KeepsBareValues());
    // The record image, read while the row is unchanged.
    clsString image;
    ASSERT_TRUE(bare->WriteImage(image, 0));
    clsRowData fromImage(&table.owner, true);
    fromImage.SetRowId(9);
    ASSERT_TRUE(fromImage.ReadImage(0, image.Data() + 2));  // past the kind and the id
    EXPECT_EQ(Answers(plain), Answers(fromImage)) << name;
  }
  EXPECT_TRUE(bare->KeepsBareValues()) << "reading and setting keep the values bare";
}

// The record of the text "ab" written by a row of field objects: a table of
// an int and a text, id 5, the int 7.
const Bytes kRecord = {0x54, 0x05, 0x07, 0x00, 0x00, 0x00, 0x02, 0x61, 0x62, 0xAA};

TEST(BareRow, ReadsOverValuesItHoldsAndWritesTheSameBytes) {
  TestRowOwner owner("n,s", "LT");
  clsRowArena* arena = new clsRowArena;
  {
    std::unique_ptr<clsRowData> row(clsRowData::NewPacked(&owner, arena));
    row->SetField(1, clsString(Text(kArenaText + 5).c_str()), 0);  // a text on the heap first
    ASSERT_TRUE(ReadBack(kRecord, *row));
    EXPECT_EQ(std::string("ab"), row->AsString(1).c_str());
    EXPECT_EQ(kRecord, Written(*row));
    row->SetField(1, clsString("a longer text"), 0);
    ASSERT_TRUE(ReadBack(kRecord, *row));
    EXPECT_EQ(kRecord, Written(*row));
    // A record cut inside its text fails, and the row's texts still go back.
    Bytes cut(kRecord.begin(), kRecord.end() - 2);
    EXPECT_FALSE(ReadBack(cut, *row));
  }
  EXPECT_EQ(0u, arena->LiveBlocks()) << "every text's bytes went back with the row";
  arena->Detach();
}

TEST(BareRow, GetFieldTurnsTheValuesIntoFieldsThatChangeTheRow) {
  BareTable table;
  auto row = table.Row();
  row->SetField(0, 42, 0);
  row->SetField(1, clsString("kept"), 0);
  clsFieldView view;
  ASSERT_NE(nullptr, row->ViewField(1, view));
  EXPECT_EQ(nullptr, row->ViewField(9, view));
  EXPECT_EQ(nullptr, row->GetField(9));
  EXPECT_TRUE(row->KeepsBareValues()) << "a column out of range changes nothing";
  clsField* text = row->GetField(1);
  ASSERT_NE(nullptr, text);
  EXPECT_FALSE(row->KeepsBareValues());
  EXPECT_EQ(42, row->AsInt(0));
  EXPECT_EQ(std::string("kept"), text->AsString(0).c_str());
  text->Set(clsString("changed"), 0);
  EXPECT_EQ(std::string("changed"), row->AsString(1).c_str());
  // The row's list then changes shape as any row's does.
  EXPECT_TRUE(row->RemoveField(0));
  EXPECT_EQ(std::string("changed"), row->AsString(0).c_str());
}

// A field taken from a view of the row it goes into: the view borrows the
// row's bytes, which the row's turning into field objects gives back.
TEST(BareRow, AFieldCopiedFromAViewOfItsOwnRowKeepsItsText) {
  TestRowOwner owner("a,b", "TT");
  clsRowArena* arena = new clsRowArena;
  {
    std::unique_ptr<clsRowData> row(clsRowData::NewPacked(&owner, arena));
    row->SetField(0, clsString("hello, bare world"), 0);
    ASSERT_TRUE(row->KeepsBareValues());
    clsFieldView view;
    row->CopyFieldFrom(1, row->ViewField(0, view));
    EXPECT_EQ(std::string("hello, bare world"), row->AsString(1).c_str());
    EXPECT_EQ(std::string("hello, bare world"), row->AsString(0).c_str());
  }
  arena->Detach();
}

TEST(BareRow, TextsGoBackToTheArenaWhenReplacedAndWithTheRow) {
  BareTable table;
  {
    auto row = table.Row();
    for (int length : {0, 20, kArenaText, kArenaText + 1, 20, 0, 3})
      row->SetField(1, clsString(Text(length).c_str()), 0);
    EXPECT_EQ(2u, table.arena->LiveBlocks()) << "the row and its one text";
    row->Clear();
    EXPECT_EQ(1u, table.arena->LiveBlocks());
  }
  EXPECT_EQ(0u, table.arena->LiveBlocks());
}

}  // namespace
