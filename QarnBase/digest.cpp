// MD5 over byte buffers and the string's digest, hex dump and text signature.
#include "QarnBase/digest.h"

#include <climits>
#include <cstring>
#include <utility>

#include "QarnBase/datetime.h"
#include "QarnBase/random.h"
#include "QarnBase/scramble.h"
#include "QarnBase/string.h"

namespace qarnbase {
namespace {

// c must be 1..31, since a shift by 0 would pair with one by 32, which is undefined for a 32-bit
// value; the MD5 steps pass 4 to 23.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Assembles the word byte by byte, so neither the host's byte order nor the alignment of p
// matters. Each byte is widened before its shift, because a plain uint8_t promotes to int and a
// top byte of 0x80 or more would not fit there after << 24.
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// One MD5 step changes only its first argument. The calls rotate the order a, d, c, b instead of
// moving the four values around. It expands to two statements, so it cannot stand under an
// unbraced if.
#define QARN_MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);                \
  a = Rotl(a, s) + b;

// Bitwise choice without a branch: where a bit of x is 1 the result takes y, where it is 0 it
// takes z.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// The same choice with z as the selector: x where z is 1, y where it is 0.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Indexed by a half byte, 0..15. ScrambleToHex must use the upper-case set, because
// UnscrambleFromHex reads only those letters correctly.
const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

}  // namespace

clsMd5::clsMd5() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u}, pending_{} {}

// Runs the 64 steps over each 64-byte block; p must hold blocks * 64 bytes. The chaining values
// stay in locals across blocks and go back to state_ once at the end.
void clsMd5::Blocks(const uint8_t* p, size_t blocks) {
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (; blocks > 0; --blocks, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(p + 4 * i);
    // The values before the block are added back after its 64 steps; this makes the block's result
    // depend on all earlier blocks.
    const uint32_t aa = a, bb = b, cc = c, dd = d;
    QARN_MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7)
    QARN_MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12)
    QARN_MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17)
    QARN_MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22)
    QARN_MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7)
    QARN_MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12)
    QARN_MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17)
    QARN_MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22)
    QARN_MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7)
    QARN_MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12)
    QARN_MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17)
    QARN_MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22)
    QARN_MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7)
    QARN_MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12)
    QARN_MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17)
    QARN_MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22)
    QARN_MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562, 5)
    QARN_MD5_STEP(G, d, a, b, c, x[6], 0xc040b340, 9)
    QARN_MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51, 14)
    QARN_MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
    QARN_MD5_STEP(G, a, b, c, d, x[5], 0xd62f105d, 5)
    QARN_MD5_STEP(G, d, a, b, c, x[10], 0x02441453, 9)
    QARN_MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14)
    QARN_MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
    QARN_MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5)
    QARN_MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6, 9)
    QARN_MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14)
    QARN_MD5_STEP(G, b, c, d, a, x[8], 0x455a14ed, 20)
    QARN_MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5)
    QARN_MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9)
    QARN_MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9, 14)
    QARN_MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20)
    QARN_MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4)
    QARN_MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11)
    QARN_MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16)
    QARN_MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23)
    QARN_MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4)
    QARN_MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    QARN_MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16)
    QARN_MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23)
    QARN_MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4)
    QARN_MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11)
    QARN_MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16)
    QARN_MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23)
    QARN_MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4)
    QARN_MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11)
    QARN_MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16)
    QARN_MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23)
    QARN_MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6)
    QARN_MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10)
    QARN_MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15)
    QARN_MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21)
    QARN_MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6)
    QARN_MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    QARN_MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15)
    QARN_MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21)
    QARN_MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6)
    QARN_MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    QARN_MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15)
    QARN_MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21)
    QARN_MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6)
    QARN_MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10)
    QARN_MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
    QARN_MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21)
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state_[0] = a;
  state_[1] = b;
  state_[2] = c;
  state_[3] = d;
}

#undef QARN_MD5_STEP

