// Basic value types of the VCL-style layer: the single-byte string
// AnsiString, points and rectangles, the exception class, string lists and
// memory streams, and MulDiv.
//
// Text here is Windows-1252 bytes, like the rest of the library; it becomes
// UTF-8 only where it reaches the operating system (platform/text).
// None of these types is thread-safe; distinct objects may be used from
// distinct threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

using Byte = uint8_t;
using Word = uint16_t;
using Cardinal = uint32_t;

// A byte string with 1-based positions. The empty string and the null string
// are the same value.
class AnsiString {
 public:
  AnsiString() = default;
  AnsiString(const char* text) : s_(text ? text : "") {}
  AnsiString(const char* text, int length) : s_(text, length > 0 ? length : 0) {}
  AnsiString(std::string text) : s_(std::move(text)) {}
  AnsiString(std::string_view text) : s_(text) {}
  explicit AnsiString(char c) : s_(1, c) {}
  explicit AnsiString(int value) : s_(std::to_string(value)) {}

  int Length() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  // Never null.
  const char* c_str() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  operator std::string_view() const { return s_; }

  // 1-based; throws ERangeError outside 1..Length().
  char& operator[](int index);
  char operator[](int index) const;

  // Count characters from the 1-based start; a start below 1 counts from 1,
  // ranges past the end are clipped.
  AnsiString SubString(int start, int count) const;
  // 1-based position of the first occurrence, 0 when absent or sub is empty.
  int Pos(const AnsiString& sub) const;
  AnsiString& Delete(int start, int count);
  AnsiString& Insert(const AnsiString& text, int index);
  AnsiString UpperCase() const;
  AnsiString LowerCase() const;
  AnsiString Trim() const;
  AnsiString TrimLeft() const;
  AnsiString TrimRight() const;
  // Throws EConvertError for a text that is not a whole decimal number.
  int ToInt() const;
  int ToIntDef(int defaultValue) const;
  // printf-style formatting into this string; returns *this.
  AnsiString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  AnsiString& operator+=(const AnsiString& other) {
    s_ += other.s_;
    return *this;
  }
  AnsiString& operator+=(char c) {
    s_ += c;
    return *this;
  }
  friend AnsiString operator+(const AnsiString& a, const AnsiString& b) { return AnsiString(a.s_ + b.s_); }
  friend AnsiString operator+(const AnsiString& a, const char* b) { return AnsiString(a.s_ + (b ? b : "")); }
  friend AnsiString operator+(const char* a, const AnsiString& b) { return AnsiString((a ? a : "") + b.s_); }
  friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
  friend bool operator==(const AnsiString& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend auto operator<=>(const AnsiString& a, const AnsiString& b) { return a.s_ <=> b.s_; }

 private:
  std::string s_;
};

AnsiString IntToStr(int value);
// A Windows-1252 letter in upper or lower case (accented letters too);
// every other byte as it is.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);

struct TPoint {
  int x = 0;
  int y = 0;
  TPoint() = default;
  TPoint(int ax, int ay) : x(ax), y(ay) {}
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// A rectangle whose right and bottom edges lie outside it, as in GDI.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TRect() = default;
  TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
  TRect(TPoint topLeft, TPoint bottomRight)
      : Left(topLeft.x), Top(topLeft.y), Right(bottomRight.x), Bottom(bottomRight.y) {}
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.x >= Left && p.x < Right && p.y >= Top && p.y < Bottom; }
  TPoint TopLeft() const { return {Left, Top}; }
  TPoint BottomRight() const { return {Right, Bottom}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

TRect Rect(int left, int top, int right, int bottom);
TPoint Point(int x, int y);
// The common part of two rectangles; an empty rectangle (0,0,0,0) when they
// do not meet.
TRect IntersectRect(const TRect& a, const TRect& b);

// Win32 MulDiv: a * b / c computed in 64 bits, rounded half away from zero;
// -1 when c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

// The class library's exception; every failure of this layer derives from it.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  AnsiString Message;
};

// The silent exception: it unwinds like any other, and the application
// object shows nothing for it.
class EAbort : public Exception {
  using Exception::Exception;
};
[[noreturn]] void Abort();

class EConvertError : public Exception {
  using Exception::Exception;
};
class ERangeError : public Exception {
  using Exception::Exception;
};
class EStreamError : public Exception {
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EStringListError : public Exception {
  using Exception::Exception;
};

class TObject;

// An ordered list of strings, each with an optional object pointer that the
// list does not own.
class TStrings {
 public:
  virtual ~TStrings() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // Throws EStringListError for an index outside 0..Count()-1.
  const AnsiString& Strings(int index) const;
  void SetStrings(int index, const AnsiString& value);
  const AnsiString& operator[](int index) const { return Strings(index); }
  TObject* Objects(int index) const;
  void SetObjects(int index, TObject* object);

