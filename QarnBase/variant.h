// clsVariant: the library's typed value, an abstract class whose kinds each
// hold one value: text, 32-bit integer, boolean, signed and unsigned 64-bit
// integer, double, decimal amount, date and time.
//
// Every kind reads as every supported type and is set from every supported
// type; conversions never fail (unreadable text gives 0, 0.0, false or the
// empty date; numbers out of range are cut to the target width). Keys of the
// keyed collections are variants (text keys are clsVariantString), compared
// through the key's own Compare, so a comparison across kinds is decided by
// the kind it is called on: a text compares texts, a number numbers, a date
// dates.
//
// Binary form: a one-byte type letter, then the payload, little-endian:
//   'B' bool, 'C' int          4 bytes
//   'D' int64, 'E' uint64      8 bytes
//   'L' double                 8 bytes (IEEE 754)
//   'N' amount                 8 bytes: the mantissa (the decimals are not stored)
//   'O' date                   8 bytes: the raw value, i.e. the date bytes in order
//   'M' text                   the length as a 64-bit field, then the bytes
//
// A variant is owned by whoever made it; Clone returns a new one the caller
// owns and deletes through the virtual destructor. Nothing here throws. Not
// thread-safe: a variant is a plain value.
#pragma once

#include <cstdint>
#include <utility>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/string.h"

namespace qarnbase {

class clsFile;

class clsVariant {
 public:
  // The type letters: a set of their own, unrelated to the field type
  // letters of the record model.
  enum : char {
    VT_BOOL = 'B',
    VT_INT = 'C',
    VT_INT64 = 'D',
    VT_UINT64 = 'E',
    VT_DOUBLE = 'L',
    VT_STRING = 'M',
    VT_CURRENCY = 'N',
    VT_DATETIME = 'O',
  };

  virtual ~clsVariant() = default;
  virtual char GetType() const = 0;
  // The zero value of the kind (the amount keeps its decimals).
  virtual void Clear() = 0;
  // A new variant of the same kind holding the same value; the caller owns it.
  virtual clsVariant* Clone() const = 0;
  // Takes the other's value converted to this kind.
  virtual clsVariant& Assign(const clsVariant& other) = 0;
  // Negative, 0 or positive.
  virtual int Compare(const clsVariant& other) const = 0;

  virtual clsString AsString() const = 0;
  virtual int AsInt() const = 0;
  virtual bool AsBool() const = 0;
  virtual long long AsInt64() const = 0;
  virtual unsigned long long AsUInt64() const = 0;
  // A Win32 long: 32 bits.
  virtual int32_t AsLong() const = 0;
  virtual unsigned AsUInt() const = 0;
  virtual short AsShort() const = 0;
  virtual unsigned short AsUShort() const = 0;
  virtual signed char AsChar() const = 0;
  virtual unsigned char AsUChar() const = 0;
  virtual double AsDouble() const = 0;
  virtual clsDateTime AsDateTime() const = 0;
  virtual clsCurrency AsCurrency() const = 0;

  virtual clsVariant& Set(const clsString& value) = 0;
  virtual clsVariant& Set(int value) = 0;
  virtual clsVariant& Set(bool value) = 0;
  virtual clsVariant& Set(long long value) = 0;
  virtual clsVariant& Set(unsigned long long value) = 0;
  // Taken whole: on Linux a long (and int64_t) has 64 bits.
  virtual clsVariant& Set(long value) = 0;
  virtual clsVariant& Set(unsigned value) = 0;
  virtual clsVariant& Set(short value) = 0;
  virtual clsVariant& Set(unsigned short value) = 0;
  virtual clsVariant& Set(char value) = 0;
  virtual clsVariant& Set(unsigned char value) = 0;
  virtual clsVariant& Set(double value) = 0;
  virtual clsVariant& Set(const clsDateTime& value) = 0;
  virtual clsVariant& Set(const clsCurrency& value) = 0;
  // On Linux uint64_t and size_t are unsigned long, which would otherwise
  // match no overload exactly; taken whole as unsigned 64 bits.
  clsVariant& Set(unsigned long value) { return Set(static_cast<unsigned long long>(value)); }
  // A literal would silently become the bool true; pass a clsString.
  clsVariant& Set(const char*) = delete;

