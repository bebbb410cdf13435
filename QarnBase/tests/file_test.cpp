// Tests of clsFile: varints, tagged records, strings and errors.
#include "QarnBase/file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QarnBase/datetime.h"
#include "QarnBase/exception.h"
#include "QarnBase/tests/test_support.h"

namespace qarnbase {
namespace {

namespace fs = std::filesystem;

using test::S;

class FileTest : public ::testing::Test {
 protected:
  // A library path inside the test folder (joined with '\').
  clsString Path(const std::string& name) const { return tmp_.LibPath(name); }
  std::string OsName(const std::string& name) const { return tmp_.Path(name); }

  std::string Contents(const std::string& name) const { return tmp_.Read(name); }
  void Put(const std::string& name, const std::string& bytes) const { tmp_.Write(name, bytes); }
  // Writes through a fresh clsFile and returns the bytes on disk.
  template <class F>
  std::string Written(F write) {
    clsFile f;
    EXPECT_TRUE(f.Open(Path("w.bin"), "wb"));
    write(f);
    f.Close();
    return Contents("w.bin");
  }

  test::TempDir tmp_{"qarn_file"};
};

struct VarIntCase {
  int value;
  std::string bytes;
};
const VarIntCase kVarInts[] = {
    {0, std::string("\x00", 1)},
    {1, "\x01"},
    {127, "\x7F"},
    {128, "\x80\x01"},
    {300, "\xAC\x02"},
    {16383, "\xFF\x7F"},
    {16384, "\x80\x80\x01"},
    {-1, "\xFF\xFF\xFF\xFF\x0F"},
    {0x11AA22BB, "\xBB\xC5\xA8\x8D\x01"},
    {INT_MIN, "\x80\x80\x80\x80\x08"},
};

TEST_F(FileTest, VarIntBytesAndRoundTrip) {
  for (const auto& c : kVarInts) {
    int count = 0;
    EXPECT_EQ(Written([&](clsFile& f) { count = f.WriteVarInt(c.value); }), c.bytes) << c.value;
    EXPECT_EQ(count, int(c.bytes.size()));

    char buffer[5];
    EXPECT_EQ(std::string(buffer, size_t(EncodeVarInt(buffer, unsigned(c.value)))), c.bytes);
    clsString appended("x");
    appended.AppendVarInt(unsigned(c.value));
    EXPECT_EQ(S(appended), "x" + c.bytes);

    clsFile f;
    ASSERT_TRUE(f.Open(Path("w.bin"), "rb"));
    EXPECT_EQ(f.ReadVarInt(), c.value);
    EXPECT_EQ(f.GetByte(), -1);
    EXPECT_TRUE(f.IsOk()) << "the end of the file is not an error";
  }
}

TEST_F(FileTest, TruncatedAndOverlongVarInts) {
  struct Case {
    std::string bytes;
    bool formatError;
  } cases[] = {
      {"\x80", false},  // ends before the last byte
      {"\xAC", false},
      {"\xFF\xFF\xFF\xFF\xFF\x01", true},  // a sixth byte: corrupt
      {"\x80\x80\x80\x80\x80\x00", true},
      // Bits above 32 in the fifth byte: corrupt, not the value without them.
      {"\x80\x80\x80\x80\x10", true},
      {"\x80\x80\x80\x80\x70", true},
      {"\xFF\xFF\xFF\xFF\x1F", true},
  };
  for (const auto& c : cases) {
    Put("v.bin", c.bytes);
    clsFile f;
    ASSERT_TRUE(f.Open(Path("v.bin"), "rb"));
    EXPECT_EQ(f.ReadVarInt(), 0);
    EXPECT_EQ(f.HasFormatError(), c.formatError);
    EXPECT_EQ(f.IsOk(), !c.formatError);
  }
}

TEST_F(FileTest, TaggedRecords) {
  EXPECT_EQ(Written([](clsFile& f) { EXPECT_TRUE(f.WriteInt(300)); }), "\x01\xAC\x02");
  EXPECT_EQ(Written([](clsFile& f) { EXPECT_TRUE(f.WriteData("ab", -1)); }),
            "\x06\x04\x02"
            "ab");
  EXPECT_EQ(Written([](clsFile& f) { EXPECT_TRUE(f.WriteData("a\0b", 3)); }), std::string("\x06\x04\x03"
                                                                                          "a\0b",
                                                                                          6));
  EXPECT_EQ(Written([](clsFile& f) {
              f.WriteCounter();
              f.WriteCounter();
            }),
            "\x01\x01\x01\x02");
}

TEST_F(FileTest, KeyedStrings) {
  const clsString text("segreto");
  EXPECT_EQ(Written([&](clsFile& f) { EXPECT_TRUE(f.WriteString(0, text)); }), "\x07segreto");

  const long long key = 0x12345678;
  const std::string scrambled = Written([&](clsFile& f) { EXPECT_TRUE(f.WriteString(key, text)); });
  ASSERT_EQ(scrambled.size(), 8u);
  EXPECT_EQ(scrambled[0], 7) << "the length stays plain";
  EXPECT_NE(scrambled.substr(1), "segreto");
  EXPECT_EQ(S(text), "segreto") << "the caller's text is not changed";

  clsFile f;
  ASSERT_TRUE(f.Open(Path("w.bin"), "rb"));
  clsString back;
  EXPECT_TRUE(f.ReadString(key, back));
  EXPECT_EQ(S(back), "segreto");

  // After an earlier error the file still reads in step and texts come back
  // plain; the result reports the error.
  Put("late.bin", "\x80\x80\x80\x80\x80\x00" + scrambled + "\x02ok");
  ASSERT_TRUE(f.Open(Path("late.bin"), "rb"));
  EXPECT_EQ(f.ReadVarInt(), 0);
  EXPECT_FALSE(f.ReadString(key, back));
  EXPECT_EQ(S(back), "segreto");
  EXPECT_FALSE(f.ReadString(0, back));
  EXPECT_EQ(S(back), "ok");
}

// A store of one buffer: a string that freed or reallocated a buffer it
// borrowed from here would break the heap (and the address checker says so).
struct BufferStore : clsStringStore {
  std::vector<char> bytes = std::vector<char>(256, '\x55');
  size_t used = 0;
  char* TakeText(size_t n) override {
    if (n > 32) return nullptr;  // the heap's
    char* p = bytes.data() + used;
    used += (n + 7) & ~size_t{7};
    return p;
  }
  bool Holds(const clsString& s) const {
    return s.Data() >= bytes.data() && s.Data() < bytes.data() + bytes.size();
  }
};

TEST_F(FileTest, TextsReadIntoAStoreStayThereUntilTheyLeaveIt) {
  const long long key = 0x5eed;
  const std::string scrambled = Written([&](clsFile& f) {
    for (const char* text :
         {"segreto", "ok", "abc", "", "kept", "last", "stays", "a text longer than the store takes"})
      f.WriteString(key, clsString(text));
  });
  clsFile f;
  ASSERT_TRUE(f.Open(Path("w.bin"), "rb"));
  BufferStore store;
  // stays is destroyed borrowing: its buffer is not freed.
  clsString grown, moved, assigned, empty, kept, replaced, stays;
  for (clsString* text : {&grown, &moved, &assigned, &empty, &kept, &replaced, &stays})
    EXPECT_TRUE(f.ReadString(key, *text, &store));
  const size_t stored = 16 + 5 * 8;  // "segreto" takes 16 bytes, the others 8
  EXPECT_EQ(store.used, stored) << "the empty text takes nothing";
  for (const clsString* text : {&grown, &moved, &assigned, &kept, &replaced, &stays})
    EXPECT_TRUE(store.Holds(*text));
  EXPECT_EQ(S(grown), "segreto") << "unscrambled where it lies";
  EXPECT_FALSE(empty.HasBuffer());
  clsString refused;
  EXPECT_TRUE(f.ReadString(key, refused, &store));
  EXPECT_FALSE(store.Holds(refused));
  EXPECT_EQ(S(refused), "a text longer than the store takes");
  EXPECT_EQ(store.used, stored);

  // Read again, a string keeps the buffer it has while the text fits, and
  // the store gives nothing more.
  const char* where = grown.Data();
  f.Seek(0);
  EXPECT_TRUE(f.ReadString(key, replaced, &store));  // "segreto" into the room of "last"
  EXPECT_FALSE(store.Holds(replaced));
  EXPECT_EQ(S(replaced), "segreto");
  f.Seek(0);
  EXPECT_TRUE(f.ReadString(key, grown, &store));
  EXPECT_EQ(grown.Data(), where);
  EXPECT_EQ(store.used, stored);

  // What fits stays in place; what outgrows the buffer moves to the heap.
  grown = "short";
  EXPECT_TRUE(store.Holds(grown));
  grown.Append(" then longer");
  EXPECT_FALSE(store.Holds(grown));
  EXPECT_EQ(S(grown), "short then longer");
  replaced = clsString('x', 40);
  EXPECT_FALSE(store.Holds(replaced));
  EXPECT_EQ(S(replaced), std::string(40, 'x'));

  // A move copies a borrowed text out and leaves the source without buffer,
  // so no string outlives the store holding its bytes.
  clsString taken(std::move(moved));
  EXPECT_FALSE(store.Holds(taken));
  EXPECT_EQ(S(taken), "ok");
  EXPECT_FALSE(moved.HasBuffer());
  clsString target("heap");
  target = std::move(assigned);
  EXPECT_FALSE(store.Holds(target));
  EXPECT_EQ(S(target), "abc");
  EXPECT_FALSE(assigned.HasBuffer());
  std::swap(kept, taken);
  EXPECT_EQ(S(kept), "ok");
  EXPECT_EQ(S(taken), "kept");
  EXPECT_FALSE(store.Holds(taken));
  // A heap text moved into a borrowing string takes its place.
  clsString fromHeap("from the heap");
  replaced = std::move(fromHeap);
  EXPECT_EQ(S(replaced), "from the heap");
  EXPECT_EQ(S(stays), "stays");
}

TEST_F(FileTest, StringLengthLimits) {
  // 0xA00000 (10 MiB) is read; 0xA00001 throws and leaves the file after the length.
  Put("max.bin", std::string("\x80\x80\x80\x05", 4) + std::string(0xA00000, 'q'));
  clsFile f;
  ASSERT_TRUE(f.Open(Path("max.bin"), "rb"));
  clsString s;
  EXPECT_TRUE(s.Read(f));
  EXPECT_EQ(s.Length(), 0xA00000);

  Put("over.bin", std::string("\x81\x80\x80\x05", 4) + "abc");
  ASSERT_TRUE(f.Open(Path("over.bin"), "rb"));
  try {
    s.Read(f);
    FAIL() << "no exception";
  } catch (const clsException& e) {
    EXPECT_STREQ(e.what(), "clsString: length overflow!");
  }
  EXPECT_EQ(f.Tell(), 4);

  // The writer holds the same limit: the longest text goes and comes back,
  // one byte more is refused before anything is written.
  for (int n : {clsFile::kMaxStringLength, clsFile::kMaxStringLength + 1}) {
    SCOPED_TRACE(n);
    clsString text;
    text.Assign(n, std::string(static_cast<size_t>(n), 'w').data(), 0);
    ASSERT_TRUE(f.Open(Path("written.bin"), "wb"));
    bool written = false;
    try {
      written = f.WriteString(0x1234, text);
    } catch (const clsException& e) {
      EXPECT_STREQ(e.what(), clsFile::kTextTooLong);
    }
    EXPECT_EQ(f.Tell(), written ? n + 4 : 0);
    f.Close();
    EXPECT_EQ(written, n <= clsFile::kMaxStringLength);
    if (!written) continue;
    ASSERT_TRUE(f.Open(Path("written.bin"), "rb"));
    clsString back;
    EXPECT_TRUE(f.ReadString(0x1234, back));
    EXPECT_TRUE(back.Match(text, qarnbase::scExact));
  }
}

TEST_F(FileTest, StoredLengthBeyondTheEndIsCorruption) {
  // Too long for what follows, and negative (-1 as a 5-byte varint).
  for (const std::string& bytes : {std::string("\x05"
                                               "abc"),
                                   std::string("\x80\x80\x04"
                                               "abc"),
                                   std::string("\xFF\xFF\xFF\xFF\x0F"
                                               "abc")}) {
    Put("short.bin", bytes);
    clsFile f;
    ASSERT_TRUE(f.Open(Path("short.bin"), "rb"));
    clsString s("old");
    EXPECT_FALSE(s.Read(f));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(f.HasFormatError());
    EXPECT_FALSE(f.IsOk());
  }
  // The raw read of n bytes still gives what there is.
  Put("raw.bin", "abc");
  clsFile f;
  ASSERT_TRUE(f.Open(Path("raw.bin"), "rb"));
  clsString s;
  EXPECT_TRUE(s.Read(f, 10));
  EXPECT_EQ(S(s), "abc");
  EXPECT_FALSE(s.Read(f, 10)) << "nothing left";
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_FALSE(s.Read(f, -1));
}

TEST_F(FileTest, StringWrites) {
  int n = -1;
  EXPECT_EQ(Written([&](clsFile& f) { n = clsString().Write(f, true); }), std::string("\x00", 1));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Written([&](clsFile& f) { n = clsString("hey").Write(f, true); }), "\x03hey");
  EXPECT_EQ(n, 4);
  EXPECT_EQ(Written([&](clsFile& f) { n = clsString("hey").Write(f, false); }), "hey");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Written([&](clsFile& f) { EXPECT_FALSE(f.Write(clsString())); }), "");
}

