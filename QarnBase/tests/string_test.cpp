// Tests of clsString's storage, editing, comparison and files.
#include "QarnBase/string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "QarnBase/ascii.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/tests/test_support.h"

using namespace qarnbase;

namespace {

using qarnbase::test::S;

// Every public operation leaves a NUL at index Length().
void ExpectTerminated(const clsString& s) {
  // A string without a buffer has no byte to look at. Length() may equal Capacity(), so the
  // terminator needs room beyond the counted capacity.
  if (s.HasBuffer()) {
    EXPECT_EQ(s.Data()[s.Length()], '\0');
  }
  EXPECT_LE(s.Length(), s.Capacity());
}

class StringFile : public ::testing::Test {
 protected:
  test::TempDir tmp_{"qarn_string_test"};
  // Built from tmp_, which must stay declared first because members are initialised in declaration
  // order.
  const std::string dir_ = tmp_.String();
};

}  // namespace

// ----- storage and the growth rule -----

TEST(StringStorage, DefaultHasNoBuffer) {
  clsString s;
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 0);
  // Even without a buffer c_str() gives a readable empty text, while HasBuffer() still tells the
  // two states apart.
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_FALSE(clsString::Empty().HasBuffer());
  // Equal addresses show that Empty() hands out one shared object and not a new one per call.
  EXPECT_EQ(&clsString::Empty(), &clsString::Empty());
}

TEST(StringStorage, AssignReusesBufferAndReserveAtCapacityReplacesIt) {
  clsString s;
  // Five bytes get a capacity of 5 + 2 = 7; the three bytes assigned next fit below that, so the
  // capacity does not shrink.
  s.Assign(5, "hello", 0);
  EXPECT_EQ(s.Capacity(), 7);
  s.Assign(3, "abc", 0);
  EXPECT_EQ(s.Capacity(), 7);
  EXPECT_EQ(S(s), "abc");
  // A request equal to the capacity replaces the buffer; the capacity stays.
  EXPECT_TRUE(s.Reserve(7, true));
  EXPECT_EQ(s.Capacity(), 7);
  EXPECT_EQ(S(s), "abc");
  // Below the capacity nothing changes except that no keep empties.
  EXPECT_TRUE(s.Reserve(3, false));
  EXPECT_EQ(s.Capacity(), 7);
  EXPECT_EQ(s.Length(), 0);
  ExpectTerminated(s);
}

TEST(StringStorage, AppendCapacitySequence) {
  clsString s;
  s.Append("ab", 2);  // behaves as Assign: capacity n + 2
  EXPECT_EQ(s.Capacity(), 4);
  // The length becomes 3, still below the capacity of 4. Once the text has outgrown its first
  // buffer, the reported capacity equals the length after each append: 5, then 5 + 3 = 8.
  s.Append("c", 1);
  EXPECT_EQ(s.Capacity(), 4);
  s.Append("d", 1);  // asks for 4 == capacity: replaced, still 4
  EXPECT_EQ(s.Capacity(), 4);
  EXPECT_EQ(S(s), "abcd");
  s.Append("e", 1);  // exact growth, not geometric
  EXPECT_EQ(s.Capacity(), 5);
  s.Append("fgh", 3);
  EXPECT_EQ(s.Capacity(), 8);
  EXPECT_EQ(S(s), "abcdefgh");
  ExpectTerminated(s);
}

TEST(StringStorage, AppendByteByByteKeepsEveryByte) {
  // Hidden headroom must never lose or misplace bytes across reallocations.
  clsString s;
  std::string ref;
  for (int i = 0; i < 100000; ++i) {
    // The letters repeat only every 26 bytes, so a byte that is lost or moved by a few places
    // shows up against ref.
    char c = static_cast<char>('a' + i % 26);
    s.Append(c);
    ref.push_back(c);
  }
  EXPECT_EQ(s.Capacity(), 100000);
  EXPECT_EQ(S(s), ref);
  ExpectTerminated(s);
}

TEST(StringStorage, ReserveZeroAndSetLength) {
  clsString s("ab");
  ASSERT_EQ(s.Capacity(), 4);
  s.Reserve(10, /*keep=*/true, /*zero=*/true);
  EXPECT_EQ(S(s), "ab");
  // Starts at 4, the old capacity, because zeroing is checked for the added room and not for the
  // bytes between the text's end and the old capacity.
  for (int i = 4; i < 10; ++i) EXPECT_EQ(s.Data()[i], 0) << i;
  // 8 fits the capacity of 10, so only the length moves. 12 does not fit, and the capacity grows
  // to exactly 12 with the first bytes kept.
  s.SetLength(8);
  EXPECT_EQ(s.Length(), 8);
  EXPECT_EQ(s.Capacity(), 10);
  s.SetLength(12);
  EXPECT_EQ(s.Capacity(), 12);
  EXPECT_EQ(s.Length(), 12);
  EXPECT_EQ(std::string(s.Data(), 2), "ab");
  ExpectTerminated(s);

  // Zeroing also holds when the new capacity fits the allocation already:
  // the byte at the old capacity (inside the buffer's capacity + 3 bytes)
  // is cleared.
  clsString t("ab");
  ASSERT_EQ(t.Capacity(), 4);
  // The text ends at index 2, so a marker at index 4 does not disturb it and can vanish only
  // through the zeroing.
  t.Data()[4] = 'Z';
  t.Reserve(5, /*keep=*/true, /*zero=*/true);
  EXPECT_EQ(t.Capacity(), 5);
  EXPECT_EQ(t.Data()[4], 0);
  EXPECT_EQ(S(t), "ab");

  clsString none;
  // A length of zero is no reason to allocate, and a negative size is refused.
  none.SetLength(0);
  EXPECT_FALSE(none.HasBuffer());
  EXPECT_FALSE(none.Reserve(-1));
}