  // Stores the type letter at pos (the buffer grows to at least pos + 1) and
  // advances pos. False, nothing written, for a negative pos.
  virtual bool WriteType(clsString& buffer, int& pos) const;
  // Takes the byte at pos (0 outside the text), advances pos whatever it
  // finds, and answers whether it is this kind's letter.
  virtual bool CheckType(const clsString& buffer, int& pos) const;
  // Type letter and payload at pos, which advances; false when either fails.
  virtual bool Write(clsString& buffer, int& pos) const = 0;
  // Reads what Write wrote. A wrong letter clears the value (false); too few
  // bytes give false.
  virtual bool Read(const clsString& buffer, int& pos) = 0;
  // The value as a literal: texts and dates in single quotes, truth values
  // as words.
  virtual clsString AsQuotedString() const = 0;
  // Clear for null, else Assign(*other).
  virtual clsVariant& Assign(const clsVariant* other);

  virtual bool operator==(const clsVariant& other) const = 0;
  virtual bool operator>(const clsVariant& other) const = 0;
  virtual bool operator<(const clsVariant& other) const = 0;
  virtual bool operator>=(const clsVariant& other) const = 0;
  virtual bool operator<=(const clsVariant& other) const = 0;

  // Encodes the variant into buffer (emptied first) and writes it to the file
  // when one is open. Returns the encoded size; 0 on failure.
  virtual int SaveToFile(clsFile& file, clsString& buffer) const;
  // Reads one variant of this kind as SaveToFile wrote it. Returns the bytes
  // read; 0 (and the value cleared) on failure.
  virtual int LoadFromFile(clsFile& file, clsString& buffer);
};

// The text kind ('M').
class clsVariantString : public clsVariant {
 public:
  clsVariantString() = default;
  explicit clsVariantString(const clsString& text) : value_(text) {}

  using clsVariant::Assign;
  using clsVariant::Set;

  char GetType() const override { return VT_STRING; }
  void Clear() override;
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
  // Case-insensitive, the shorter text first; an empty text is the smallest.
  int Compare(const clsVariant& other) const override;

  clsString AsString() const override;
  // The C library's atol reading (32 bits), cut to the width.
  int AsInt() const override;
  // False for an empty text and one beginning with ' ', '0', 'F', 'N', 'f', 'n'.
  bool AsBool() const override;
  long long AsInt64() const override;
  unsigned long long AsUInt64() const override;
  int32_t AsLong() const override;
  unsigned AsUInt() const override;
  short AsShort() const override;
  unsigned short AsUShort() const override;
  signed char AsChar() const override;
  unsigned char AsUChar() const override;
  double AsDouble() const override;
  clsDateTime AsDateTime() const override;
  clsCurrency AsCurrency() const override;

  clsVariant& Set(const clsString& value) override;
  clsVariant& Set(int value) override;
  clsVariant& Set(bool value) override;
  clsVariant& Set(long long value) override;
  clsVariant& Set(unsigned long long value) override;
  clsVariant& Set(long value) override;
  clsVariant& Set(unsigned value) override;
  clsVariant& Set(short value) override;
  clsVariant& Set(unsigned short value) override;
  clsVariant& Set(char value) override;
  clsVariant& Set(unsigned char value) override;
  clsVariant& Set(double value) override;
  clsVariant& Set(const clsDateTime& value) override;
  clsVariant& Set(const clsCurrency& value) override;

  bool Write(clsString& buffer, int& pos) const override;
  // Empties the text first. An unreadable length field gives true and the
  // empty text; otherwise the text is the stated bytes (fewer when the buffer
  // ends sooner) and pos moves by the full stated length.
  bool Read(const clsString& buffer, int& pos) override;
  clsString AsQuotedString() const override;

  bool operator==(const clsVariant& other) const override;
  bool operator>(const clsVariant& other) const override;
  bool operator<(const clsVariant& other) const override;
  bool operator>=(const clsVariant& other) const override;
  bool operator<=(const clsVariant& other) const override;

  // The text itself.
  const clsString& Value() const { return value_; }

