// The keyed byte scrambler of archive files and of the command requests.
//
// This is OBFUSCATION kept because the file format and the command library
// rely on it; it is not encryption and protects nothing against anyone who
// has the library or a few known bytes: no integrity check, a 32-bit key, a
// keystream that depends on the data. Do not use it to keep secrets.
//
// Every reader and writer of scrambled data (archive fields, table files,
// blob contents, command requests) must use exactly these constants; changing
// one makes every existing scrambled file unreadable.
#pragma once

#include <cstdint>

namespace qarnbase {
namespace scramble {

// Running state update of ScrambleBytes: a 13-bit addend, three moduli below
// 16 (subtract one, add one, skip the mask) and a 4-bit mask.
inline constexpr int32_t kAddend = 0x1B3D;
inline constexpr int kSubtractModulus = 3;
inline constexpr int kAddModulus = 5;
inline constexpr int kMaskModulus = 7;
inline constexpr uint32_t kStateMask = 0xA;

// DeriveScrambleKey: seven start values chosen by the text length mod 7, a
// constant they are XORed with, the multiplier and the added constant.
inline constexpr uint32_t kDeriveTable[7] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                             0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu};
inline constexpr uint32_t kDeriveXor = 0x5BE0CD19u;
inline constexpr uint32_t kDeriveMultiplier = 37u;
inline constexpr uint32_t kDeriveAddend = 0x9E3779B9u;

// ScrambleToHex: the second pass uses the key XORed with this 8-bit mask.
inline constexpr int64_t kHexPassMask = 0xA5;

}  // namespace scramble

// Scrambles n bytes in place under the key. Nothing happens for a null
// buffer, n <= 0 or key 0; otherwise only the key's low 32 bits take part.
void ScrambleBytes(long long key, char* bytes, int n);
// The exact inverse of ScrambleBytes with the same key.
void UnscrambleBytes(long long key, char* bytes, int n);

}  // namespace qarnbase