  virtual int Add(const AnsiString& s);
  int AddObject(const AnsiString& s, TObject* object);
  virtual void Insert(int index, const AnsiString& s);
  void Delete(int index);
  void Clear();
  // Exact, case-sensitive comparison; -1 when absent.
  virtual int IndexOf(const AnsiString& s) const;
  void Assign(const TStrings& other);

  // Called after every change of the lines (not of the objects alone), so a
  // control that shows the list can follow it; between BeginUpdate and the
  // matching EndUpdate, once at the end.
  std::function<void(TStrings* sender)> OnChange;
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  // The lines joined, each followed by "\r\n".
  AnsiString Text() const;
  // Splits at "\r\n", "\n" or "\r"; a final line break adds no empty line.
  void SetText(const AnsiString& text);
  // The value of the first "name=value" line whose name equals name.
  AnsiString Values(const AnsiString& name) const;
  void SetValues(const AnsiString& name, const AnsiString& value);

  // The file's bytes as lines. Throws EFOpenError when it cannot be read.
  void LoadFromFile(const AnsiString& path);
  // Throws EFCreateError when it cannot be written.
  void SaveToFile(const AnsiString& path) const;

 protected:
  struct Item {
    AnsiString text;
    TObject* object = nullptr;
  };
  void Changed();
  std::vector<Item> items_;

 private:
  int updating_ = 0;
  bool changed_while_updating_ = false;
};

class TStringList : public TStrings {};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream. Reads past the end return fewer bytes.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int Read(void* buffer, int count) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  int64_t Size();
  // Throws EReadError when fewer bytes are available.
  void ReadBuffer(void* buffer, int count);
  // Throws EStreamError when the bytes cannot be written.
  void WriteBuffer(const void* buffer, int count);
  // Copies count bytes from source's current position (count 0: from its
  // start to its end, as the class library does).
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream held in memory; grows as it is written.
class TMemoryStream : public TStream {
 public:
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size);
  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  const uint8_t* Memory() const { return data_.data(); }
  uint8_t* Memory() { return data_.data(); }
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& target) const;
  // Throws EFOpenError / EFCreateError.
  void LoadFromFile(const AnsiString& path);
  void SaveToFile(const AnsiString& path) const;

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Reads a whole file (library path) into bytes; throws EFOpenError.
std::vector<uint8_t> ReadFileBytes(const AnsiString& path);
// Writes bytes to a file (created or replaced); throws EFCreateError.
void WriteFileBytes(const AnsiString& path, const uint8_t* data, size_t size);

// A small set of enumeration values, like the class library's sets.
template <class E>
class Set {
 public:
  constexpr Set() = default;
  constexpr Set(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }
  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr Set& operator<<(E v) {
    bits_ |= Bit(v);
    return *this;
  }
  constexpr Set& operator>>(E v) {
    bits_ &= ~Bit(v);
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint32_t Bits() const { return bits_; }
  friend constexpr bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }
  friend constexpr Set operator+(Set a, Set b) {
    a.bits_ |= b.bits_;
    return a;
  }
  friend constexpr Set operator-(Set a, Set b) {
    a.bits_ &= ~b.bits_;
    return a;
  }

 private:
  static constexpr uint32_t Bit(E v) { return uint32_t{1} << static_cast<int>(v); }
  uint32_t bits_ = 0;
};

}  // namespace vcl