 private:
  // Stores a text made for this variant, moving it in rather than copying.
  // A text without buffer is copied, which keeps the emptied buffer as Set does.
  clsVariant& Take(clsString&& text) {
    if (text.HasBuffer())
      value_ = std::move(text);
    else
      value_ = text;
    return *this;
  }

  clsString value_;
};

// The numeric kinds over T = int, long long, unsigned long long or double.
// The leaf classes add the type letter, Clone and Assign.
template <class T>
class clsVariantNumeric : public clsVariant {
 public:
  using clsVariant::Assign;
  using clsVariant::Set;

  void Clear() override { value_ = 0; }
  // As numbers: 1, 0 or -1 against other.AsDouble().
  int Compare(const clsVariant& other) const override;

  clsString AsString() const override;
  int AsInt() const override;
  bool AsBool() const override;
  long long AsInt64() const override;
  unsigned long long AsUInt64() const override;
  int32_t AsLong() const override;
  unsigned AsUInt() const override;
  short AsShort() const override;
  unsigned short AsUShort() const override;
  signed char AsChar() const override;
  unsigned char AsUChar() const override;
  double AsDouble() const override;
  // The value as a day number (with the fraction as time of day).
  clsDateTime AsDateTime() const override;
  clsCurrency AsCurrency() const override;

  clsVariant& Set(const clsString& value) override;
  clsVariant& Set(int value) override;
  clsVariant& Set(bool value) override;
  clsVariant& Set(long long value) override;
  clsVariant& Set(unsigned long long value) override;
  clsVariant& Set(long value) override;
  clsVariant& Set(unsigned value) override;
  clsVariant& Set(short value) override;
  clsVariant& Set(unsigned short value) override;
  clsVariant& Set(char value) override;
  clsVariant& Set(unsigned char value) override;
  clsVariant& Set(double value) override;
  // The date's raw value.
  clsVariant& Set(const clsDateTime& value) override;
  clsVariant& Set(const clsCurrency& value) override;

  bool Write(clsString& buffer, int& pos) const override;
  bool Read(const clsString& buffer, int& pos) override;
  clsString AsQuotedString() const override;

  bool operator==(const clsVariant& other) const override;
  bool operator>(const clsVariant& other) const override;
  bool operator<(const clsVariant& other) const override;
  bool operator>=(const clsVariant& other) const override;
  bool operator<=(const clsVariant& other) const override;

  T Value() const { return value_; }

 protected:
  T value_ = 0;
};

extern template class clsVariantNumeric<int>;
extern template class clsVariantNumeric<long long>;
extern template class clsVariantNumeric<unsigned long long>;
extern template class clsVariantNumeric<double>;

// 32-bit integer ('C').
class clsVariantInt : public clsVariantNumeric<int> {
 public:
  using clsVariant::Assign;
  char GetType() const override { return VT_INT; }
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
};

// Truth value ('B'): the 32-bit integer read as 0 false, anything else true.
// It keeps the number it was set from (set from 5 it holds 5).
class clsVariantBool : public clsVariantNumeric<int> {
 public:
  using clsVariant::Assign;
  char GetType() const override { return VT_BOOL; }
  // Holds AsBool() as 1 or 0.
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
  // "true" or "false".
  clsString AsQuotedString() const override;
};

// Signed 64-bit integer ('D').
class clsVariantInt64 : public clsVariantNumeric<long long> {
 public:
  using clsVariant::Assign;
  char GetType() const override { return VT_INT64; }
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
};

// Unsigned 64-bit integer ('E').
class clsVariantUInt64 : public clsVariantNumeric<unsigned long long> {
 public:
  using clsVariant::Assign;
  char GetType() const override { return VT_UINT64; }
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
};

// IEEE double ('L').
class clsVariantDouble : public clsVariantNumeric<double> {
 public:
  using clsVariant::Assign;
  char GetType() const override { return VT_DOUBLE; }
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
};

// Decimal amount ('N'); 0 with 2 decimals by default.
class clsVariantCurrency : public clsVariant {
 public:
  using clsVariant::Assign;
  using clsVariant::Set;

  char GetType() const override { return VT_CURRENCY; }
  // Mantissa 0, decimals unchanged.
  void Clear() override;
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
  // Exact, against other.AsCurrency(): 1, 0 or -1.
  int Compare(const clsVariant& other) const override;