TEST_F(FileTest, DatesAsKeyedStrings) {
  const clsDateTime date(2021, 7, 17, 10, 20, 30500);
  const std::string bytes = Written([&](clsFile& f) { f.WriteDateTime(0, date); });
  EXPECT_EQ(bytes, "\x08\x07\xE5\x07\x11\x0A\x14\x77\x24");
  EXPECT_EQ(Written([&](clsFile& f) { f.WriteDateTime(99, clsDateTime()); }), std::string("\x00", 1));

  Written([&](clsFile& f) { f.WriteDateTime(99, date); });
  clsFile f;
  ASSERT_TRUE(f.Open(Path("w.bin"), "rb"));
  clsDateTime back;
  EXPECT_TRUE(f.ReadDateTime(99, back));
  EXPECT_EQ(back.GetRaw(), date.GetRaw());

  // Old archives store a plain little-endian day number.
  Put("old.bin", std::string("\x30\x44\x0B\x00", 4));  // 738352
  ASSERT_TRUE(f.Open(Path("old.bin"), "rb"));
  f.SetOldDateFormat(true);
  EXPECT_TRUE(f.ReadDateTime(0, back));
  EXPECT_EQ(back.GetRaw(), clsDateTime(2021, 7, 17).GetRaw());

  // The format belongs to the file: a second file read at the same time
  // keeps the current form, and a new Open starts without it.
  Written([&](clsFile& w) { w.WriteDateTime(0, date); });
  clsFile current;
  ASSERT_TRUE(current.Open(Path("w.bin"), "rb"));
  ASSERT_TRUE(f.Open(Path("old.bin"), "rb"));
  f.SetOldDateFormat(true);
  EXPECT_TRUE(current.ReadDateTime(0, back));
  EXPECT_EQ(back.GetRaw(), date.GetRaw());
  EXPECT_TRUE(f.ReadDateTime(0, back));
  EXPECT_EQ(back.GetRaw(), clsDateTime(2021, 7, 17).GetRaw());
  ASSERT_TRUE(f.Open(Path("w.bin"), "rb"));
  EXPECT_FALSE(f.OldDateFormat());
}

