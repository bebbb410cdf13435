// clsString: the library's own byte string.
//
// A small value type holding a byte count of its own, so it may contain NUL
// bytes (compressed blocks, scrambled fields and packet payloads travel in it).
// The text is single bytes in Windows-1252; letter case and letter classes are
// ASCII only. After every public operation the byte at index Length() is NUL.
//
// Not thread-safe: callers that share a string lock it themselves.
//
// The class is declared here whole; its members are defined by topic in
// string.cpp, string_search.cpp, string_convert.cpp and the files named in the
// section headings below.
#pragma once

#include <cstdint>

namespace qarnbase {

class clsString {
 public:
  // ===== Storage and editing (string.cpp) =====

  // ===== Search, tokens and paths (string_search.cpp) =====

  // ===== Conversions and encodings (string_convert.cpp) =====

  // ===== Random filling (random.cpp) =====

  // ===== Digests and scrambling (digest.cpp) =====

  // ===== Binary reads and writes of strings (file.cpp) =====

  // ===== Compressed blocks (compress.cpp) =====

  // ===== Plain accessors =====
  // Number of bytes in use.
  int Length() const { return length_; }
  // Largest length the current buffer holds without being replaced; 0 without buffer.
  int Capacity() const { return capacity_; }
  // True when the string has a buffer (an emptied string may keep one).
  bool HasBuffer() const { return data_ != nullptr; }
  bool IsEmpty() const { return length_ == 0; }
  // The bytes; null when there is no buffer.
  char* Data() { return data_; }
  const char* Data() const { return data_; }
  // The bytes as a NUL-terminated text; "" when there is no buffer. Never null.
  const char* c_str() const { return data_ ? data_ : ""; }
  // The byte at an index; the caller keeps 0 <= i <= Length().
  char& operator[](int i) { return data_[i]; }
  char operator[](int i) const { return data_[i]; }

 private:
  char* data_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace qarnbase