TEST(StringStorage, ReserveFailureLeavesEmptyWithoutBuffer) {
  clsString s("abc");
  // Although keep is true, the old text is gone after the failure. A caller that gets false must
  // not count on the former content.
  EXPECT_FALSE(s.Reserve(INT32_MAX, true));
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Length(), 0);
}

TEST(StringStorage, ClearKeepsWipesOrReleases) {
  clsString s("secret");
  int cap = s.Capacity();
  // The wipe covers the whole capacity and not just the six bytes of text, and the buffer stays
  // usable afterwards. A plain Clear() below also keeps the buffer and sets the length to 0; only
  // release gives it up.
  s.Clear(/*release=*/false, /*wipe=*/true);
  EXPECT_TRUE(s.HasBuffer());
  EXPECT_EQ(s.Capacity(), cap);
  for (int i = 0; i < cap; ++i) EXPECT_EQ(s.Data()[i], 0);
  s = "x";
  s.Clear();
  EXPECT_TRUE(s.HasBuffer());
  EXPECT_EQ(s.Length(), 0);
  s.Clear(/*release=*/true, /*wipe=*/false);
  EXPECT_FALSE(s.HasBuffer());
  EXPECT_EQ(s.Capacity(), 0);
}

TEST(StringStorage, CopyMoveAndSelfAssignment) {
  clsString a("hello");
  clsString b(a);
  EXPECT_EQ(S(b), "hello");
  // Different addresses prove a deep copy, so a change to one string cannot reach the other.
  EXPECT_NE(a.Data(), b.Data());
  b = b;
  EXPECT_EQ(S(b), "hello");
  // The move takes the buffer and leaves b without one. b remains a valid string and is assigned
  // to again below.
  clsString c(std::move(b));
  EXPECT_EQ(S(c), "hello");
  EXPECT_FALSE(b.HasBuffer());
  b = std::move(c);
  EXPECT_EQ(S(b), "hello");
  // Moving a string onto itself must not release the buffer it is about to take over.
  b = std::move(b);
  EXPECT_EQ(S(b), "hello");
  // Assigning a part of itself.
  b = b.Data() + 2;
  // The source pointer lay inside the destination's own buffer, so the bytes had to be read before
  // that buffer was overwritten or freed. From "hello", index 2 onwards gives "llo", and two bytes
  // from index 1 of that give "lo".
  EXPECT_EQ(S(b), "llo");
  b.Assign(2, b.Data() + 1);
  EXPECT_EQ(S(b), "lo");

  clsString none, empty("x");
  empty.Clear();
  // Copying a string without a buffer does not allocate one, neither by the constructor nor by
  // Copy().
  EXPECT_FALSE(clsString(none).HasBuffer());
  EXPECT_FALSE(none.Copy().HasBuffer());
}

TEST(StringStorage, ConstructionAndScalarAssignment) {
  EXPECT_EQ(S(clsString('x', 3)), "xxx");
  EXPECT_FALSE(clsString('x', 0).HasBuffer());
  // The cast gives the null pointer a type, so the constructor for texts is chosen; it treats null
  // like no text.
  EXPECT_FALSE(clsString(static_cast<const char*>(nullptr)).HasBuffer());
  clsString s;
  s = 'q';
  EXPECT_EQ(S(s), "q");
  // Assigning a NUL character empties the string. Append('\0') differs: there the NUL counts as a
  // byte of the text.
  s = '\0';
  EXPECT_EQ(s.Length(), 0);
  s = -1234;
  EXPECT_EQ(S(s), "-1234");
  // The smallest int has no positive counterpart in 32 bits, so a conversion that just negates the
  // number would overflow.
  s = INT32_MIN;
  EXPECT_EQ(S(s), "-2147483648");
  // NUL bytes inside are kept.
  s.Assign(3, "a\0b", 0);
  EXPECT_EQ(S(s), std::string("a\0b", 3));
  s.SetBytes("xyz", 2);
  EXPECT_EQ(S(s), "xy");
  // As with Assign, the source may be a part of the string's own buffer.
  s.SetBytes(s.Data() + 1, 1);
  EXPECT_EQ(S(s), "y");
}