TEST_F(FileTest, FormatErrorSaysWhereAndAtWhichOffset) {
  // Two good varints, then an overlong one: the report names ReadVarInt and
  // the position it stopped at; a later report does not replace it.
  Put("bad.bin", std::string("\x01\x02\x80\x80\x80\x80\x10\x80\x80\x80\x80\x80\x00", 13));
  clsFile f;
  ASSERT_TRUE(f.Open(Path("bad.bin"), "rb"));
  EXPECT_EQ(f.FormatErrorOffset(), -1);
  EXPECT_TRUE(f.FormatErrorText().IsEmpty());
  EXPECT_EQ(f.ReadVarInt(), 1);
  EXPECT_EQ(f.ReadVarInt(), 2);
  EXPECT_EQ(f.ReadVarInt(), 0);
  EXPECT_EQ(f.FormatErrorOffset(), 7);
  EXPECT_NE(std::string(f.FormatErrorWhere().function_name()).find("ReadVarInt"), std::string::npos);
  EXPECT_EQ(f.ReadVarInt(), 0);
  EXPECT_EQ(f.FormatErrorOffset(), 7);
  const std::string text = S(f.FormatErrorText());
  EXPECT_EQ(text.rfind("corrupt data at offset 7 (", 0), 0u) << text;
  EXPECT_NE(text.find("file.cpp:"), std::string::npos) << text;

  // A reader above the file reports through the same call, with its own place.
  ASSERT_TRUE(f.Open(Path("bad.bin"), "rb"));
  EXPECT_FALSE(f.HasFormatError()) << "Open starts clean";
  f.GetByte();
  const int line = __LINE__ + 1;
  f.SetFormatError();
  EXPECT_EQ(f.FormatErrorOffset(), 1);
  EXPECT_EQ(int(f.FormatErrorWhere().line()), line);
  EXPECT_FALSE(f.IsOk());
  f.Close();
  EXPECT_EQ(f.FormatErrorOffset(), -1);
}

