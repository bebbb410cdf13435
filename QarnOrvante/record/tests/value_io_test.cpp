// Tests of the values' file and packet forms.
#include "QarnOrvante/record/value_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QarnOrvante/record/blob_id.h"
#include "QarnOrvante/record/tests/temp_file.h"

using namespace orvante;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsString;
using Bytes = std::vector<unsigned char>;

namespace {

// The file form of one value under a key, as stored.
template <class T>
Bytes FileForm(const T& value, long long key = 0) {
  TempFile tmp;
  clsFile file;
  EXPECT_TRUE(tmp.Open(file, "wb"));
  EXPECT_EQ(WriteValue(file, key, &value), 1);
  // The file is closed before Bytes() opens the same path through its own stream, so output still
  // held by clsFile cannot be missed.
  file.Close();
  return tmp.Bytes();
}

// The buffer starts with one byte that the result skips, so the helper also relies on
// WriteValueImage appending rather than replacing.
template <class T>
Bytes Image(const T& value, long long key = 0) {
  clsString buffer("x");
  WriteValueImage(key, buffer, &value);
  return Bytes(buffer.Data() + 1, buffer.Data() + buffer.Length());
}

// Writes the values under the key and reads them back under the same key.
template <class T>
void ExpectRoundTrip(const std::vector<T>& values, long long key) {
  TempFile tmp;
  clsFile file;
  ASSERT_TRUE(tmp.Open(file, "wb"));
  for (const T& v : values) ASSERT_EQ(WriteValue(file, key, &v), 1);
  file.Close();
  ASSERT_TRUE(tmp.Open(file, "rb"));
  for (const T& v : values) {
    T back{};
    ASSERT_TRUE(ReadValue(file, key, &back));
    // Padding inside a clsCurrency need not match between equal amounts, so its members are
    // compared. The other types are compared byte for byte.
    if constexpr (std::is_same_v<T, clsCurrency>) {
      EXPECT_EQ(back.GetMantissa(), v.GetMantissa());
      EXPECT_EQ(back.GetDecimals(), v.GetDecimals());
    } else {
      EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << "key " << key;
    }
  }
  T extra{};
  EXPECT_FALSE(ReadValue(file, key, &extra));  // nothing left
}

// Besides zero, the keys include negative ones and 0x100000000, whose low 32 bits are all zero.
constexpr long long kKeys[] = {0, 0x12345678, -1, 0x100000000LL, -987654321};

}  // namespace