TEST(StringStorage, ConstructFromArrayPosition) {
  clsPCollection<clsString> items(1);
  items.Add(new clsString("zero"));
  items.Add(/*item=*/nullptr);
  items.Add(new clsString("two"));
  EXPECT_EQ(S(clsString(items, 0)), "zero");
  EXPECT_EQ(S(clsString(items, 2)), "two");
  // A null slot, the index just past the last item and a negative index all give an empty string,
  // so callers need no range check of their own.
  EXPECT_TRUE(clsString(items, 1).IsEmpty());
  EXPECT_TRUE(clsString(items, 3).IsEmpty());
  EXPECT_TRUE(clsString(items, -1).IsEmpty());
}

// ----- assignment with clean-up flags -----

TEST(StringAssignFlags, Table) {
  // The flags are bits that add up. In these rows 1 turns each CR and LF outside quotes into a
  // blank, 2 trims both ends, and 4 shrinks runs of blanks to one and drops them beside a comma,
  // an equals sign or a quoted part. So "x\r\ny" has two blanks with 1, and one with 5.
  struct Case {
    const char* in;
    int flags;
    const char* out;
  } cases[] = {
      {"  a  b ,  c ", 7, "a b,c"},
      {"  a  b ,  c ", 6, "a b,c"},
      {"  a  b ,  c ", 2, "a  b ,  c"},
      {"x\r\ny", 1, "x  y"},
      {"x\r\ny", 5, "x y"},
      {"'a\r\nb'", 1, "'a\r\nb'"},
      {"select  'a  b'  from   t", 4, "select'a  b'from t"},
      {" lead", 4, " lead"},  // the very first byte is kept
      {"a \n b", 7, "a b"},
      {"   ", 2, ""},
      // Quoted stretches kept as they stand, a doubled quote inside, one
      // left open at the end.
      {"x = 'a  b''  c\r\n'  and  y", 7, "x='a  b''  c\r\n'and y"},
      {"x = 'a  \r\n", 7, "x='a  \r\n"},
  };
  for (const Case& c : cases) {
    clsString s;
    // A count of -1 takes the input up to its first NUL.
    s.Assign(-1, c.in, c.flags);
    EXPECT_EQ(S(s), c.out) << "in=[" << c.in << "] flags=" << c.flags;
    ExpectTerminated(s);
  }
}

// ----- appending and concatenation -----

TEST(StringAppend, NegativeCountAndSelfAppend) {
  clsString s;
  s.Append("abc", -1);  // on an empty string: up to the first NUL
  EXPECT_EQ(S(s), "abc");
  s.Append("def", -1);  // on a non-empty string: nothing
  EXPECT_EQ(S(s), "abc");
  s.Append(/*bytes=*/nullptr, 3);
  EXPECT_EQ(S(s), "abc");
  // The source is the buffer that has to grow from 3 to 6 bytes, so it must still be readable when
  // its bytes are copied.
  s.Append(s);
  EXPECT_EQ(S(s), "abcabc");
  s.Append(s.Data() + 4, 2);
  EXPECT_EQ(S(s), "abcabcbc");
  // The text was 8 bytes long. The appended NUL sits at index 8 and is counted, the terminator
  // follows at 9 and the second NUL at 10.
  s.Append('\0');
  EXPECT_EQ(s.Length(), 9);
  EXPECT_EQ(s.Data()[10], '\0');  // a second NUL follows an append
}

TEST(StringAppend, Separated) {
  clsString s;
  s.AppendSeparated("a", ", ");
  EXPECT_EQ(S(s), "a");
  // An empty piece adds no separator either, so optional parts leave no stray commas. A null
  // separator, two lines down, joins the texts directly.
  s.AppendSeparated("", ", ");
  EXPECT_EQ(S(s), "a");
  s.AppendSeparated("b", ", ");
  s.AppendSeparated("c", /*separator=*/nullptr);
  EXPECT_EQ(S(s), "a, bc");
  // What follows the bar is the text as it was before the call, without the separator just added
  // to it.
  s.AppendSeparated(s, "|");
  EXPECT_EQ(S(s), "a, bc|a, bc");
}

TEST(StringAppend, Concatenation) {
  clsString s("ab");
  EXPECT_EQ(S(s + "cd"), "abcd");
  // A null operand on either side counts as an empty text.
  EXPECT_EQ(S(s + static_cast<const char*>(nullptr)), "ab");
  EXPECT_EQ(S(s + clsString("x")), "abx");
  EXPECT_EQ(S(s + -7), "ab-7");
  EXPECT_EQ(S("pre" + s), "preab");
  EXPECT_EQ(S(static_cast<const char*>(nullptr) + s), "ab");
  clsString joined = "x" + s;
  EXPECT_EQ(joined.Capacity(), 3);  // reserved once for both parts
  EXPECT_EQ(S(clsString::SuffixNonEmpty(s, ".")), "ab.");
  // Both parts must be non-empty, otherwise the result is empty and not the other part alone. That
  // lets " where " disappear together with a missing condition.
  EXPECT_TRUE(clsString::SuffixNonEmpty(clsString(), ".").IsEmpty());
  EXPECT_TRUE(clsString::SuffixNonEmpty(s, nullptr).IsEmpty());
  EXPECT_EQ(S(clsString::PrefixNonEmpty(" where ", "a=1")), " where a=1");
  EXPECT_TRUE(clsString::PrefixNonEmpty(" where ", clsString()).IsEmpty());
  EXPECT_TRUE(clsString::PrefixNonEmpty("", "a").IsEmpty());
}