TEST_F(FileTest, DamageStopsAReaderWithItsTextAndKeepsTheFirstPlace) {
  // A text length above the 10 MiB limit, after one good varint: the reader
  // throws its text, and the file says where it stood.
  Put("long.bin", std::string("\x07\x81\x80\x80\x05", 5));
  clsFile f;
  ASSERT_TRUE(f.Open(Path("long.bin"), "rb"));
  EXPECT_EQ(f.ReadVarInt(), 7);
  clsString text;
  try {
    f.ReadString(0, text);
    ADD_FAILURE() << "no exception";
  } catch (const clsCorruptData& e) {
    EXPECT_STREQ(e.what(), clsFile::kTextTooLong);
    EXPECT_EQ(e.Damage().Offset(), 5);
  }
  EXPECT_TRUE(f.HasFormatError());
  EXPECT_STREQ(f.Damage().Reason().c_str(), clsFile::kTextTooLong);
  EXPECT_EQ(f.FormatErrorOffset(), 5);

  // A reader above a low-level report names it and stops: the place stays
  // the first one, the text is the reader's.
  ASSERT_TRUE(f.Open(Path("long.bin"), "rb"));
  f.GetByte();
  f.SetFormatError();
  f.GetByte();
  EXPECT_THROW(f.Corrupt("bad row"), clsException);
  EXPECT_EQ(f.FormatErrorOffset(), 1);
  EXPECT_EQ(S(f.Damage().Reason()), "bad row");
  EXPECT_THROW(f.Corrupt("later echo"), clsCorruptData);
  EXPECT_EQ(S(f.Damage().Reason()), "bad row") << "the first text stays";
}

