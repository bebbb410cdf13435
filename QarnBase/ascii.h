// ASCII letter classes and case mapping through 256-entry tables.
//
// The library's text is single bytes (Windows-1252), but letter case and the
// alphanumeric class are the ASCII notions only: bytes of 128 and above are
// neither letters nor digits and keep their case. The tables never consult
// the C locale, so results do not change with the process's locale. Pure and
// thread-safe.
#pragma once

#include <cstdint>

namespace qarnbase {
namespace ascii_detail {

enum : uint8_t { kDigit = 1, kUpper = 2, kLower = 4 };

struct Tables {
  uint8_t upper[256];
  uint8_t lower[256];
  uint8_t cls[256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    t.upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    t.lower[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    uint8_t k = 0;
    if (c >= '0' && c <= '9') k |= kDigit;
    if (c >= 'A' && c <= 'Z') k |= kUpper;
    if (c >= 'a' && c <= 'z') k |= kLower;
    t.cls[c] = k;
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

}  // namespace ascii_detail

// Upper-case / lower-case form of an ASCII letter; every other byte unchanged.
constexpr char AsciiUpper(char c) {
  return static_cast<char>(ascii_detail::kTables.upper[static_cast<uint8_t>(c)]);
}
constexpr char AsciiLower(char c) {
  return static_cast<char>(ascii_detail::kTables.lower[static_cast<uint8_t>(c)]);
}
// The upper-case form as an unsigned value, for byte comparisons that ignore case.
constexpr int AsciiFold(char c) { return ascii_detail::kTables.upper[static_cast<uint8_t>(c)]; }

constexpr bool IsAsciiDigit(char c) {
  return ascii_detail::kTables.cls[static_cast<uint8_t>(c)] & ascii_detail::kDigit;
}
constexpr bool IsAsciiAlpha(char c) {
  return ascii_detail::kTables.cls[static_cast<uint8_t>(c)] & (ascii_detail::kUpper | ascii_detail::kLower);
}
constexpr bool IsAsciiAlnum(char c) {
  return ascii_detail::kTables.cls[static_cast<uint8_t>(c)] &
         (ascii_detail::kDigit | ascii_detail::kUpper | ascii_detail::kLower);
}
constexpr bool IsAsciiUpper(char c) {
  return ascii_detail::kTables.cls[static_cast<uint8_t>(c)] & ascii_detail::kUpper;
}
constexpr bool IsAsciiLower(char c) {
  return ascii_detail::kTables.cls[static_cast<uint8_t>(c)] & ascii_detail::kLower;
}

// Whether n bytes of a and b are equal with ASCII letters folded to upper case.
inline bool AsciiEqualNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i)
    if (AsciiFold(a[i]) != AsciiFold(b[i])) return false;
  return true;
}

}  // namespace qarnbase