TEST(StringAppend, PushGrowsInSteps) {
  clsString s;
  std::string ref;
  // Forty bytes cross the steps at 16 and 32, so the text has to survive two enlargements. Unlike
  // Append, Push shows its spare room in Capacity().
  for (int i = 0; i < 40; ++i) {
    s.Push('a' + i % 26);
    ref.push_back('a' + i % 26);
  }
  EXPECT_EQ(S(s), ref);
  EXPECT_EQ(s.Capacity(), 48);  // 16, 32, 48
}

// ----- insertion, deletion and fitting -----

TEST(StringEdit, InsertAndDelete) {
  clsString s("ace");
  s.Insert(1, clsString("b"));
  s.Insert(3, 'd');
  // Index 5 equals the length at this point, so this insertion appends. Valid positions run from 0
  // to Length().
  s.Insert(5, clsString("f"));
  EXPECT_EQ(S(s), "abcdef");
  // With six bytes in the text, -1 and 7 lie just outside the valid positions and are ignored.
  s.Insert(-1, 'x');
  s.Insert(7, clsString("x"));
  s.Insert(0, s);  // self-insert does nothing
  EXPECT_EQ(S(s), "abcdef");
  s.Delete(1, 2);
  EXPECT_EQ(S(s), "adef");
  // Only two bytes remain from index 2, so the count of 100 is cut to the end of the text.
  s.Delete(2, 100);
  EXPECT_EQ(S(s), "ad");
  // A start at the length, a count of zero and a negative start each leave the text alone.
  s.Delete(2, 1);
  s.Delete(0, 0);
  s.Delete(-1, 1);
  EXPECT_EQ(S(s), "ad");
  ExpectTerminated(s);

  clsString m("abcde");
  // The byte is taken out and put back so that it ends up at the second index: 'a' lands at 3 and
  // the bytes between move one place left. An index equal to the length, as in the last call,
  // changes nothing.
  m.MoveChar(0, 3);
  EXPECT_EQ(S(m), "bcdae");
  m.MoveChar(4, 0);
  EXPECT_EQ(S(m), "ebcda");
  m.MoveChar(0, 5);
  EXPECT_EQ(S(m), "ebcda");
}

TEST(StringEdit, WriteAtTruncateCut) {
  clsString s("abcdef");
  EXPECT_TRUE(s.WriteAt(4, 2, "XY"));
  // 4 + 2 just reaches the length of 6, but 5 + 2 = 7 goes past it. The refused call writes
  // nothing at all, otherwise index 5 would now hold 'X'.
  EXPECT_FALSE(s.WriteAt(5, 2, "XY"));
  EXPECT_FALSE(s.WriteAt(-1, 1, "X"));
  EXPECT_EQ(S(s), "abcdXY");
  s.Truncate(10);
  EXPECT_EQ(s.Length(), 6);
  s.CutRight(2);
  EXPECT_EQ(S(s), "abcd");
  s.CutLeft(1);
  EXPECT_EQ(S(s), "bcd");
  // Cutting more than there is empties the string but keeps its buffer, whereas the negative count
  // below releases the buffer too.
  s.CutLeft(10);
  EXPECT_TRUE(s.HasBuffer());
  EXPECT_EQ(s.Length(), 0);
  s = "abc";
  s.CutLeft(-1);
  EXPECT_FALSE(s.HasBuffer());
  s = "abc";
  s.Truncate(-5);
  EXPECT_EQ(s.Length(), 0);
  s = "abc";
  // Writes a NUL without touching the length, so c_str() and Length() now disagree about where the
  // text ends.
  s.SetNullAt(1);
  EXPECT_EQ(s.Length(), 3);
  EXPECT_STREQ(s.c_str(), "a");
}

// n is the final length, not the number of bytes to add. A longer text is cut on the padded side:
// PadLeft keeps the last bytes, "12345" to "45", and PadRight the first, "abc" to "ab".
TEST(StringEdit, Padding) {
  struct Case {
    const char* in;
    bool left;
    char c;
    int n;
    const char* out;
  } cases[] = {
      {"42", true, '0', 5, "00042"},   {"12345", true, '0', 2, "45"}, {"abc", false, '.', 2, "ab"},
      {"abc", false, '.', 5, "abc.."}, {"", true, '*', 3, "***"},     {"abc", true, ' ', 3, "abc"},
  };
  for (const Case& c : cases) {
    clsString s(c.in);
    if (c.left)
      s.PadLeft(c.c, c.n);
    else
      s.PadRight(c.c, c.n);
    EXPECT_EQ(S(s), c.out) << c.in << " " << c.n;
    ExpectTerminated(s);
  }
}