TEST_F(FileTest, WithoutAStream) {
  clsFile f;
  EXPECT_FALSE(f.Open(clsString(), "rb"));
  EXPECT_FALSE(f.Open(Path("missing.bin"), "rb"));
  EXPECT_FALSE(f.IsOk());
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_TRUE(f.Seek(-5));
  EXPECT_FALSE(f.Seek(0));
  EXPECT_FALSE(f.SeekBegin());
  EXPECT_EQ(f.GetByte(), -1);
  EXPECT_EQ(f.ReadVarInt(), 0);
  EXPECT_EQ(f.WriteVarInt(1), 0);
  EXPECT_FALSE(f.PutByte(1));
  EXPECT_FALSE(f.WriteInt(1));
  char b[4];
  EXPECT_EQ(f.Read(b, 4), 0);
  EXPECT_FALSE(f.ReadInt32(0, b));
  clsString text("kept?");
  EXPECT_FALSE(f.ReadString(0, text));
  EXPECT_FALSE(text.HasBuffer());
  EXPECT_TRUE(f.Close());
}

TEST_F(FileTest, PositioningAndMixedReads) {
  Put("p.bin", std::string("\x01\x02\x03\x04\x05\x06", 6));
  clsFile f;
  ASSERT_TRUE(f.Open(Path("p.bin"), "rb"));
  EXPECT_TRUE(f.Seek(2));
  EXPECT_EQ(f.GetByte(), 3);
  EXPECT_TRUE(f.Seek(-5));
  EXPECT_EQ(f.Tell(), 3);
  EXPECT_EQ(f.Remaining(), 3);
  EXPECT_TRUE(f.SeekEnd());
  EXPECT_EQ(f.Tell(), 6);
  EXPECT_TRUE(f.SeekBegin());
  unsigned char v[4];
  EXPECT_TRUE(f.ReadInt32(0, v));
  EXPECT_EQ(v[3], 4);
  EXPECT_FALSE(f.ReadInt32(0, v)) << "only 2 bytes left";
}

