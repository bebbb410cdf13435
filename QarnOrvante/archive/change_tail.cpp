// The search for a block written whole after a change block whose checks
// ran into the end of its file.
//
// For an opening at o and a checksum section at a, the block from o to a is
// whole when CRC(bytes[o..a)) equals the section's checksum. With C(p) the
// CRC-32 of bytes[1..p), CRC-32's linearity gives
//   C(a) = C(o) * x^(8(a-o))  ^  CRC(bytes[o..a))      (mod the polynomial)
// so the stretch matches v exactly when
//   C(o) * x^(-8o)  ==  (C(a) ^ v) * x^(-8a).
// The left side belongs to the opening alone and the right side to the
// section alone: each opening leaves its value in a table, and each section
// looks its value up, once per byte instead of once per pair. (Comparing
// every section with every opening before it cost the square of a tail of
// checksum-like bytes: minutes for 64 KB.)
#include "QarnOrvante/archive/change_tail.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "QarnOrvante/archive/file_codes.h"

namespace orvante {

namespace {

// Polynomials modulo CRC-32's, in zlib's reflected form: bit 31 is x^0.
constexpr uint32_t kOne = 0x80000000u;
constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

uint32_t Times(uint32_t a, uint32_t b) { return static_cast<uint32_t>(crc32_combine_op(a, 0, b)); }

// a * x^-1: undoes the step a * x (shift towards bit 0, and the polynomial
// added when x^31 overflowed, which sets bit 31 since the polynomial has a
// term x^0).
uint32_t OverX(uint32_t a) { return (a & kOne) ? ((a ^ kReflectedPolynomial) << 1) | 1u : a << 1; }

// x^(-8 * 2^k) for every k: x^(-8n) is the product of those of n's bits.
const std::array<uint32_t, 64>& InversePowers() {
  static const std::array<uint32_t, 64> powers = [] {
    std::array<uint32_t, 64> p{};
    uint32_t step = kOne;
    for (int i = 0; i < 8; ++i) step = OverX(step);
    for (uint32_t& power : p) {
      power = step;
      step = Times(step, step);
    }
    return p;
  }();
  return powers;
}

// Whether the 7 bytes at at are a change block's checksum section and its
// close: byte 5, the checksum as a varint of five bytes with its top bit
// set (what a writer's checksum always is), byte 4. wanted is the checksum.
bool IsChecksumSection(const unsigned char* at, uint32_t& wanted) {
  if (at[0] != kChangeTable || at[6] != kChangeBlockClose || (at[5] & 0xF8) != 0x08) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if ((at[1 + i] & 0x80) == 0) return false;
    value |= static_cast<uint32_t>(at[1 + i] & 0x7F) << (7 * i);
  }
  value |= static_cast<uint32_t>(at[5]) << 28;
  wanted = value & ~kChangeChecksumBit;
  return true;
}

// The openings' values: a set of 32-bit values, open addressing, grown by
// doubling. 0 marks a free place, so the value 0 is kept aside.
class clsValueSet {
 public:
  void Insert(uint32_t value) {
    if (value == 0) {
      zero_ = true;
      return;
    }
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t at = Home(value);
    while (slots_[at] != 0 && slots_[at] != value) at = (at + 1) & (slots_.size() - 1);
    if (slots_[at] == 0) {
      slots_[at] = value;
      ++used_;
    }
  }
  // Counts every place looked at into looked.
  bool Contains(uint32_t value, long long& looked) const {
    ++looked;
    if (value == 0) return zero_;
    if (slots_.empty()) return false;
    for (size_t at = Home(value);; at = (at + 1) & (slots_.size() - 1), ++looked) {
      if (slots_[at] == value) return true;
      if (slots_[at] == 0) return false;
    }
  }

 private:
  size_t Home(uint32_t value) const {
    return static_cast<size_t>((value * 0x9E3779B1u) >> shift_) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<uint32_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    shift_ = 32;
    for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
    used_ = 0;
    for (uint32_t value : old)
      if (value != 0) Insert(value);
  }
  std::vector<uint32_t> slots_;
  size_t used_ = 0;
  int shift_ = 32;
  bool zero_ = false;
};

}  // namespace

clsWholeBlockSearch FindWholeBlockAfter(const unsigned char* bytes, size_t size) {
  clsWholeBlockSearch search;
  const long long n = static_cast<long long>(size);
  uint32_t wanted = 0;
  // A checksum section and close as the file's last bytes: what an append
  // leaves when it ends whole.
  if (n >= 8 && IsChecksumSection(bytes + n - 7, wanted)) {
    search.found = true;
    return search;
  }
  const std::array<uint32_t, 64>& inverse = InversePowers();
  uLong crc = crc32(0L, Z_NULL, 0);
  long long summed = 1;     // crc is C(summed)
  long long poweredAt = 0;  // power is x^(-8 * poweredAt)
  uint32_t power = kOne;
  // C(at) * x^(-8 at), the value a candidate at at is judged by.
  const auto scaled = [&](long long at, uint32_t adding) {
    crc = crc32_z(crc, bytes + summed, static_cast<z_size_t>(at - summed));
    summed = at;
    for (unsigned long long step = static_cast<unsigned long long>(at - poweredAt), bit = 0; step;
         step >>= 1, ++bit)
      if (step & 1) power = Times(power, inverse[bit]);
    poweredAt = at;
    return Times(static_cast<uint32_t>(crc) ^ adding, power);
  };
  clsValueSet openings;
  long long remembered = 0;
  for (long long at = 1; at < n; ++at) {
    if (bytes[at] == kChangeBlockOpen) {
      if (++remembered > kMaxTailOpenings) {
        search.found = true;
        break;
      }
      openings.Insert(scaled(at, 0));
      ++search.examined;
    } else if (at + 7 <= n && IsChecksumSection(bytes + at, wanted)) {
      // The checksum keeps 31 bits of the CRC: either top bit matches.
      if (openings.Contains(scaled(at, wanted), search.examined) ||
          openings.Contains(scaled(at, wanted | kChangeChecksumBit), search.examined)) {
        search.found = true;
        break;
      }
    }
  }
  return search;
}

bool ChecksumOfBytes(int fd, long long from, long long to, uint32_t& crc) {
  crc = 0;
  constexpr long long kChunk = 1 << 20;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
  if (!buffer) return false;
  for (long long at = from; at < to;) {
    const ssize_t got = ::pread(fd, buffer.get(), static_cast<size_t>(std::min(kChunk, to - at)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    crc = libdeflate_crc32(crc, buffer.get(), static_cast<size_t>(got));
    at += got;
  }
  return true;
}

}  // namespace orvante