TEST(ValueFileForm, PlainBytesUnderKeyZero) {
  // Values are stored low byte first: -2 as a short is 0xFFFE and gives FE FF, and 1.0 is
  // 0x3FF0000000000000, so its 3F comes last.
  EXPECT_EQ(FileForm(1), (Bytes{0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(FileForm(short{-2}), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(FileForm(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(FileForm(true), (Bytes{0x01}));
  EXPECT_EQ(FileForm('A'), (Bytes{0x41}));
  EXPECT_EQ(FileForm(1.0f), (Bytes{0, 0, 0x80, 0x3F}));
  EXPECT_EQ(FileForm(0x0102030405060708ULL), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(ValueFileForm, CurrencyPaddingIsZero) {
  // The four bytes after the decimals carry nothing and must never carry
  // leftover memory into a file.
  const clsCurrency amount = clsCurrency::FromMantissa(1234, 2);
  // 1234 is 0x04D2, so the eight-byte mantissa starts D2 04. The decimals, 2, take the next four
  // bytes and the last four are the padding.
  const Bytes expected{0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(FileForm(amount), expected);
  EXPECT_EQ(Image(amount), expected);
}

TEST(ValueFileForm, ScrambledPerValue) {
  const Bytes once = FileForm(123456, 0x5A5A1234);
  EXPECT_NE(once, FileForm(123456));
  // Each value starts the scrambler afresh: the same int twice stores the
  // same 4 bytes twice.
  TempFile tmp;
  clsFile file;
  ASSERT_TRUE(tmp.Open(file, "wb"));
  const int v = 123456;
  WriteValue(file, 0x5A5A1234, &v);
  WriteValue(file, 0x5A5A1234, &v);
  file.Close();
  Bytes twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(tmp.Bytes(), twice);
  // A key with only the high half set is still a key for the file form.
  EXPECT_NE(FileForm(v, 0x100000000LL), FileForm(v));
}

TEST(ValueFileForm, RoundTripsUnderAnyKey) {
  for (long long key : kKeys) {
    SCOPED_TRACE(key);
    // The smallest int is written as a difference because 2147483648 itself does not fit an int.
    ExpectRoundTrip<int>({0, 1, -1, 2147483647, -2147483647 - 1}, key);
    ExpectRoundTrip<short>({0, -2, 32767, -32768}, key);
    ExpectRoundTrip<char>({'\0', 'A', '\xFF'}, key);
    ExpectRoundTrip<bool>({false, true}, key);
    ExpectRoundTrip<float>({0.0f, 0.1f, -3.5e30f}, key);
    ExpectRoundTrip<double>({0.0, 1.0, -2.5e-300}, key);
    ExpectRoundTrip<unsigned long long>({0, 18446744073709551615ULL}, key);
    ExpectRoundTrip<clsCurrency>({clsCurrency::FromMantissa(-99999, 3), clsCurrency(12.34, 2)}, key);
  }
}

TEST(ValueFileForm, FailuresChangeNothing) {
  clsFile closed;
  int v = 7;
  EXPECT_EQ(WriteValue(closed, 0, &v), 0);
  EXPECT_FALSE(ReadValue(closed, 0, &v));

  TempFile tmp;
  tmp.SetBytes({0x01, 0x02, 0x03});  // one byte short of an int
  // Plain and keyed reads both have to leave v at 7. Reading straight into the caller's value
  // would already have overwritten three of its four bytes.
  for (long long key : {0LL, 0x1234LL}) {
    clsFile file;
    ASSERT_TRUE(tmp.Open(file, "rb"));
    EXPECT_FALSE(ReadValue(file, key, &v));
    EXPECT_EQ(v, 7);
  }
}

TEST(ValueFileForm, DatesAndTextsAreKeyedStrings) {
  TempFile tmp;
  clsFile file;
  ASSERT_TRUE(tmp.Open(file, "wb"));
  file.WriteDateTime(0, clsDateTime());
  file.WriteDateTime(0, clsDateTime(2021, 7, 17, 10, 30, 15000));
  file.WriteString(0, clsString('z', 200));
  file.Close();
  const Bytes b = tmp.Bytes();
  // The empty date is a single zero length byte. The full date is a length byte and eight data
  // bytes, and the 200 characters need two length bytes, which makes 202.
  ASSERT_EQ(b.size(), 1u + 9u + 202u);
  EXPECT_EQ(b[0], 0x00);
  // Unlike the plain numbers, the date has its high byte first: 2021 is 07 E5, and 15000, the
  // seconds and milliseconds together, is 3A 98.
  EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 10), (Bytes{0x08, 0x07, 0xE5, 7, 17, 10, 30, 0x3A, 0x98}));
  // 200 does not fit in seven bits: its low seven, 0x48, go first with the top bit set to give C8,
  // and the remaining 1 follows.
  EXPECT_EQ(b[10], 0xC8);
  EXPECT_EQ(b[11], 0x01);
}

TEST(ValueImage, WidthsAndValues) {
  // Members end to end with no gaps, as a caller lays out a packed record.
  clsString buffer;
  const int i = -7;
  const short s = 300;
  const char c = 'q';
  const bool b = true;
  const float f = 1.5f;
  const double d = 2.5;
  const unsigned long long u = 1ULL << 40;
  const clsCurrency m = clsCurrency::FromMantissa(-5, 4);
  const clsDateTime when(2020, 2, 29, 23, 59, 59999);
  WriteValueImage(0, buffer, &i);
  WriteValueImage(0, buffer, &s);
  WriteValueImage(0, buffer, &c);
  WriteValueImage(0, buffer, &b);
  WriteValueImage(0, buffer, &f);
  WriteValueImage(0, buffer, &d);
  WriteValueImage(0, buffer, &u);
  WriteValueImage(0, buffer, &m);
  WriteValueImage(0, buffer, &when);
  ASSERT_EQ(buffer.Length(), 4 + 2 + 1 + 1 + 4 + 8 + 8 + 16 + 8);

  const char* p = buffer.Data();
  int i2;
  short s2;
  char c2;
  bool b2;
  float f2;
  double d2;
  unsigned long long u2;
  clsCurrency m2;
  clsDateTime when2;
  // Each read returns the width it used, which moves p to the next member. The image carries no
  // tags, so the reads must follow the order of the writes exactly.
  p += ReadValueImage(0, p, &i2);
  p += ReadValueImage(0, p, &s2);
  p += ReadValueImage(0, p, &c2);
  p += ReadValueImage(0, p, &b2);
  p += ReadValueImage(0, p, &f2);
  p += ReadValueImage(0, p, &d2);
  p += ReadValueImage(0, p, &u2);
  p += ReadValueImage(0, p, &m2);
  p += ReadValueImage(0, p, &when2);
  EXPECT_EQ(p, buffer.Data() + buffer.Length());
  EXPECT_EQ(i2, i);
  EXPECT_EQ(s2, s);
  EXPECT_EQ(c2, c);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(f2, f);
  EXPECT_EQ(d2, d);
  EXPECT_EQ(u2, u);
  EXPECT_EQ(m2.GetMantissa(), -5);
  EXPECT_EQ(m2.GetDecimals(), 4);
  EXPECT_EQ(when2, when);
}

TEST(ValueImage, DamagedBytesGiveValidValues) {
  const unsigned char two = 2;
  bool b = false;
  // Any nonzero byte has to become a proper true. Copying a 2 straight into a bool would leave it
  // with an invalid representation.
  EXPECT_EQ(ReadValueImage(0, &two, &b), 1);
  EXPECT_TRUE(b);
  const unsigned char badDate[8] = {0x07, 0xE5, 13, 40, 0, 0, 0, 0};  // month 13
  clsDateTime d(2000, 1, 1);
  // The full width is still reported for a bad date, so a caller stepping through a record stays
  // aligned. The old value is replaced by the empty date, not kept.
  EXPECT_EQ(ReadValueImage(0, badDate, &d), 8);
  EXPECT_EQ(d, clsDateTime());
}

TEST(ValueImage, OnlyTheLowHalfOfTheKeyCounts) {
  const int v = 0x11223344;
  EXPECT_EQ(Image(v, 0x700000000LL), Image(v));  // low half 0: plain
  EXPECT_NE(Image(v, 0x12345678), Image(v));
  // 0x712345678 has the low half 0x12345678, so the extra 7 above it makes no difference. The file
  // form differs here, since there a high half alone already counts as a key.
  EXPECT_EQ(Image(v, 0x12345678), Image(v, 0x712345678LL));
  // The scrambled image is the keyed scrambler over the plain bytes.
  Bytes plain = Image(v);
  qarnbase::ScrambleBytes(0x12345678, reinterpret_cast<char*>(plain.data()), 4);
  EXPECT_EQ(Image(v, 0x12345678), plain);
}

TEST(ValueImage, TextImageIsTheStringObject) {
  const clsString text("hello, world");
  clsString buffer("ab");  // an odd offset: the object lies unaligned
  // The image holds the string object and not a copy of its characters, so text has to stay alive
  // and unchanged until the image has been read.
  WriteTextImage(0, buffer, &text);
  ASSERT_EQ(buffer.Length(), 2 + kTextImageWidth);
  clsString back;
  EXPECT_EQ(ReadTextImage(0, buffer.Data() + 2, &back), kTextImageWidth);
  EXPECT_STREQ(back.c_str(), "hello, world");
}

TEST(IntPair, VarIntsFirstThenSecond) {
  TempFile tmp;
  clsFile file;
  ASSERT_TRUE(tmp.Open(file, "wb"));
  EXPECT_EQ(clsIntPair(300, -1).Write(file), 1);
  file.Close();
  // 300 is split into seven-bit groups, low group first: 0x2C with the continuation bit gives AC,
  // then 02. -1 is taken as 32 one bits, which fill four FF bytes and leave four bits for 0F.
  EXPECT_EQ(tmp.Bytes(), (Bytes{0xAC, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
  ASSERT_TRUE(tmp.Open(file, "rb"));
  clsIntPair pair;
  EXPECT_EQ(pair.Read(file), 1);
  EXPECT_EQ(pair.first, 300);
  EXPECT_EQ(pair.second, -1);
  EXPECT_EQ(pair.Read(file), 1);  // past the end: zeros
  EXPECT_EQ(pair.first, 0);
  EXPECT_EQ(pair.second, 0);
}

TEST(BlobID, EightBytesLittleEndian) {
  TempFile tmp;
  clsFile file;
  clsBlobID id;
  EXPECT_FALSE(id.Write(file));  // no file open
  ASSERT_TRUE(tmp.Open(file, "wb"));
  id.SetValue(1);
  EXPECT_TRUE(id.Write(file));
  EXPECT_EQ(id.GetSize(), 8);
  file.Close();
  EXPECT_EQ(tmp.Bytes(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));

  ASSERT_TRUE(tmp.Open(file, "rb"));
  // Starting from 99 shows that the read really replaces the value.
  clsBlobID back(99);
  EXPECT_TRUE(back.Read(file));
  EXPECT_EQ(back.GetValue(), 1u);
  // A failed read resets the id to 0, whereas a failed ReadValue leaves the caller's value as it
  // was.
  EXPECT_FALSE(back.Read(file));  // at the end
  EXPECT_EQ(back.GetValue(), 0u);
  clsBlobID cleared(5);
  cleared.Clear();
  EXPECT_EQ(cleared.GetValue(), 0u);
}
