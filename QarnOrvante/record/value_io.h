// Binary forms of the record model's values.
//
// Every value of a row has two binary forms besides its text:
//   - the file form, written to and read from a clsFile under the archive's
//     scramble key (the form inside row records and archive table sections);
//   - the record image, the value's in-memory bytes appended to a byte buffer
//     or copied from a memory address (used only inside the running process).
//
// Fixed-width forms, little-endian, IEEE 754 for floating point:
//   int 4, short 2, char 1, bool 1 (0 or 1), float 4, double 8,
//   unsigned 64-bit 8, clsCurrency 16 (mantissa 8, decimals 4, then 4 zero
//   bytes that readers ignore), clsDateTime 8 packed bytes (record image only:
//   its file form is clsFile::WriteDateTime / ReadDateTime).
// Texts travel as keyed strings in files (clsFile::WriteString / ReadString)
// and as a clsString object in a record image (WriteTextImage).
//
// Scramble key: 0 stores the bytes as they are. In the file form any other key
// scrambles each value as one run of its own width (so equal values under one
// key give equal bytes); only the key's low 32 bits enter the scrambler, the
// high half counts only in the test for 0. The record image writer uses the
// low half alone (sign-extended), so a key whose low half is 0 writes plain
// bytes; the image readers never unscramble.
//
// Stateless functions; they are safe from any thread as long as each file and
// buffer is used by one thread at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/file.h"
#include "QarnBase/scramble.h"
#include "QarnBase/string.h"