// Input may be cut into pieces anywhere without changing the digest. Between calls pendingLength_
// stays below 64, as a full block is hashed at once. With 10 bytes pending and n = 100, 54 bytes
// complete the pending block and the other 46 become the new pending bytes.
void clsMd5::Update(const void* bytes, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  total_ += n;
  if (pendingLength_ > 0) {
    size_t take = 64 - pendingLength_ < n ? 64 - pendingLength_ : n;
    std::memcpy(pending_ + pendingLength_, p, take);
    pendingLength_ += take;
    p += take;
    n -= take;
    if (pendingLength_ < 64) return;
    Blocks(pending_, 1);
    pendingLength_ = 0;
  }
  // pending_ is empty here, so whole blocks are hashed directly from the caller's buffer without a
  // copy.
  if (n >= 64) {
    Blocks(p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n > 0) {
    std::memcpy(pending_, p, n);
    pendingLength_ = n;
  }
}

// Pads with 0x80 and zeros to 56 bytes modulo 64, then adds the bit count in eight bytes, which
// completes the last block. The state is not reset afterwards, so a new message needs a new
// object.
void clsMd5::Final(uint8_t digest[16]) {
  // Taken before the padding, because Update adds the padding bytes to total_ too.
  const uint64_t bits = total_ * 8;
  static const uint8_t kPad[64] = {0x80};
  // Between 1 and 64 bytes, so kPad is long enough. 3 pending bytes take 53; 60 pending bytes
  // leave no room for the length, so 60 more run on to position 56 of the next block.
  size_t padLength = pendingLength_ < 56 ? 56 - pendingLength_ : 120 - pendingLength_;
  Update(kPad, padLength);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
  // Brings the pending bytes to exactly 64, so Update hashes the last block and state_ is final
  // when it is read below.
  Update(length, 8);
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, state_[i]);
}

void Md5Digest(const void* bytes, size_t n, uint8_t digest[16]) {
  clsMd5 md5;
  md5.Update(bytes, n);
  md5.Final(digest);
}

// ----- clsString: digests and scrambling -----

clsString clsString::MD5(bool lowerCase) const {
  uint8_t digest[16];
  // Hashes Length() bytes, so zero bytes inside the string count as well.
  Md5Digest(c_str(), static_cast<size_t>(Length()), digest);
  const char* hex = lowerCase ? kLowerHex : kUpperHex;
  // Holds no terminating zero, which is why SetBytes gets the length 32.
  char text[32];
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 15];
  }
  clsString result;
  result.SetBytes(text, 32);
  return result;
}

// Two digits per byte, with the separator after every byte including the last: bytes 01 AB with a
// blank give "01 AB ", 6 characters. With enclose, that last separator stands inside the quotes,
// and an empty string gives just the two quotes.
clsString clsString::HexDump(const clsString& separator, bool lowerCase, bool enclose) const {
  const char* hex = lowerCase ? kLowerHex : kUpperHex;
  const int n = Length(), sepLength = separator.Length();
  // Computed in 64 bits, since separator length times n can exceed an int; a result too long for a
  // string comes back empty.
  const long long total = (static_cast<long long>(sepLength) + 2) * n + (enclose ? 2 : 0);
  clsString result;
  if (total == 0 || total > INT32_MAX - 3) return result;
  result.SetLength(static_cast<int>(total), /*keep=*/false);
  if (result.Length() != total) return clsString();
  char* out = result.Data();
  if (enclose) *out++ = '"';
  const uint8_t* in = reinterpret_cast<const uint8_t*>(Data());
  for (int i = 0; i < n; ++i) {
    *out++ = hex[in[i] >> 4];
    *out++ = hex[in[i] & 15];
    if (sepLength > 0) {
      std::memcpy(out, separator.Data(), static_cast<size_t>(sepLength));
      out += sepLength;
    }
  }
  if (enclose) *out++ = '"';
  return result;
}

// Only a run of letters and digits that follows some other character can set a bit. A run at the
// very start sets none, because in a containing text it could be the tail of a longer run.
// Scanning stops at the first zero byte.
unsigned clsString::TextSignature() const {
  // Each bit of the mask appears once; runs map to a bit through their first
  // two bytes, so a text contained in another sets a subset of its bits.
  static const uint8_t kBit[32] = {0, 4, 8,  12, 28, 24, 20, 16, 1, 5, 9,  13, 29, 25, 21, 17,
                                   2, 6, 10, 14, 30, 26, 22, 18, 3, 7, 11, 15, 31, 27, 23, 19};
  unsigned result = 0;
  int run = 0, hash = 0;
  const char* p = c_str();
  for (int i = 0; i < Length() && p[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum) {
      ++run;
      // run grows by two per character, so after a separator the first two characters weigh 2 and
      // 4. For " ab" the hash is 2*97 ^ 4*98 = 330, 330 % 32 is 10, and kBit[10] sets bit 9.
      hash ^= run * static_cast<signed char>(c);
    } else {
      run = 0;
      hash = 0;
    }
    // Reached only at the second character after a separator, where run goes 1, 2, 3, 4. From the
    // start of the text it takes the values 1, 3, 5 here and misses 4.
    if (run == 4) result |= 1u << kBit[static_cast<unsigned>(hash) % 32];
    ++run;
  }
  return result;
}

// Works in place on all Length() bytes; the length does not change.
clsString& clsString::Scramble(long long key) {
  const CheckOnExit checked(*this);
  ScrambleBytes(key, Data(), Length());
  return *this;
}