  clsString AsString() const override;
  int AsInt() const override;
  bool AsBool() const override;
  long long AsInt64() const override;
  unsigned long long AsUInt64() const override;
  int32_t AsLong() const override;
  unsigned AsUInt() const override;
  short AsShort() const override;
  unsigned short AsUShort() const override;
  signed char AsChar() const override;
  unsigned char AsUChar() const override;
  double AsDouble() const override;
  clsDateTime AsDateTime() const override;
  clsCurrency AsCurrency() const override;

  // From text the decimals become 2; from numbers they stay.
  clsVariant& Set(const clsString& value) override;
  clsVariant& Set(int value) override;
  clsVariant& Set(bool value) override;
  clsVariant& Set(long long value) override;
  clsVariant& Set(unsigned long long value) override;
  clsVariant& Set(long value) override;
  clsVariant& Set(unsigned value) override;
  clsVariant& Set(short value) override;
  clsVariant& Set(unsigned short value) override;
  clsVariant& Set(char value) override;
  clsVariant& Set(unsigned char value) override;
  clsVariant& Set(double value) override;
  // The whole day number; the time is ignored.
  clsVariant& Set(const clsDateTime& value) override;
  clsVariant& Set(const clsCurrency& value) override;

  bool Write(clsString& buffer, int& pos) const override;
  // Keeps the decimals this variant already has.
  bool Read(const clsString& buffer, int& pos) override;
  clsString AsQuotedString() const override;

  // The operators compare AsDouble(), unlike Compare.
  bool operator==(const clsVariant& other) const override;
  bool operator>(const clsVariant& other) const override;
  bool operator<(const clsVariant& other) const override;
  bool operator>=(const clsVariant& other) const override;
  bool operator<=(const clsVariant& other) const override;

  const clsCurrency& Value() const { return value_; }

 private:
  clsCurrency value_;
};

// Date and time ('O'); the empty date by default. Read as a number it gives
// the raw value of its eight bytes; a number read as a date is a day number.
class clsVariantDateTime : public clsVariant {
 public:
  using clsVariant::Assign;
  using clsVariant::Set;

  char GetType() const override { return VT_DATETIME; }
  void Clear() override;
  clsVariant* Clone() const override;
  clsVariant& Assign(const clsVariant& other) override;
  // Chronological, against other.AsDateTime().
  int Compare(const clsVariant& other) const override;

  // The standard text form.
  clsString AsString() const override;
  int AsInt() const override;
  // True when the date is not empty.
  bool AsBool() const override;
  long long AsInt64() const override;
  unsigned long long AsUInt64() const override;
  int32_t AsLong() const override;
  unsigned AsUInt() const override;
  short AsShort() const override;
  unsigned short AsUShort() const override;
  signed char AsChar() const override;
  unsigned char AsUChar() const override;
  double AsDouble() const override;
  clsDateTime AsDateTime() const override;
  clsCurrency AsCurrency() const override;

  clsVariant& Set(const clsString& value) override;
  clsVariant& Set(int value) override;
  // false clears the date; true changes nothing.
  clsVariant& Set(bool value) override;
  clsVariant& Set(long long value) override;
  clsVariant& Set(unsigned long long value) override;
  clsVariant& Set(long value) override;
  clsVariant& Set(unsigned value) override;
  clsVariant& Set(short value) override;
  clsVariant& Set(unsigned short value) override;
  clsVariant& Set(char value) override;
  clsVariant& Set(unsigned char value) override;
  clsVariant& Set(double value) override;
  clsVariant& Set(const clsDateTime& value) override;
  clsVariant& Set(const clsCurrency& value) override;

  bool Write(clsString& buffer, int& pos) const override;
  bool Read(const clsString& buffer, int& pos) override;
  // The ISO form in single quotes; '0000-00-00' for the empty date.
  clsString AsQuotedString() const override;

  bool operator==(const clsVariant& other) const override;
  bool operator>(const clsVariant& other) const override;
  bool operator<(const clsVariant& other) const override;
  bool operator>=(const clsVariant& other) const override;
  bool operator<=(const clsVariant& other) const override;

  const clsDateTime& Value() const { return value_; }

 private:
  clsDateTime value_;
};

}  // namespace qarnbase
