// MD5 digest over a byte buffer (RFC 1321).
//
// MD5 is kept for unique names, checksums and the formats that carry it; it
// is broken as a cryptographic hash and must not protect anything. The
// clsString members MD5, HexDump, TextSignature, the scrambling members and
// UniqueFileName are declared in string.h and defined in digest.cpp.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarnbase {

// Incremental MD5: Update any number of times, then Final once.
class clsMd5 {
 public:
  clsMd5();
  void Update(const void* bytes, size_t n);
  // Writes the 16 digest bytes (A, B, C, D, each little-endian).
  void Final(uint8_t digest[16]);

 private:
  void Blocks(const uint8_t* p, size_t blocks);

  uint32_t state_[4];
  uint64_t total_ = 0;
  uint8_t pending_[64];
  size_t pendingLength_ = 0;
};

// The MD5 digest of n bytes.
void Md5Digest(const void* bytes, size_t n, uint8_t digest[16]);

}  // namespace qarnbase
