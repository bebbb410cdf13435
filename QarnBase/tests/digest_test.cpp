// Tests of MD5, hex dumps and text signatures.
#include "QarnBase/digest.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <cstring>
#include <string>

#include "QarnBase/random.h"
#include "QarnBase/scramble.h"
#include "QarnBase/string.h"
#include "QarnBase/tests/test_support.h"

namespace qarnbase {
namespace {

using test::C;
using test::S;

TEST(Digest, Md5MatchesTheRfcSuite) {
  const struct {
    std::string text;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},  // NUL bytes count
  };
  for (const auto& c : kCases) {
    // The text is passed as a std::string with its length, which is what lets the case with a NUL
    // inside reach the digest as 3 bytes.
    clsString text = C(c.text);
    EXPECT_STREQ(text.MD5(true).c_str(), c.digest) << c.text;
    std::string upper = c.digest;
    // The cast matters because toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(S(text.MD5(false)), upper);
  }
}

// MD5 works on 64-byte blocks and pads with one byte plus an 8-byte length. 55 bytes are the most
// that pad within one block (55 + 1 + 8 = 64), and 56 need a second; 119 and 120 are the same edge
// one block later.
TEST(Digest, IncrementalUpdatesMatchOneShotAcrossBlockEdges) {
  std::string data(300, '\0');
  // The pattern repeats only after 256 bytes, so neighbouring blocks differ and one skipped,
  // repeated or misplaced would change the digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  for (size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    uint8_t whole[16];
    Md5Digest(data.data(), n, whole);
    // Splits 0 and n make one update empty. A split of 1 leaves a partly filled block that the
    // second update must complete before it goes on with whole ones.
    for (size_t split : {size_t{0}, size_t{1}, n / 3, n - 1, n}) {
      clsMd5 md5;
      md5.Update(data.data(), split);
      md5.Update(data.data() + split, n - split);
      uint8_t parts[16];
      md5.Final(parts);
      ASSERT_EQ(0, std::memcmp(whole, parts, 16)) << n << "/" << split;
    }
  }
}

// The second argument chooses lower-case digits and the third adds quotes. The separator follows
// each byte, the last included, and an empty text still gets its quotes.
TEST(Digest, HexDump) {
  clsString bytes = C("\x01\xAB");
  EXPECT_STREQ(bytes.HexDump(clsString(":"), false, false).c_str(), "01:AB:");
  EXPECT_STREQ(bytes.HexDump(clsString(), true, true).c_str(), "\"01ab\"");
  EXPECT_STREQ(bytes.HexDump(clsString(" - "), false, true).c_str(), "\"01 - AB - \"");
  EXPECT_STREQ(clsString().HexDump(clsString(","), false, true).c_str(), "\"\"");
  EXPECT_EQ(clsString().HexDump(clsString(","), false, false).Length(), 0);
}

// A run counts only when something stands before it and it has at least two bytes. A text cut out
// of a longer one may start or stop inside a word, and such a partial run could otherwise set a
// bit the longer text lacks.
TEST(Digest, TextSignature) {
  EXPECT_EQ(clsString("abc").TextSignature(), 0u);  // a run at the very start
  EXPECT_EQ(clsString("x a").TextSignature(), 0u);  // one-byte run
  EXPECT_EQ(clsString("").TextSignature(), 0u);
  unsigned one = clsString(" ab").TextSignature();
  EXPECT_EQ(__builtin_popcount(one), 1);
  // The run " ab" contributes the bit of ((2 × 'a') XOR (4 × 'b')) mod 32.
  static const int kBit[32] = {0, 4, 8,  12, 28, 24, 20, 16, 1, 5, 9,  13, 29, 25, 21, 17,
                               2, 6, 10, 14, 30, 26, 22, 18, 3, 7, 11, 15, 31, 27, 23, 19};
  // Worked through: 2 × 97 = 194, 4 × 98 = 392, their XOR is 330, and 330 mod 32 is 10. Entry 10
  // of the table is 9, so the signature is 1 << 9.
  EXPECT_EQ(one, 1u << kBit[((2 * 'a') ^ (4 * 'b')) % 32]);

  // A text inside another sets only bits the other has too.
  std::mt19937 rng(7);
  const char alphabet[] = "ab1 ,.Zz";
  for (int round = 0; round < 500; ++round) {
    std::string outer;
    for (int i = 0; i < 60; ++i) outer += alphabet[rng() % 8];
    // The start is at most 39 and the length at most 20, so the cut always lies within the 60
    // characters.
    size_t from = rng() % 40, length = 1 + rng() % 20;
    std::string inner = outer.substr(from, length);
    unsigned a = clsString(inner.c_str()).TextSignature(), b = clsString(outer.c_str()).TextSignature();
    // Any bit in a but not in b would prove that inner is not in outer, so a search relying on
    // signatures would miss a real match.
    ASSERT_EQ(a & ~b, 0u) << "'" << inner << "' in '" << outer << "'";
  }
}

TEST(Scramble, RoundTripsForRandomKeysAndLengths) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 300; ++round) {
    long long key = static_cast<long long>(rng());
    if (round % 3 == 0) key = static_cast<int32_t>(rng());  // sign-extended 32-bit keys
    // The low 32 bits of this key are zero, a case random keys would hardly ever hit.
    if (round == 1) key = 1LL << 32;                        // only the high half set
    int n = static_cast<int>(rng() % 200);
    std::string plain(static_cast<size_t>(n), '\0');
    for (char& c : plain) c = static_cast<char>(rng());
    std::string bytes = plain;
    ScrambleBytes(key, bytes.data(), n);
    // Only the round trip is required of every input. A very short text could come out unchanged
    // by chance, and a key with a zero low half is not expected to change anything.
    if (n >= 16 && static_cast<uint32_t>(key) != 0) {
      ASSERT_NE(bytes, plain) << key;
    }
    UnscrambleBytes(key, bytes.data(), n);
    ASSERT_EQ(bytes, plain) << key << " " << n;

    clsString s = C(plain);
    // The member functions chain and must agree with the free functions on the same key.
    ASSERT_EQ(S(s.Scramble(key).Unscramble(key)), plain);
  }
}