clsString& clsString::Unscramble(long long key) {
  const CheckOnExit checked(*this);
  UnscrambleBytes(key, Data(), Length());
  return *this;
}

// The key depends on this string's length modulo 7 as well as on keyText, so both directions must
// call it while the string has its plain length. The content of the string plays no part.
int clsString::DeriveScrambleKey(const clsString& keyText) const {
  uint32_t value = scramble::kDeriveTable[static_cast<unsigned>(Length()) % 7] ^ scramble::kDeriveXor;
  const char* k = keyText.Data();
  for (int i = 0; i < keyText.Length(); ++i) {
    // Key bytes are sign-extended: 0xE4 enters as 0xFFFFFFE4. Changing this would give other keys
    // for texts beyond ASCII, and stored strings would no longer unscramble.
    const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(k[i])));
    value = ((value + b) * scramble::kDeriveMultiplier) ^ (b + scramble::kDeriveAddend);
  }
  return static_cast<int>(value);
}

// Two scrambling passes with different keys and a swap of the first and last byte between them,
// then two upper-case digits per byte. UnscrambleFromHex undoes these steps in reverse order, so
// the two must change together.
clsString& clsString::ScrambleToHex(const clsString& keyText) {
  const CheckOnExit checked(*this);
  const int n = Length();
  // Twice the length must still be a string length; a text too long for its
  // hexadecimal form is left as it is.
  if (n == 0 || n > (INT32_MAX - 3) / 2) return *this;
  const long long k = DeriveScrambleKey(keyText);
  Scramble(k);
  std::swap(Data()[0], Data()[n - 1]);
  Scramble(k ^ scramble::kHexPassMask);
  // A separate string is needed: writing two digits per byte in place would overwrite bytes not
  // yet read.
  clsString hex;
  hex.SetLength(2 * n, /*keep=*/false);
  if (hex.Length() != 2 * n) return *this;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(Data());
  char* out = hex.Data();
  for (int i = 0; i < n; ++i) {
    out[2 * i] = kUpperHex[in[i] >> 4];
    out[2 * i + 1] = kUpperHex[in[i] & 15];
  }
  *this = hex;
  return *this;
}

clsString& clsString::UnscrambleFromHex(const clsString& keyText) {
  const CheckOnExit checked(*this);
  // An odd last character is dropped; a single character gives the empty string.
  const int n = Length() / 2;
  if (Length() == 0) return *this;
  // Digits are read as ToInt(16, false) reads them: no validation, so only
  // upper-case digits give the right value, and a '-' negates the pair.
  char* p = Data();
  // Decoding in place works because byte i is written only after digits 2i and 2i + 1 are read,
  // and later digits lie further on.
  for (int i = 0; i < n; ++i) {
    int value = 0;
    bool negative = false;
    for (int j = 0; j < 2; ++j) {
      const unsigned char c = static_cast<unsigned char>(p[2 * i + j]);
      if (c == '-') {
        negative = true;
        continue;
      }
      // 55 is 'A' - 10, so "4A" gives 4 * 16 + 10 = 74.
      value = value * 16 + (c > '9' ? c - 55 : c - '0');
    }
    p[i] = static_cast<char>(negative ? -value : value);
  }
  // Must come before DeriveScrambleKey, which uses Length(): the key was derived from the plain
  // length n, not from the 2n digits.
  Truncate(n);
  if (n == 0) return *this;
  const long long k = DeriveScrambleKey(keyText);
  // The second pass is undone first, then the swap, then the first pass.
  Unscramble(k ^ scramble::kHexPassMask);
  std::swap(Data()[0], Data()[n - 1]);
  Unscramble(k);
  return *this;
}

// Builds the local time, '_', eight hex digits and the extension, as in
// "20210717143005_1A2B3C4D.txt". The extension is passed without its dot. Nothing checks whether
// such a file exists.
clsString clsString::UniqueFileName(const clsString& extension) {
  char bytes[16];
  clsRandom::Shared().FillBytes(bytes, sizeof bytes, 1, 255);
  clsString random;
  random.SetBytes(bytes, sizeof bytes);
  // Whole seconds only, so names made in the same second differ just by the random digits. If
  // Now() gives the empty date, this part is empty and the name starts with '_'.
  clsString name = clsDateTime::Now().GetCompactText();
  name.Append('_');
  // The temporary digest string lives until the end of this statement, so its Data() is still
  // valid while Append copies the first 8 of its 32 digits.
  name.Append(random.MD5(false).Data(), 8);
  if (!extension.IsEmpty()) {
    name.Append('.');
    name.Append(extension);
  }
  return name;
}

}  // namespace qarnbase