// Reads of a few bytes and longer ones give the same: the bytes there, as
// many as the file still holds, then nothing.
TEST_F(FileTest, ReadsStopAtTheEndWhateverTheirSize) {
  std::string bytes(40, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xF0 - i);
  Put("r.bin", bytes);
  constexpr int kSmall = clsFile::kSmallRead;
  const struct {
    int at, count, got;
  } cases[] = {{0, 1, 1},       {0, kSmall, kSmall}, {0, kSmall + 1, kSmall + 1},   {39, 1, 1},
               {39, kSmall, 1}, {30, kSmall, 10},    {40 - kSmall, kSmall, kSmall}, {30, kSmall + 1, 10},
               {40, kSmall, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + " " + std::to_string(c.count));
    clsFile f;
    ASSERT_TRUE(f.Open(Path("r.bin"), "rb"));
    ASSERT_TRUE(f.Seek(c.at));
    char got[64] = {};
    ASSERT_EQ(f.Read(got, c.count), c.got);
    EXPECT_EQ(std::string(got, static_cast<size_t>(c.got)), bytes.substr(static_cast<size_t>(c.at), c.got));
    EXPECT_EQ(got[c.got], 0) << "nothing written past what was read";
    EXPECT_EQ(f.Read(got, c.count), c.at + c.got < 40 ? std::min(c.count, 40 - c.at - c.got) : 0);
  }
}

// A large file is read through a buffer of its own: reads across the
// buffer's edge, positions and seeks give the file's bytes, and the same
// object then reads a small file as before.
TEST_F(FileTest, LargeFileReadsAcrossItsBuffer) {
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  Put("large.bin", bytes);
  Put("small.bin", "xyz");
  clsFile f;
  ASSERT_TRUE(f.Open(Path("large.bin"), "rb"));
  for (const long long at : {0LL, (1LL << 20) - 3, (2LL << 20) - 1, 3LL << 19}) {
    ASSERT_TRUE(f.SeekBegin());
    ASSERT_TRUE(f.Seek(at));
    char got[8];
    ASSERT_EQ(f.Read(got, 8), 8) << at;
    EXPECT_EQ(std::string(got, 8), bytes.substr(static_cast<size_t>(at), 8)) << at;
    EXPECT_EQ(f.Tell(), at + 8);
  }
  ASSERT_TRUE(f.Open(Path("small.bin"), "rb"));
  EXPECT_EQ(f.GetByte(), 'x');
  EXPECT_EQ(f.Remaining(), 2);
}