// Key 0 is the identity. A count of zero or less, or a null buffer, returns before any byte is
// touched, in both directions.
TEST(Scramble, KeyZeroAndEmptyInputsChangeNothing) {
  std::string bytes = "unchanged";
  ScrambleBytes(0, bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(bytes, "unchanged");
  ScrambleBytes(123, bytes.data(), 0);
  ScrambleBytes(123, bytes.data(), -5);
  ScrambleBytes(123, /*bytes=*/nullptr, 9);
  UnscrambleBytes(123, /*bytes=*/nullptr, 9);
  EXPECT_EQ(bytes, "unchanged");
  EXPECT_EQ(S(clsString("plain").Scramble(0)), "plain");
}

// Scrambled bytes live in archive files and in the command library's
// requests: the scrambler's output must never change.
TEST(Scramble, OutputIsPinned) {
  std::string bytes = "Qarn archive text";
  // The 17 bytes end in a tail shorter than a machine word, so the handling of leftover bytes is
  // pinned along with the rest.
  ScrambleBytes(0x12345678, bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(S(C(bytes).HexDump(clsString(), false, false)), "29B39A8514A903C19F0D91134AA7272898");
  clsString hex("hello");
  hex.ScrambleToHex(clsString("key"));
  EXPECT_STREQ(hex.c_str(), "CCB44EBC13");
  // The derived key is pinned as well, negative sign included, because the hex form depends on it.
  EXPECT_EQ(clsString("hello").DeriveScrambleKey(clsString("key")), -1863984434);
}

TEST(Scramble, HexFormRoundTripsUnderItsKeyText) {
  clsString text("hello");
  text.ScrambleToHex(clsString("secret"));
  ASSERT_EQ(text.Length(), 10);
  EXPECT_TRUE(std::regex_match(text.c_str(), std::regex("[0-9A-F]{10}")));
  clsString wrong(text);
  text.UnscrambleFromHex(clsString("secret"));
  EXPECT_STREQ(text.c_str(), "hello");
  // A wrong key text is not reported: the result has the right length but other bytes, so the
  // caller cannot learn of the mismatch from the call.
  wrong.UnscrambleFromHex(clsString("other"));
  EXPECT_EQ(wrong.Length(), 5);
  EXPECT_STRNE(wrong.c_str(), "hello");

  std::mt19937 rng(5);
  for (int n = 1; n < 70; ++n) {
    std::string plain(static_cast<size_t>(n), '\0');
    for (char& c : plain) c = static_cast<char>(rng());
    clsString s = C(plain);
    s.ScrambleToHex(clsString("k"));
    // Each byte takes two digits. The random bytes may include NUL, so the texts are compared by
    // length and content, not as C strings.
    ASSERT_EQ(s.Length(), 2 * n);
    s.UnscrambleFromHex(clsString("k"));
    ASSERT_EQ(S(s), plain) << n;
  }
  clsString empty;
  EXPECT_EQ(empty.ScrambleToHex(clsString("k")).Length(), 0);
  EXPECT_EQ(empty.UnscrambleFromHex(clsString("k")).Length(), 0);
  clsString odd("ABC");  // the odd last digit is dropped
  EXPECT_EQ(odd.UnscrambleFromHex(clsString("k")).Length(), 1);

  // Each digit pair reads as ToInt(16, false) reads it, whatever the bytes:
  // lower-case digits, bytes above 0x7F and '-' included.
  const char* kPairs[] = {"FF",
                          "ff",
                          "\xC0"
                          "1",
                          "-1",
                          "G0",
                          "1\xFF"};
  clsString digits, decoded;
  // The expected bytes are built pair by pair through ToInt, apart from the decoder under test, so
  // both must agree even on pairs that are no hex number.
  for (const char* pair : kPairs) {
    digits.Append(pair, 2);
    decoded.Append(static_cast<char>(clsString(pair).ToInt(16, /*letters=*/false)));
  }
  // The key is derived from bytes that are still scrambled, so the derivation must not depend on
  // anything that scrambling changes.
  const long long k = decoded.DeriveScrambleKey(clsString("k"));
  // The layers come off in reverse order: the pass under the masked key, then the exchange of
  // first and last byte, then the pass under the plain key. Another order would give a different
  // text.
  decoded.Unscramble(k ^ scramble::kHexPassMask);
  std::swap(decoded[0], decoded[decoded.Length() - 1]);
  decoded.Unscramble(k);
  EXPECT_EQ(S(digits.UnscrambleFromHex(clsString("k"))), S(decoded));
}

// regex_match covers the whole name, so extra characters fail. Two calls in a row must differ, and
// an empty extension leaves out the dot too.
TEST(Digest, UniqueFileNameFormat) {
  std::regex withExtension("\\d{14}_[0-9A-F]{8}\\.dat");
  std::string a = clsString::UniqueFileName(clsString("dat")).c_str();
  std::string b = clsString::UniqueFileName(clsString("dat")).c_str();
  EXPECT_TRUE(std::regex_match(a, withExtension)) << a;
  EXPECT_NE(a, b);
  std::string bare = clsString::UniqueFileName(clsString()).c_str();
  EXPECT_TRUE(std::regex_match(bare, std::regex("\\d{14}_[0-9A-F]{8}"))) << bare;
}

}  // namespace
}  // namespace qarnbase