// Blocks of n bytes trade places from both ends inwards, with the order inside a block kept. A
// swap needs 2 * n bytes: "abc" with 2 is too short, and "0A0B0C0" swaps "0A" with "C0" and leaves
// "0B0" in the middle.
TEST(StringEdit, ReverseBlocks) {
  struct Case {
    const char* in;
    int n;
    const char* out;
  } cases[] = {
      {"0A0B0C0D", 2, "0D0C0B0A"},
      {"abc", 2, "abc"},
      {"abc", 1, "cba"},
      {"abcd", 1, "dcba"},
      {"abcdef", 3, "defabc"},
      {"abc", 0, "abc"},
      // A short tail stays in the middle.
      {"0A0B0C0", 2, "C00B00A"},
  };
  for (const Case& c : cases) {
    clsString s(c.in);
    s.ReverseBlocks(c.n);
    EXPECT_EQ(S(s), c.out) << c.in << " " << c.n;
  }
}

// ----- substrings and byte access -----

TEST(StringSubstr, Table) {
  clsString abc("abc");
  // Right and Left differ here: asking Right for more than there is gives nothing, while Left
  // gives the whole text.
  EXPECT_TRUE(abc.Right(5).IsEmpty());
  EXPECT_EQ(S(abc.Right(2)), "bc");
  EXPECT_TRUE(abc.Right(-1).IsEmpty());
  EXPECT_EQ(S(abc.Left(5)), "abc");
  EXPECT_EQ(S(abc.Left(2)), "ab");
  EXPECT_TRUE(abc.Left(0).IsEmpty());
  EXPECT_EQ(S(abc.Mid(1, -1)), "bc");
  EXPECT_EQ(S(abc.Mid(1, 1)), "b");
  EXPECT_EQ(S(abc.Mid(1, 99)), "bc");
  EXPECT_TRUE(abc.Mid(3).IsEmpty());
  EXPECT_TRUE(abc.Mid(-1).IsEmpty());
  EXPECT_EQ(abc.FirstChar(), 'a');
  EXPECT_EQ(abc.LastChar(), 'c');
  EXPECT_EQ(clsString().FirstChar(), 0);
  // The byte comes back unsigned, 233 here. As a negative char value it would not equal 0xE9.
  EXPECT_EQ(clsString("\xE9").LastChar(), 0xE9);

  clsString z;
  z.Assign(5, "ab\0cd", 0);
  EXPECT_EQ(S(z.Left(-1)), "ab");  // negative: up to the first NUL
  EXPECT_EQ(S(z.Left(4)), std::string("ab\0c", 4));
  EXPECT_EQ(S(z.Right(4)), "b");  // read up to the first NUL
  // Index 1 is before the NUL at index 2, so reading stops there after "b". A start at 3 is behind
  // it and reaches "cd".
  EXPECT_EQ(S(z.Substr(1)), "b");
  EXPECT_EQ(S(z.Substr(3)), "cd");
  EXPECT_TRUE(z.Substr(5).IsEmpty());
}

TEST(StringSubstr, ToBuffer) {
  // One byte more than the field width of 8, filled with 'X', shows whether anything is written at
  // index 8. With terminate that byte is set to NUL, so the caller then has to supply width + 1
  // bytes.
  char field[9];
  std::memset(field, 'X', sizeof field);
  clsString("abc").ToBuffer(field, 8, /*terminate=*/true);
  EXPECT_EQ(std::string(field, 9), std::string("abc\0\0\0\0\0\0", 9));
  std::memset(field, 'X', sizeof field);
  clsString("abcdefghij").ToBuffer(field, 8, /*terminate=*/false);
  EXPECT_EQ(std::string(field, 9), "abcdefghX");
  std::memset(field, 'X', sizeof field);
  clsString().ToBuffer(field, 8, /*terminate=*/false);
  EXPECT_EQ(std::string(field, 9), std::string(8, '\0') + "X");

  char out[8];
  // This overload gets a start index and no size, so the destination must have room for the rest
  // of the text and its NUL. A start past the end gives an empty text.
  clsString("abc").ToBuffer(1, out);
  EXPECT_STREQ(out, "bc");
  clsString("abc").ToBuffer(4, out);
  EXPECT_STREQ(out, "");
}

// ----- trimming, case and filters -----

TEST(StringFilters, TrimAndRemove) {
  clsString s("  ab  ");
  // With both switches off only the left end is trimmed.
  s.Trim(' ', /*alsoRight=*/false, /*rightOnly=*/false);
  EXPECT_EQ(S(s), "ab  ");
  s = "  ab  ";
  s.Trim();
  EXPECT_EQ(S(s), "ab");
  s = "xxabxx";
  s.TrimRight('x');
  EXPECT_EQ(S(s), "xxab");
  s = "    ";
  s.Trim();
  EXPECT_EQ(s.Length(), 0);
  s = "a-b-c";
  s.RemoveChar('-');
  EXPECT_EQ(S(s), "abc");
}