TEST_F(FileTest, StaticHelpersGoThroughOsPaths) {
  // A library path: '\' separators and a Windows-1252 letter (e with grave).
  fs::create_directory(tmp_.Dir() / "sub");
  const clsString name = Path("sub\\f\xE8.bin");
  EXPECT_FALSE(clsFile::Exists(name));
  EXPECT_EQ(clsFile::GetSize(name), -1);
  {
    clsFile f;
    ASSERT_TRUE(f.Open(name, "wb"));
  }
  EXPECT_TRUE(fs::exists(tmp_.Dir() / "sub" / "f\xC3\xA8.bin")) << "UTF-8 name with '/' on disk";
  EXPECT_TRUE(clsFile::Exists(name));
  EXPECT_EQ(clsFile::GetSize(name), 0);

  Put("five.bin", "12345");
  EXPECT_EQ(clsFile::GetSize(Path("five.bin")), 5);
  EXPECT_TRUE(clsFile::Rename(Path("five.bin"), name));
  EXPECT_EQ(clsFile::GetSize(name), 5);
  EXPECT_FALSE(clsFile::Exists(Path("five.bin")));
  EXPECT_TRUE(clsFile::Remove(name));
  EXPECT_FALSE(clsFile::Remove(name));
  EXPECT_FALSE(clsFile::Exists(clsString()));
  EXPECT_FALSE(clsFile::Exists(Path("sub"))) << "a folder is not a file";
  EXPECT_EQ(clsFile::GetSize(Path("sub")), -1);
}

struct Int64Case {
  long long value;
  std::string bytes;
};
const Int64Case kInt64Fields[] = {
    {0, std::string("\x00", 1)},
    {300, "\x02\x2C\x01"},
    {-300, "\xFE\x2C\x01"},
    {-1, "\xFF\x01"},
    {-256, std::string("\xFE\x00\x01", 3)},
    {LLONG_MIN, std::string("\xF8\x00\x00\x00\x00\x00\x00\x00\x80", 9)},
    {LLONG_MAX, "\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F"},
};

TEST(Int64Field, BytesAndRoundTrip) {
  for (const auto& c : kInt64Fields) {
    clsString buffer;
    int cursor = 0;
    ASSERT_TRUE(buffer.AppendInt64Field(c.value, cursor));
    EXPECT_EQ(S(buffer), c.bytes) << c.value;
    EXPECT_EQ(cursor, int(c.bytes.size()));
    EXPECT_EQ(buffer[buffer.Length()], 0);

    long long value = 7;
    int at = 0;
    ASSERT_TRUE(buffer.ReadInt64Field(value, at));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(at, cursor);
  }
}

TEST(Int64Field, BadFieldsFail) {
  for (const std::string& bytes : {std::string("\x09"
                                               "12345678",
                                               9),
                                   std::string("\x02\x2C", 2),
                                   std::string("\xF7"
                                               "12345678",
                                               9),
                                   std::string()}) {
    clsString buffer;
    buffer.SetBytes(bytes.data(), int(bytes.size()));
    long long value = 7;
    int cursor = 0;
    EXPECT_FALSE(buffer.ReadInt64Field(value, cursor));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cursor, 0);
  }
}

TEST(BytesAt, CursorRules) {
  clsString buffer;
  int cursor = 0;
  EXPECT_TRUE(buffer.WriteBytesAt("abc", 0, cursor));
  EXPECT_FALSE(buffer.WriteBytesAt("abc", -1, cursor));
  int negative = -1;
  EXPECT_FALSE(buffer.WriteBytesAt("abc", 3, negative));
  EXPECT_TRUE(buffer.WriteBytesAt("abc", 3, cursor));
  EXPECT_EQ(cursor, 3);
  cursor = 1;
  EXPECT_TRUE(buffer.WriteBytesAt("XY", 2, cursor));  // inside: length stays
  EXPECT_EQ(S(buffer), "aXY");
  cursor = 5;
  EXPECT_TRUE(buffer.WriteBytesAt("Z", 1, cursor));  // past the end: a zero gap
  EXPECT_EQ(S(buffer), std::string("aXY\0\0Z", 6));

  char out[4] = {};
  int at = 4;
  EXPECT_FALSE(buffer.ReadBytesAt(out, 3, at));
  EXPECT_EQ(at, 4);
  EXPECT_TRUE(buffer.ReadBytesAt(out, 2, at));
  EXPECT_EQ(std::string(out, 2), std::string("\0Z", 2));
  EXPECT_EQ(at, 6);
  EXPECT_TRUE(buffer.ReadBytesAt(out, 0, at));
  at = -1;
  EXPECT_FALSE(buffer.ReadBytesAt(out, 1, at));
}

}  // namespace
}  // namespace qarnbase
