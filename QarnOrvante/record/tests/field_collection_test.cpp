// Tests of array fields: growth, bounds and text.
#include "QarnOrvante/record/field_collection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QarnOrvante/record/tests/field_factory.h"
#include "QarnOrvante/record/tests/temp_file.h"

using namespace orvante;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsString;
using qarnbase::clsVariant;

namespace {

// The order matters: FileFormRoundTripsUnderAnyKey picks its text for each letter by position, so
// a letter added or moved here needs its text added or moved there.
const char kArrayLetters[] = "tlihbufscd";

// The elements' text forms joined with '|'.
std::string Elements(const clsField& f) { return S(f.ToText(clsString("|"))); }

// FromText fills a new, empty array, so the count equals the number of pieces cut at ',', and is 1
// even for the empty text. Elements joins with '|', which keeps a comma left inside an element
// apart from the joints.
std::unique_ptr<clsField> ArrayFrom(char letter, const char* text) {
  auto f = MakeField(letter);
  f->FromText(clsString(text), clsString(","));
  return f;
}

}  // namespace

TEST(ArrayField, SetGrowsWithFillers) {
  auto l = MakeField('l');
  // Index 3 of an empty array makes four elements. Indexes 0 to 2 get the filler of the element
  // type, which reads "0" for int and as the empty text for texts.
  l->Set(5, 3);
  EXPECT_EQ(Elements(*l), "0|0|0|5");
  auto t = MakeField('t');
  t->Set(5, 3);
  EXPECT_EQ(Elements(*t), "|||5");
  auto amounts = MakeField('t');
  // The text element stores the amount with its two decimals, so 1234.5 becomes "1234.50".
  amounts->Set(clsCurrency(1234.5, 2), 2);
  EXPECT_EQ(Elements(*amounts), "||1234.50");
  // A text element takes a char as the character itself.
  amounts->Set('A', 0);
  // An unsigned char counts as a number, so 200 is stored as its digits.
  amounts->Set(static_cast<unsigned char>(200), 1);
  EXPECT_EQ(Elements(*amounts), "A|200|1234.50");
}

TEST(ArrayField, IndexesOutsideTheBoundChangeNothing) {
  for (char letter : std::string(kArrayLetters)) {
    SCOPED_TRACE(letter);
    auto f = MakeField(letter);
    // Leaves two elements, the filler and the 1. The three sets after it must neither store nor
    // grow, so the count stays 2.
    f->Set(1, 1);
    f->Set(7, -1);
    f->Set(7, INT_MAX);  // would otherwise exhaust memory
    f->Set(clsString("7"), clsFieldCollection<int>::kMaxIndex + 1);
    EXPECT_EQ(f->GetCount(), 2);
    // These are one below the range, the first index past two elements, and the far end. Each
    // getter answers with the empty value of its type, and the count check after the loops shows
    // that reading does not grow the array.
    for (int index : {-1, 2, INT_MAX}) {
      EXPECT_EQ(S(f->AsString(index)), "");
      EXPECT_EQ(f->AsInt(index), 0);
      EXPECT_EQ(f->AsDouble(index), 0.0);
      EXPECT_FALSE(f->AsBool(index));
      EXPECT_EQ(f->AsCurrency(index).GetDecimals(), 2);
      EXPECT_EQ(f->AsDateTime(index), clsDateTime());
      EXPECT_EQ(f->AsVariant(index), nullptr);
    }
    EXPECT_EQ(f->GetCount(), 2);
  }
  // The largest index is accepted.
  auto b = MakeField('b');
  // One set grows the array to kMaxIndex + 1 elements, so the memory this takes scales with the
  // element type; a type wider than bool would multiply it.
  b->Set(1, clsFieldCollection<bool>::kMaxIndex);
  EXPECT_EQ(b->GetCount(), clsFieldCollection<bool>::kMaxIndex + 1);
}