TEST(StringFilters, KeepCharsAndAlnum) {
  clsString s("a1-b2_c\xE9");
  s.KeepAlnum();
  EXPECT_EQ(S(s), "a1b2c");
  s = "a1-b2_c";
  // The first argument replaces each byte that is not kept, the second is one more byte to keep:
  // '-' turns into '.', '_' stays.
  s.KeepAlnum('.', '_');
  EXPECT_EQ(S(s), "a1.b2_c");
  s = "0x1F-zz";
  s.KeepChars("0123456789ABCDEF");
  EXPECT_EQ(S(s), "01F");
  s = "0x1F";
  // With a replacement the length stays the same, since each byte outside the set is exchanged and
  // not removed.
  s.KeepChars("01", '?');
  EXPECT_EQ(S(s), "0?1?");
}

TEST(StringFilters, Case) {
  clsString s("hello wORLD 42x \xE9t\xE9");
  EXPECT_EQ(S(s.Upper()), "HELLO WORLD 42X \xE9T\xE9");
  EXPECT_EQ(S(s.Lower()), "hello world 42x \xE9t\xE9");
  // Only ASCII letters change case. The byte 0xE9 does not count as part of a word, so the 't'
  // after it is capitalised, whereas a digit does, so the 'x' in "42x" stays small.
  EXPECT_EQ(S(s.Capitalize()), "Hello World 42x \xE9T\xE9");
  EXPECT_EQ(S(clsString("abc DEF").UpperFirst()), "Abc DEF");
  EXPECT_EQ(S(clsString("aAbA").ReplaceChar('a', '-')), "-AbA");
  EXPECT_EQ(S(clsString("aAbA").ReplaceChar('a', '-', true)), "--b-");
  EXPECT_TRUE(clsString().IsBlank());
  EXPECT_TRUE(clsString("   ").IsBlank());
  EXPECT_FALSE(clsString(" x ").IsBlank());
}

// ----- quoting -----

TEST(StringQuote, QuoteAndUnquote) {
  EXPECT_EQ(S(clsString("it's").Quote('\'')), "'it''s'");
  // A quote character of 0 means no quoting: nothing is wrapped or doubled.
  EXPECT_EQ(S(clsString("it's").Quote(0)), "it's");
  EXPECT_EQ(clsString("ab").Quote('"').Capacity(), 6);

  // With q 0 the first byte of the text decides which quote applies, so a text starting with
  // neither kind stays as it is. Without strip the outer quotes remain and only doubled ones
  // inside are halved.
  struct Case {
    const char* in;
    bool strip;
    char q;
    const char* out;
  } cases[] = {
      {"'it''s'", true, 0, "it's"},     {"\"it's\"", true, 0, "it's"},     {"a''b", false, '\'', "a'b"},
      {"'a''b'", false, '\'', "'a'b'"}, {"\"a\"\"b\"", true, '"', "a\"b"}, {"''", true, 0, ""},
      {"plain", true, 0, "plain"},
  };
  for (const Case& c : cases) {
    clsString s(c.in);
    s.Unquote(c.strip, c.q);
    EXPECT_EQ(S(s), c.out) << c.in;
    ExpectTerminated(s);
  }
  // Quote then Unquote gives the text back.
  clsString t("o'ne ''two'");
  // The sample holds a pair of quotes and ends in one, so the quoted form ends in three. Unquoting
  // has to tell the doubled quote from the closing one.
  clsString q = t.Quote('\'');
  q.Unquote(/*strip=*/true, '\'');
  EXPECT_EQ(S(q), S(t));
}

// ----- comparison -----

TEST(StringCompare, Table) {
  clsString ABC("ABC");
  EXPECT_EQ(ABC.Compare("abc"), 0);
  EXPECT_LT(clsString("ab").Compare(clsString("abc")), 0);
  EXPECT_GT(clsString("abc").Compare(clsString("ab")), 0);
  // Null sorts below a text that has bytes but equals an empty string. The cast selects the
  // overload for plain texts.
  EXPECT_EQ(clsString("abc").Compare(0, static_cast<const char*>(nullptr)), 1);
  EXPECT_EQ(clsString().Compare(static_cast<const char*>(nullptr)), 0);
  EXPECT_LT(clsString().Compare("a"), 0);
  EXPECT_GT(ABC.Compare(""), 0);
  // The number is the start in this string: from 1, "BC" equals "bc", and from 3 nothing is left.
  // A negative start gives 1 without regard to the text.
  EXPECT_EQ(ABC.Compare(-1, "abc"), 1);
  EXPECT_EQ(ABC.Compare(1, "bc"), 0);
  EXPECT_LT(ABC.Compare(3, "x"), 0);
  EXPECT_EQ(ABC.Compare(3, ""), 0);
  EXPECT_LT(ABC.Compare("abd"), 0);
  // Bytes compare unsigned: 0xE9 sorts after 'z'.
  EXPECT_GT(clsString("\xE9").Compare("z"), 0);
  EXPECT_GT(clsString("\xE9").Compare(clsString("z")), 0);
  EXPECT_EQ(ABC.Compare(1, clsString("BC")), 0);
  EXPECT_LT(clsString().Compare(clsString("a")), 0);
  EXPECT_EQ(clsString().Compare(clsString()), 0);
  EXPECT_GT(ABC.Compare(clsString()), 0);
}