namespace orvante {

using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsFile;
using qarnbase::clsString;

// The byte codec of one fixed-width value type: its width and its
// little-endian encoding. Decoding never produces an invalid value: a bool
// byte other than 0 reads true, a currency's decimals are clamped, a date is
// validated (an invalid one becomes the empty date).
template <class T>
struct ValueCodec;

namespace value_detail {

template <class U>
inline void StoreLE(U v, unsigned char* out) {
  for (unsigned i = 0; i < sizeof(U); ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
template <class U>
inline U LoadLE(const unsigned char* in) {
  U v = 0;
  for (unsigned i = 0; i < sizeof(U); ++i) v |= static_cast<U>(in[i]) << (8 * i);
  return v;
}

// Integer-like types stored as their two's complement bytes.
template <class T, class U>
struct IntegerCodec {
  static constexpr int kWidth = sizeof(U);
  static void Encode(const T& v, unsigned char* out) { StoreLE(static_cast<U>(v), out); }
  static void Decode(const unsigned char* in, T& v) { v = static_cast<T>(LoadLE<U>(in)); }
};

}  // namespace value_detail

template <>
struct ValueCodec<int> : value_detail::IntegerCodec<int, uint32_t> {};
template <>
struct ValueCodec<short> : value_detail::IntegerCodec<short, uint16_t> {};
template <>
struct ValueCodec<char> : value_detail::IntegerCodec<char, uint8_t> {};
template <>
struct ValueCodec<unsigned long long> : value_detail::IntegerCodec<unsigned long long, uint64_t> {};

template <>
struct ValueCodec<bool> {
  static constexpr int kWidth = 1;
  static void Encode(const bool& v, unsigned char* out) { out[0] = v ? 1 : 0; }
  // Any non-zero byte is true: a damaged byte must not become an invalid bool.
  static void Decode(const unsigned char* in, bool& v) { v = in[0] != 0; }
};

template <>
struct ValueCodec<float> {
  static constexpr int kWidth = 4;
  static void Encode(const float& v, unsigned char* out) {
    value_detail::StoreLE(std::bit_cast<uint32_t>(v), out);
  }
  static void Decode(const unsigned char* in, float& v) {
    v = std::bit_cast<float>(value_detail::LoadLE<uint32_t>(in));
  }
};

template <>
struct ValueCodec<double> {
  static constexpr int kWidth = 8;
  static void Encode(const double& v, unsigned char* out) {
    value_detail::StoreLE(std::bit_cast<uint64_t>(v), out);
  }
  static void Decode(const unsigned char* in, double& v) {
    v = std::bit_cast<double>(value_detail::LoadLE<uint64_t>(in));
  }
};

template <>
struct ValueCodec<clsCurrency> {
  static constexpr int kWidth = 16;
  // The last four bytes carry nothing; they are written as zeros so that no
  // stray memory ever reaches a file.
  static void Encode(const clsCurrency& v, unsigned char* out) {
    value_detail::StoreLE(static_cast<uint64_t>(v.GetMantissa()), out);
    value_detail::StoreLE(static_cast<uint32_t>(v.GetDecimals()), out + 8);
    std::memset(out + 12, 0, 4);
  }
  static void Decode(const unsigned char* in, clsCurrency& v) {
    v = clsCurrency::FromMantissa(static_cast<int64_t>(value_detail::LoadLE<uint64_t>(in)),
                                  static_cast<int32_t>(value_detail::LoadLE<uint32_t>(in + 8)));
  }
};

template <>
struct ValueCodec<clsDateTime> {
  static constexpr int kWidth = 8;
  static void Encode(const clsDateTime& v, unsigned char* out) { std::memcpy(out, v.Bytes(), 8); }
  static void Decode(const unsigned char* in, clsDateTime& v) {
    // SetRaw takes byte 0 as least significant and validates.
    v.SetRaw(static_cast<long long>(value_detail::LoadLE<uint64_t>(in)));
  }
};

// Writes the file form of a fixed-width value (int, short, char, bool, float,
// double, unsigned 64-bit, clsCurrency). 1 when the bytes were written; 0 when
// the file is not open or the write fails. The value is never changed.
template <class T>
int WriteValue(clsFile& file, long long key, const T* value) {
  if (file.Handle() == nullptr || value == nullptr) return 0;
  unsigned char bytes[ValueCodec<T>::kWidth];
  ValueCodec<T>::Encode(*value, bytes);
  if (key != 0) qarnbase::ScrambleBytes(key, reinterpret_cast<char*>(bytes), sizeof bytes);
  return file.WriteRaw(reinterpret_cast<const char*>(bytes), sizeof bytes) ? 1 : 0;
}

// Reads the file form of a fixed-width value. True when the whole width was
// read; false when the file is not open or fewer bytes remain, and then the
// value is left unchanged whatever the key.
template <class T>
bool ReadValue(clsFile& file, long long key, T* value) {
  if (file.Handle() == nullptr || value == nullptr) return false;
  unsigned char bytes[ValueCodec<T>::kWidth];
  if (file.Read(reinterpret_cast<char*>(bytes), sizeof bytes) != static_cast<int>(sizeof bytes)) return false;
  if (key != 0) qarnbase::UnscrambleBytes(key, reinterpret_cast<char*>(bytes), sizeof bytes);
  ValueCodec<T>::Decode(bytes, *value);
  return true;
}

// The key a record image is scrambled with: the low half, sign-extended.
inline long long ImageKey(long long key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }

// Appends the record image of a fixed-width value (clsDateTime included) to
// the buffer, scrambled under ImageKey(key).
template <class T>
void WriteValueImage(long long key, clsString& buffer, const T* value) {
  char bytes[ValueCodec<T>::kWidth];
  ValueCodec<T>::Encode(*value, reinterpret_cast<unsigned char*>(bytes));
  // clsString::Scramble over a copy of exactly this width, done in place.
  qarnbase::ScrambleBytes(ImageKey(key), bytes, sizeof bytes);
  buffer.Append(bytes, sizeof bytes);
}

// Copies one value from a record image at data and returns the bytes taken
// (the width above). The key is not used: images are read as they stand. The
// caller guarantees that data holds a complete value.
template <class T>
int ReadValueImage(long long /*key*/, const void* data, T* value) {
  ValueCodec<T>::Decode(static_cast<const unsigned char*>(data), *value);
  return ValueCodec<T>::kWidth;
}

// Size of a text member in a record image: one clsString object.
inline constexpr int kTextImageWidth = static_cast<int>(sizeof(clsString));

// Appends the bytes of the clsString object itself (not its characters),
// scrambled under ImageKey(key). Such an image refers to the text's buffer:
// it means something only inside this process while the text is unchanged.
void WriteTextImage(long long key, clsString& buffer, const clsString* value);
// Assigns the text of the clsString object found at data (which may be
// unaligned) to value; returns kTextImageWidth. The key is not used.
int ReadTextImage(long long key, const void* data, clsString* value);

// The file form and record image of any value type of the record model, as
// scalar fields move their value and array fields each element: texts and
// dates as keyed strings (clsFile::ReadString / ReadDateTime and their
// writers), ints read through clsFile::ReadInt32, the other types through
// ReadValue / WriteValue; record images through the text or value pair. A
// text is placed in a buffer borrowed from store when one is given.
template <class T>
bool ReadFileForm(clsFile& file, long long key, T& value,
                  [[maybe_unused]] qarnbase::clsStringStore* store = nullptr) {
  if constexpr (std::is_same_v<T, clsString>) {
    return file.ReadString(key, value, store);
  } else if constexpr (std::is_same_v<T, clsDateTime>) {
    return file.ReadDateTime(key, value);
  } else if constexpr (std::is_same_v<T, int>) {
    return file.ReadInt32(key, &value);
  } else {
    return ReadValue(file, key, &value);
  }
}

template <class T>
void WriteFileForm(clsFile& file, long long key, const T& value) {
  if constexpr (std::is_same_v<T, clsString>) {
    file.WriteString(key, value);
  } else if constexpr (std::is_same_v<T, clsDateTime>) {
    file.WriteDateTime(key, value);
  } else {
    WriteValue(file, key, &value);
  }
}

template <class T>
int ReadImageOf(long long key, const void* data, T& value) {
  if constexpr (std::is_same_v<T, clsString>) {
    return ReadTextImage(key, data, &value);
  } else {
    return ReadValueImage(key, data, &value);
  }
}

template <class T>
void WriteImageOf(long long key, clsString& buffer, const T& value) {
  if constexpr (std::is_same_v<T, clsString>) {
    WriteTextImage(key, buffer, &value);
  } else {
    WriteValueImage(key, buffer, &value);
  }
}

// Two signed 32-bit integers. File form: both as varints, first then second,
// never scrambled. The table-file reader reads (and drops) counted lists of
// them; nothing in the system writes such a list.
class clsIntPair {
 public:
  clsIntPair(int first = 0, int second = 0) : first(first), second(second) {}

  // 1 when both varints were written, else 0.
  int Write(clsFile& file) const;
  // Fills both values with clsFile::ReadVarInt (0 past the end of the file)
  // and returns 1; 0 when a read raises an error.
  int Read(clsFile& file);

  int first;
  int second;
};

}  // namespace orvante