TEST(ArrayField, FromTextCutsAtTheFirstSeparatorCharacter) {
  // A trailing separator ends the last piece without opening another: "a," gives one element and
  // "a,," gives "a" and an empty one. A leading separator does open an empty first element. Quotes
  // have no meaning here, so "'x,y'" is cut between them and they stay in the elements.
  const struct {
    const char* text;
    const char* elements;
    int count;
  } cases[] = {
      {"a,", "a", 1}, {"a,,", "a|", 2},      {",a", "|a", 2},           {",", "", 1},
      {"", "", 1},    {"'x,y'", "'x|y'", 2}, {"\"p\",q", "\"p\"|q", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto f = ArrayFrom('t', c.text);
    EXPECT_EQ(f->GetCount(), c.count);
    EXPECT_EQ(Elements(*f), c.elements);
  }
  // A longer separator cuts at its first character only, while ToText puts
  // all of it between elements.
  auto f = ArrayFrom('t', "a,b");
  const clsString commaBlank(", ");
  EXPECT_EQ(S(f->ToText(commaBlank)), "a, b");
  auto back = MakeField('t');
  back->FromText(f->ToText(commaBlank), commaBlank);
  // Only the comma is consumed; the blank stays at the front of the second element. A separator of
  // more than one character therefore does not round-trip through ToText and FromText.
  EXPECT_EQ(Elements(*back), "a| b");
  // An empty separator makes the whole text one piece.
  auto whole = MakeField('t');
  whole->FromText(clsString("a,b"), clsString());
  EXPECT_EQ(Elements(*whole), "a,b");
  // Elements past the last piece keep their values; the count stays.
  auto five = ArrayFrom('l', "1,2,3,4,5");
  five->FromText(clsString("8,9"), clsString(","));
  EXPECT_EQ(Elements(*five), "8|9|3|4|5");
  // The empty text gives one element made from the empty text.
  for (char letter : std::string(kArrayLetters)) {
    auto one = ArrayFrom(letter, "");
    EXPECT_EQ(one->GetCount(), 1) << letter;
  }
}

TEST(ArrayField, ElementTextsAndGetters) {
  auto b = ArrayFrom('b', "0,1");
  EXPECT_EQ(S(b->ToText(clsString(","))), "0,1");
  // AsChar gives the first character of the element's text form: '0' for false here, and '6' for
  // the int 65 below, not 'A'.
  EXPECT_EQ(b->AsChar(0), '0');
  EXPECT_FALSE(b->AsBool(0));
  EXPECT_TRUE(b->AsBool(1));
  auto l = MakeField('l');
  l->Set(65, 0);
  EXPECT_EQ(l->AsChar(0), '6');
  auto f = MakeField('f');
  f->Set(2.5, 0);
  // The text form is "2.5" and the integer parse stops at the point.
  EXPECT_EQ(f->AsInt(0), 2);
  auto s = MakeField('s');
  s->Set(0.1, 0);
  // The float nearest to 0.1 is about 0.10000000149, which shows with ten decimals as
  // 0.1000000015.
  EXPECT_EQ(S(s->AsString(0)), "0.1000000015");
  auto t = ArrayFrom('t', "12ab,0x1F");
  EXPECT_EQ(t->AsInt(0), 12);
  // AsInt64 of arrays is the digit rule, not the "0x" form of scalars.
  EXPECT_EQ(static_cast<clsFieldCollection<clsString>*>(t.get())->AsInt64(1),
            clsString("0x1F").ToInt64(10, false));
  auto h = MakeField('h');
  // A zero character reads as the empty text, so the joined form below starts with the separator.
  h->Set(0, 0);
  h->Set('x', 1);
  EXPECT_EQ(S(h->AsString(0)), "");
  EXPECT_EQ(Elements(*h), "|x");
  auto c = MakeField('c');
  // The mantissa 12345 with 4 decimals is 1.2345; the element shows it with 2 decimals.
  c->Set(clsCurrency::FromMantissa(12345, 4), 0);
  EXPECT_EQ(S(c->AsString(0)), "1.23");
}

TEST(ArrayField, DatesSetIntoOtherElementTypes) {
  // The last argument counts milliseconds within the minute, so 15000 is the 15 seconds of the
  // text form below. A whole second is needed here because the date array reads back through that
  // text.
  const clsDateTime when(2021, 7, 17, 10, 30, 15000);
  const unsigned long long raw = static_cast<unsigned long long>(when.GetRaw());
  auto l = MakeField('l');
  l->Set(when, 0);
  // An int element keeps the low 32 bits of the packed 64-bit date.
  EXPECT_EQ(l->AsInt(0), static_cast<int>(static_cast<uint32_t>(raw)));
  auto t = MakeField('t');
  t->Set(when, 0);
  // The text element holds the packed number in decimal digits, not a written date, so all 64 bits
  // come back.
  EXPECT_EQ(t->AsUInt64(0), raw);
  auto d = MakeField('d');
  d->Set(when, 0);
  // Array getters parse the text form, the date kind included.
  EXPECT_EQ(d->AsDateTime(0), when);
  EXPECT_EQ(S(d->AsString(0)), "17/07/2021 10:30:15");
  auto b = MakeField('b');
  b->Set(clsDateTime(), 0);
  EXPECT_FALSE(b->AsBool(0));
}

TEST(ArrayField, VariantsByElementType) {
  // A type of 0 stands for a null result: float, char and short elements have no variant.
  const struct {
    char letter;
    char type;
  } cases[] = {{'t', clsVariant::VT_STRING},
               {'l', clsVariant::VT_INT},
               {'b', clsVariant::VT_BOOL},
               {'u', clsVariant::VT_UINT64},
               {'f', clsVariant::VT_DOUBLE},
               {'d', clsVariant::VT_DATETIME},
               {'c', clsVariant::VT_CURRENCY},
               {'s', 0},
               {'h', 0},
               {'i', 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    auto f = MakeField(c.letter);
    f->Set(1, 0);
    // The caller owns the returned variant, so the pointer goes straight into a unique_ptr.
    std::unique_ptr<clsVariant> v(f->AsVariant(0));
    if (c.type == 0) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->GetType(), c.type);
    }
  }
}