TEST(StringMatch, Modes) {
  // Both strings have length 0, but only emptied still owns a buffer. Match treats them
  // differently in several modes, so the cases name the object and not just its text.
  clsString none;
  clsString emptied("x");
  emptied.Clear();
  struct Case {
    const clsString* subject;
    const char* other;  // null = absent
    tagStringCompare flags;
    int sign;  // expected result (sign for scCompare)
  } cases[] = {
      {&emptied, "", scEqual, 0},        {&emptied, "", scExact, 1},     {&none, nullptr, scExact, 0},
      {&none, nullptr, scStartsWith, 1}, {&none, "", scStartsWith, 0},   {&none, nullptr, scContains, 1},
      {&none, "a", scCompare, -1},       {&none, nullptr, scCompare, 0}, {&emptied, "", scLike, 1},
      {&emptied, "", scContains, 1},
  };
  for (const Case& c : cases) {
    int r = c.subject->Match(c.other, c.flags);
    // Reduces the result to -1, 0 or 1, since scCompare is held only to a sign. Beware of the two
    // meanings: 0 is "equal" for scCompare but "no match" for the yes-or-no modes.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.other ? c.other : "(null)") << " " << c.flags;
  }
  // An emptied string that kept its buffer against one without buffer.
  EXPECT_EQ(emptied.Match(none, scCompare), 1);

  struct TextCase {
    const char* subject;
    const char* other;
    tagStringCompare flags;
    int sign;
  } texts[] = {
      {"abc", "", scContains, 1},
      {"abc", "ABD", scCompare, -1},
      {"abd", "ABC", scCompare, 1},
      {"abc", "ABC", scCompare, 0},
      {"ab", "abc", scCompare, -1},
      {"ab  ", "AB", scEqual | scIgnoreTrailingBlanks, 1},
      {"ab  ", "AB", scEqual, 0},
      {"abc", "ABC", scExact, 0},
      {"abc", "abc", scExact, 1},
      {"abcdef", "CDE", scContains, 1},
      {"abcdef", "cdf", scContains, 0},
      {"abcdef", "ABC", scStartsWith, 1},
      {"ab", "abc", scStartsWith, 0},
      {"abcdef", "DEF", scEndsWith, 1},
      {"abcdef", "DE", scEndsWith, 0},
      {"cd", "abcdef", scContainedIn, 1},
      {"cx", "abcdef", scContainedIn, 0},
      {"abc", "abc", scNone, 0},
      // scEqual decides when both comparison flags are set.
      {"abc", "abd", scEqual | scCompare, 0},
      // A NUL ends both texts for the NUL-bounded tests.
      {"ab", "ab\0zz", scEqual, 1},
  };
  for (const TextCase& c : texts) {
    int r = clsString(c.subject).Match(c.other, c.flags);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.subject << " vs " << c.other << " " << c.flags;
  }
  // The third argument is the length of the other text. With 5 the bytes after the NUL count for
  // scExact, and with 2 only "ab" of "abXX" is used.
  EXPECT_EQ(clsString("ab").Match("ab\0zz", scExact, 5), 0);
  EXPECT_EQ(clsString("abcd").Match("abXX", scEqual, 2), 0);
  EXPECT_EQ(clsString("ab").Match("abXX", scEqual, 2), 1);

  EXPECT_TRUE(clsString("Hello").Contains(clsString("ELL")));
  EXPECT_TRUE(clsString("Hello").StartsWith(clsString("he")));
  EXPECT_TRUE(clsString("Hello").EndsWith(clsString("LO")));
}

// Long texts are searched sixteen starts at a time: a needle at every
// position of a text, its letters in the other case, is found; the same with
// its first or its last byte changed is not, also where the change is only
// the case bit of a byte that is no ASCII letter ('@' and '`', '\xE9' and
// '\xC9' are not each other's other case).
TEST(StringMatch, ContainsAtEveryPositionOfALongText) {
  // Flipping bit 0x20 changes the case of an ASCII letter, 'T' 0x54 to 't' 0x74; other bytes stay
  // as they are.
  auto otherCase = [](char c) { return IsAsciiAlpha(c) ? static_cast<char>(c ^ 0x20) : c; };
  // A letter gets bit 0x01 flipped, since 0x20 would only change its case: 'T' becomes 'U'. For a
  // non-letter 0x20 makes a different byte, '@' 0x40 to '`' 0x60, which a search that ignores that
  // bit everywhere would wrongly accept.
  auto unlike = [](char c) { return static_cast<char>(IsAsciiAlpha(c) ? c ^ 0x01 : c ^ 0x20); };
  const std::string needles[] = {"Tempus", "ab", "@x`", "\xE9x\xC9", "q"};
  for (const std::string& needle : needles) {
    const size_t m = needle.size();
    // 70 is no multiple of 16, so the starts cover each place within a group of sixteen, the
    // borders between groups and the remainder at the end.
    for (size_t at = 0; at + m <= 70; ++at) {
      std::string hay(70, '.');
      for (size_t i = 0; i < m; ++i) hay[at + i] = otherCase(needle[i]);
      EXPECT_EQ(test::C(hay).Match(test::C(needle), scContains), 1) << needle << " at " << at;
      for (size_t end : {size_t{0}, m - 1}) {
        // Each round changes a fresh copy, so exactly one byte differs from the matching text.
        std::string changed = hay;
        changed[at + end] = unlike(needle[end]);
        EXPECT_EQ(test::C(changed).Match(test::C(needle), scContains), 0) << needle << " at " << at;
      }
    }
  }
}

// '%' splits the pattern into parts. Without one, the subject must both start and end with the
// pattern, so "abc" fits "abcabc" but not "abcab".
TEST(StringMatch, LikePatterns) {
  struct Case {
    const char* subject;
    const char* pattern;
    int expected;
  } cases[] = {
      {"abcdef", "ab%", 1},   {"abcdef", "%ef", 1},  {"abcdef", "%cd%", 1}, {"abcdef", "ab%ef", 1},
      {"abcdef", "AB%EF", 1}, {"abcabc", "abc", 1},  {"abcab", "abc", 0},   {"xa", "%a%z%", 1},
      {"abcdef", "%x%", 0},   {"abcdef", "b%", 0},   {"abcdef", "%e", 0},   {"abcdef", "%", 1},
      {"abcdef", "%%", 1},    {"abc", "abc%abc", 1},  // parts may overlap
      {"abc", "ab%zc", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clsString(c.subject).Match(c.pattern, scLike), c.expected)
        << c.subject << " like " << c.pattern;
  }
  // Trailing blanks are dropped for the pattern split, but the parts are
  // matched against the whole subject.
  EXPECT_EQ(clsString("ab  ").Match("%b  ", scLike | scIgnoreTrailingBlanks), 0);
  // The pattern above shrinks to "%b", but the subject still ends in blanks and not in b. "a%"
  // asks only for the start and therefore holds.
  EXPECT_EQ(clsString("ab  ").Match("a%", scLike | scIgnoreTrailingBlanks), 1);
}

// ----- files -----

TEST_F(StringFile, SaveAndLoad) {
  const std::string path = dir_ + "/f.bin";
  clsString data;
  // A NUL, a byte above 127 and a line feed show that files are written and read as raw bytes,
  // without translation or an early end.
  data.Assign(5, "a\0b\xFF\n", 0);
  EXPECT_TRUE(data.SaveToFile(path.c_str(), true));
  EXPECT_TRUE(data.SaveToFile(path.c_str(), false));  // appends
  clsString back;
  EXPECT_EQ(back.LoadFromFile(path.c_str()), 10);
  EXPECT_EQ(S(back), S(data) + S(data));
  EXPECT_EQ(back.Capacity(), 10);
  ExpectTerminated(back);

  // Overwrite with an empty text truncates and reports false.
  EXPECT_FALSE(clsString().SaveToFile(path.c_str(), true));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // 0 is returned for an empty file as well as for a failure, so the result alone does not tell
  // them apart.
  EXPECT_EQ(back.LoadFromFile(path.c_str()), 0);
  EXPECT_FALSE(back.HasBuffer());
}

TEST_F(StringFile, LoadFailuresLeaveEmpty) {
  // The old text is put back before each load, so a failure that left it in place would be
  // noticed.
  clsString s("old");
  EXPECT_EQ(s.LoadFromFile((dir_ + "/missing").c_str()), 0);
  EXPECT_FALSE(s.HasBuffer());
  s = "old";
  EXPECT_EQ(s.LoadFromFile(clsString()), 0);
  EXPECT_TRUE(s.IsEmpty());
  s = "old";
  EXPECT_EQ(s.LoadFromFile(dir_.c_str()), 0);  // a folder is not a file
  EXPECT_TRUE(s.IsEmpty());
  // Missing folders are not created; the save fails instead.
  EXPECT_FALSE(clsString("x").SaveToFile((dir_ + "/no/such/dir/f").c_str(), true));
  EXPECT_FALSE(clsString("x").SaveToFile(clsString(), true));
}

TEST_F(StringFile, PathsUseBackslashesAndCp1252) {
  // A library path: '\' joins, the name is Windows-1252 ("caf\xE9").
  std::string libPath = dir_ + "\\caf\xE9.txt";
  EXPECT_TRUE(clsString("x").SaveToFile(libPath.c_str(), true));
  // On disk the backslash has become a slash and the one byte 0xE9 the UTF-8 pair C3 A9. Loading
  // through the same library path must find that file again.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/caf\xC3\xA9.txt"));
  clsString back;
  EXPECT_EQ(back.LoadFromFile(libPath.c_str()), 1);
}