TEST(ArrayField, ListComparison) {
  // The first differing element decides, so "1,3" ranks above "1,2,3" although it is shorter. When
  // one list is the start of the other, the shorter one is the smaller.
  const struct {
    const char* left;
    const char* right;
    int result;
  } cases[] = {
      {"1,2", "1,2,3", -1}, {"1,3", "1,2,3", 1}, {"1,2", "1,2", 0}, {"1,2,3", "1,2", 1}, {"-1", "1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    auto a = ArrayFrom('l', c.left);
    auto b = ArrayFrom('l', c.right);
    EXPECT_EQ(a->Compare(b.get()), c.result);
    EXPECT_EQ(a->CompareValue(b.get()), c.result);
  }
  // Text elements compare without regard to letter case.
  EXPECT_EQ(ArrayFrom('t', "Abc,x")->Compare(ArrayFrom('t', "aBC,X").get()), 0);
  auto ints = ArrayFrom('l', "1");
  // Another element type gives 1 even when both sides hold the value 1; the scalar int and null
  // below give 1 as well.
  EXPECT_EQ(ints->Compare(ArrayFrom('i', "1").get()), 1);
  EXPECT_EQ(ints->Compare(MakeField('L').get()), 1);
  EXPECT_EQ(ints->Compare(nullptr), 1);
  EXPECT_EQ(ints->CompareValue(nullptr), 1);
  // The right side is 2^64-1. A signed comparison would see it as -1 and turn the result round.
  EXPECT_EQ(ArrayFrom('u', "1")->Compare(ArrayFrom('u', "18446744073709551615").get()), -1);
  // A NaN element counts as the smaller, on the left.
  auto nan = MakeField('f');
  nan->Set(std::nan(""), 0);
  auto one = ArrayFrom('f', "1");
  EXPECT_EQ(nan->Compare(one.get()), -1);
  EXPECT_EQ(one->Compare(nan.get()), -1);
}

TEST(ArrayField, CloneOutlivesItsSource) {
  auto source = ArrayFrom('t', "a,b,c");
  std::unique_ptr<clsField> copy(source->Clone());
  // Destroying the source before the check makes the copy answer from elements of its own.
  source.reset();
  EXPECT_EQ(Elements(*copy), "a|b|c");
  EXPECT_NE(dynamic_cast<clsFieldCollection<clsString>*>(copy.get()), nullptr);
}

TEST(ArrayField, RecordImages) {
  auto empty = MakeField('l');
  const int seven = 7;
  // ReadImage overwrites an element that exists and does not add one, so an empty array takes no
  // bytes and returns 0.
  EXPECT_EQ(empty->ReadImage(0, &seven, 4), 0);
  EXPECT_EQ(empty->GetCount(), 0);
  auto three = ArrayFrom('l', "1,2,3");
  // The image of one element goes into the first element, and the result is the number of bytes
  // taken. No count is read, so this is not the inverse of WriteImage below, which puts a count
  // first.
  EXPECT_EQ(three->ReadImage(0, &seven, 4), 4);
  EXPECT_EQ(Elements(*three), "7|2|3");

  // The row-record image: count as varint, then each element's image.
  clsString image;
  ArrayFrom('i', "1,-2")->WriteImage(0, image);
  // The bytes are the count 2, then 1 as 01 00 and -2 as FE FF, each short with its low byte
  // first.
  EXPECT_EQ(S(image), std::string("\x02\x01\x00\xFE\xFF", 5));
  clsString scrambled;
  ArrayFrom('i', "1,-2")->WriteImage(0x1234, scrambled);
  EXPECT_EQ(scrambled.Length(), 5);
  EXPECT_EQ(scrambled[0], '\x02');  // the count stays plain
  EXPECT_NE(S(scrambled), S(image));
}

namespace {

// Returns the bytes written and leaves the file in tmp, so the caller can open it again for
// reading. The file is closed before tmp reads it back. The check is an EXPECT because ASSERT
// macros need a function returning void.
std::vector<unsigned char> WriteArray(const clsField& f, long long key, TempFile& tmp) {
  clsFile file;
  EXPECT_TRUE(tmp.Open(file, "wb"));
  f.Write(key, file);
  file.Close();
  return tmp.Bytes();
}

}  // namespace

TEST(ArrayField, FileFormRoundTripsUnderAnyKey) {
  // One text per letter of kArrayLetters, by position. They include an empty text, a byte above
  // 127, the lowest int and short, the highest 64-bit number and an empty date.
  const char* values[] = {"a,,\xE9z",
                          "1,-2147483648",
                          "7,-32768",
                          "a,b",
                          "0,1",
                          "0,18446744073709551615",
                          "-0.5,1e3,0.125",
                          "0.1,2",
                          "1.25,-9",
                          "17/07/2021 10:30:15,,01/01/0001"};
  // -1 has every bit set, while 0x700000000 has bits only above the low 32.
  for (long long key : {0LL, 0x1BADB002LL, -1LL, 0x700000000LL}) {
    for (int i = 0; kArrayLetters[i]; ++i) {
      SCOPED_TRACE(std::string(1, kArrayLetters[i]) + " key " + std::to_string(key));
      auto f = ArrayFrom(kArrayLetters[i], values[i]);
      TempFile tmp;
      WriteArray(*f, key, tmp);
      clsFile file;
      ASSERT_TRUE(tmp.Open(file, "rb"));
      auto back = MakeField(kArrayLetters[i]);
      back->Read(key, file);
      EXPECT_EQ(back->CompareValue(f.get()), 0);
      // CompareValue ignores letter case in texts, so the exact text is checked too.
      EXPECT_EQ(Elements(*back), Elements(*f));
      EXPECT_FALSE(file.HasFormatError());
      // A result of -1 here means the end of the file: Read took exactly the bytes that Write
      // produced.
      EXPECT_EQ(file.GetByte(), -1);
    }
  }
}

TEST(ArrayField, FileFormBytes) {
  TempFile tmp;
  // The count comes first, then four bytes per int, low byte first.
  EXPECT_EQ(WriteArray(*ArrayFrom('l', "1,-1"), 0, tmp),
            (std::vector<unsigned char>{2, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // "ab," is one element, stored as the count 1, the length 2 and the characters.
  EXPECT_EQ(WriteArray(*ArrayFrom('t', "ab,"), 0, tmp), (std::vector<unsigned char>{1, 2, 'a', 'b'}));
  EXPECT_EQ(WriteArray(*MakeField('d'), 0, tmp), (std::vector<unsigned char>{0}));
}

TEST(ArrayField, ReadAppendsAfterHeldElements) {
  TempFile tmp;
  WriteArray(*ArrayFrom('l', "4,5"), 0, tmp);
  auto f = ArrayFrom('l', "1");
  clsFile file;
  ASSERT_TRUE(tmp.Open(file, "rb"));
  // Read adds to the held elements instead of replacing them. A caller that wants only the stored
  // ones must begin with an empty array, as the round-trip test does.
  f->Read(0, file);
  EXPECT_EQ(Elements(*f), "1|4|5");
  tmp.SetBytes({0});
  ASSERT_TRUE(tmp.Open(file, "rb"));
  f->Read(0, file);
  EXPECT_EQ(f->GetCount(), 3);
}

// A damaged count must not size anything: reading stops where the data ends.
TEST(ArrayField, ImpossibleCountsStopAtTheEndOfTheData) {
  // The count is a varint with seven bits per byte, low bits first. Four FF bytes give 28 one bits
  // and 07 gives three more, which makes 2^31-1; with 0F as the last byte all 32 bits are set,
  // which is -1 as an int.
  const struct {
    char letter;
    std::vector<unsigned char> bytes;
    const char* elements;
  } cases[] = {
      // count 2^31-1, two ints, then a cut third one
      {'l', {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0}, "1|2"},
      // count 2^31-1, then empty texts until the end
      {'t', {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 1, 'x', 0}, "|x|"},
      {'d', {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0}, ""},
      // a negative count reads nothing
      {'l', {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    TempFile tmp;
    tmp.SetBytes(c.bytes);
    clsFile file;
    ASSERT_TRUE(tmp.Open(file, "rb"));
    auto f = MakeField(c.letter);
    f->Read(0, file);
    // An element cut short is dropped: the bytes 3, 0 at the end of the first case are half an int
    // and add nothing.
    EXPECT_EQ(Elements(*f), c.elements);
  }
  // A stored text longer than the file holds ends the array too.
  TempFile tmp;
  // The count is 3 and the first text is "a". The second claims 16 characters where one byte is
  // left, so it is dropped and the file keeps a format error.
  tmp.SetBytes({3, 1, 'a', 0x10, 'b'});
  clsFile file;
  ASSERT_TRUE(tmp.Open(file, "rb"));
  auto t = MakeField('t');
  t->Read(0, file);
  EXPECT_EQ(Elements(*t), "a");
  EXPECT_TRUE(file.HasFormatError());
}
