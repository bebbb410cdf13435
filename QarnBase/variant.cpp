// clsVariant's kinds: their comparisons, text forms and binary reads and writes.
#include "QarnBase/variant.h"

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "QarnBase/file.h"

namespace qarnbase {

namespace {

// Rounds toward zero to 64 bits. NaN and values outside the 64-bit range give
// the 64-bit minimum, as the processor's own conversion does (a plain cast
// would be undefined behaviour).
long long TruncToInt64(double x) {
  // The test is written as "not in range" so that NaN, for which both comparisons are false, also
  // takes the early return. The upper bound is exclusive because 2^63 is a double but one more
  // than the largest long long. Inside the range the cast drops the fraction: -2.7 gives -2.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return LLONG_MIN;
  return static_cast<long long>(x);
}

// The shared text form of doubles, with neither decimal comma nor thousands grouping. The text,
// numeric and currency kinds all build their number texts here, so a change of format reaches all
// of them.
clsString NumberText(double value) {
  clsString s;
  s.SetDouble(value, -1, /*decimalComma=*/false, /*groupThousands=*/false);
  return s;
}

clsString DecimalText(long long value) {
  clsString s;
  s.SetInt64(value);
  return s;
}

// Keeps the full unsigned range: a value of 2^63 or more would come out negative through
// DecimalText.
clsString UnsignedText(unsigned long long value) {
  clsString s;
  s.FormatInteger(value, /*negative=*/false, 10, 0, /*letters=*/false);
  return s;
}

// Stores the low n bytes, lowest first, whatever the byte order of the machine: 0x0102 with n = 4
// gives 02 01 00 00. n may be at most 8, as a shift by 64 bits is undefined.
void PutLE(char* out, unsigned long long value, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

// Reverses PutLE, starting from the highest byte. The unsigned char cast matters: a byte such as
// FF would otherwise be sign-extended and set all higher bits. The result is zero-extended, so
// callers cast it to their own type to get a sign back.
unsigned long long GetLE(const char* in, int n) {
  unsigned long long value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// Writes the type letter and an n-byte little-endian payload.
bool WriteFixed(const clsVariant& v, clsString& buffer, int& pos, unsigned long long payload, int n) {
  // Eight bytes is the largest payload, so n must not exceed 8. The type letter goes first and
  // moves pos on to where the payload belongs.
  char bytes[8];
  PutLE(bytes, payload, n);
  return v.WriteType(buffer, pos) && buffer.WriteBytesAt(bytes, n, pos);
}

// A NaN on either side fails both tests and gives -1.
int CompareNumbers(double a, double b) { return a > b ? 1 : a == b ? 0 : -1; }

}  // namespace

// ---- clsVariant ----

bool clsVariant::WriteType(clsString& buffer, int& pos) const {
  // A negative position would store the letter before the buffer.
  if (pos < 0) return false;
  // A local copy, because WriteBytesAt needs an address to read the letter from.
  const char type = GetType();
  return buffer.WriteBytesAt(&type, 1, pos);
}

// Steps over the letter whether or not it matches, so after a failed check pos is already one
// further on. A pos outside the buffer counts as letter 0. The INT_MAX test keeps the increment
// from overflowing.
bool clsVariant::CheckType(const clsString& buffer, int& pos) const {
  const char found = pos >= 0 && pos < buffer.Length() ? buffer[pos] : 0;
  if (pos < INT_MAX) ++pos;
  return found == GetType();
}

// A null source empties this value; otherwise the reference overload of the actual kind does the
// conversion.
clsVariant& clsVariant::Assign(const clsVariant* other) {
  if (other == nullptr) {
    Clear();
    return *this;
  }
  return Assign(*other);
}

// Encodes into buffer first, then writes it in one piece. Returns the encoded length, or 0 when
// encoding or writing fails. When the file has no handle the write is skipped, but buffer is still
// filled and its length returned.
int clsVariant::SaveToFile(clsFile& file, clsString& buffer) const {
  buffer.Clear();
  int pos = 0;
  if (!Write(buffer, pos)) return 0;
  if (file.Handle() != nullptr && !file.WriteRaw(buffer.Data(), buffer.Length())) return 0;
  return buffer.Length();
}

// Collects one encoded value from the file into buffer, then lets Read decode it from there.
// Returns the number of bytes collected. On failure the value is cleared and 0 returned, but bytes
// already taken from the file are not put back here.
int clsVariant::LoadFromFile(clsFile& file, clsString& buffer) {
  buffer.Clear();
  // Kept as int so that a negative result stays distinct from every byte value; it is cut to char
  // for the comparison with the type letter.
  const int type = file.GetByte();
  if (type < 0 || static_cast<char>(type) != GetType()) {
    Clear();
    return 0;
  }
  const char letter = static_cast<char>(type);
  buffer.Append(&letter, 1);
  // Gathers n more bytes of the encoded form from the file.
  auto take = [&](int n) {
    // Nothing to read is a success, which an empty text relies on; a negative count is a failure.
    if (n <= 0) return n == 0;
    const int at = buffer.Length();
    buffer.SetLength(at + n);
    // The read below writes straight into the buffer, so it must not run unless the buffer really
    // grew to the new length.
    if (buffer.Length() != at + n) return false;
    return file.Read(buffer.Data() + at, n) == n;
  };
  bool ok;
  // The letter equals GetType() by now, so this picks the payload size of the object's own kind.
  // The sizes must agree with what the Write methods store.
  switch (letter) {
    case VT_BOOL:
    case VT_INT: ok = take(4); break;
    case VT_STRING: {
      ok = take(1);
      // The byte after the letter is signed and its magnitude says how many length bytes follow: 2
      // and -2 both fetch two more. Above 8 the length could not fit in 64 bits, so it is refused
      // before anything else is read.
      const int count = ok ? static_cast<signed char>(buffer[1]) : 0;
      const int magnitude = count < 0 ? -count : count;
      ok = ok && magnitude <= 8 && take(magnitude);
      long long length = 0;
      int size = 0;
      // Decoding starts at index 1, behind the type letter, and needs the count byte and the
      // length bytes together.
      ok = ok && DecodeInt64Field(buffer.Data() + 1, buffer.Length() - 1, length, size);
      // The stored length sizes a buffer: hold it to the string limit and to
      // what the file still has. Beyond them it is damage, not a long text.
      const long long remaining = ok ? file.Remaining() : -1;
      if (ok &&
          (length < 0 || length > clsFile::kMaxStringLength || (remaining >= 0 && length > remaining))) {
        file.SetFormatError();
        // Past the end it runs into the end, as reading it would.
        if (length >= 0 && length <= clsFile::kMaxStringLength) file.MeetEnd();
        ok = false;
      }
      ok = ok && take(static_cast<int>(length));
      break;
    }
    // The remaining kinds store eight bytes. A new kind with another payload size needs its own
    // case here.
    default: ok = take(8); break;
  }
  // Read starts at the letter again and repeats the type check, so it works the same on this
  // buffer as on one filled by Write.
  int pos = 0;
  if (!ok || !Read(buffer, pos)) {
    Clear();
    return 0;
  }
  return buffer.Length();
}

// ---- clsVariantString ----

void clsVariantString::Clear() { value_.Clear(/*release=*/true); }

namespace {

// The text of a variant that is exactly the text kind, null otherwise: for
// those, AsString is that text, so it can be read in place. The exact type
// test keeps any class derived later on the AsString road.
const clsString* TextOf(const clsVariant& v) {
  // The pointer leads into v, so it must not outlive v or a change to it. When v is the caller
  // itself it is the caller's own value_, which Set recognises by its address.
  return typeid(v) == typeid(clsVariantString) ? &static_cast<const clsVariantString&>(v).Value() : nullptr;
}

// Compare's rule for two texts. Match tells a string without buffer from an
// emptied one; here every empty text is the same value, smaller than any other.
int CompareTexts(const clsString& a, const clsString& b) {
  // With at least one side empty, the difference gives the order: both empty 0 - 0 style equality
  // as 1 - 1 = 0, a alone empty 0 - 1 = -1, b alone empty 1 - 0 = 1.
  if (a.IsEmpty() || b.IsEmpty()) return b.IsEmpty() - a.IsEmpty();
  return a.Match(b, scCompare);
}

// The operators' ordering: clsString::Compare against other's text, which a
// text variant lends without a copy.
int CompareOperator(const clsString& a, const clsVariant& other) {
  // Empty texts get no special treatment here. The Compare method goes through CompareTexts and
  // Match instead, so a change to one ordering does not reach the other.
  if (const clsString* text = TextOf(other)) return a.Compare(*text);
  return a.Compare(other.AsString());
}

}  // namespace

// The caller owns the returned object.
clsVariant* clsVariantString::Clone() const {
  auto* copy = new clsVariantString;
  copy->Set(value_);
  return copy;
}

// Assigning a text variant to itself ends in Set with the address of its own value_, which leaves
// it alone.
clsVariant& clsVariantString::Assign(const clsVariant& other) {
  if (const clsString* text = TextOf(other)) return Set(*text);
  // AsString makes a new text: take it over rather than copy it again.
  return Take(other.AsString());
}

// The left side decides how a mixed pair is compared. Here an integer variant holding 10 is
// compared as the text 10; with the number on the left, clsVariantNumeric::Compare turns the text
// into a double instead.
int clsVariantString::Compare(const clsVariant& other) const {
  if (const clsString* text = TextOf(other)) return CompareTexts(value_, *text);
  return CompareTexts(value_, other.AsString());
}

clsString clsVariantString::AsString() const { return value_; }

int clsVariantString::AsInt() const {
  // Starts at 0 so that the result is defined even if GetValue stores nothing.
  int value = 0;
  value_.GetValue(value);
  return value;
}
bool clsVariantString::AsBool() const { return value_.ToBool(false); }
long long clsVariantString::AsInt64() const { return value_.ToInt64(0LL); }
unsigned long long clsVariantString::AsUInt64() const { return value_.ToUInt64(0ULL); }
// This and the narrower conversions below go through AsInt and keep its low bits: the text 300
// gives 44 as unsigned char, and 40000 gives -25536 as short.
int32_t clsVariantString::AsLong() const { return AsInt(); }
unsigned clsVariantString::AsUInt() const { return static_cast<unsigned>(AsInt()); }
short clsVariantString::AsShort() const { return static_cast<short>(AsInt()); }
unsigned short clsVariantString::AsUShort() const { return static_cast<unsigned short>(AsInt()); }
signed char clsVariantString::AsChar() const { return static_cast<signed char>(AsInt()); }
unsigned char clsVariantString::AsUChar() const { return static_cast<unsigned char>(AsInt()); }
double clsVariantString::AsDouble() const { return value_.ToDouble(0.0, /*dotIsThousands=*/false); }
clsDateTime clsVariantString::AsDateTime() const { return clsDateTime(value_); }
clsCurrency clsVariantString::AsCurrency() const { return clsCurrency(value_); }

// The ends of the Set family are here, which copies, and Take, which takes over a text made for
// the purpose. The address test makes setting the value to itself a no-op.
clsVariant& clsVariantString::Set(const clsString& value) {
  if (&value != &value_) value_ = value;
  return *this;
}
// The cast selects the long long overload; a plain Set(value) would call this same function again
// without end.
clsVariant& clsVariantString::Set(int value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantString::Set(bool value) { return Take(clsString(value ? "1" : "0")); }
clsVariant& clsVariantString::Set(long long value) { return Take(DecimalText(value)); }
clsVariant& clsVariantString::Set(unsigned long long value) { return Take(UnsignedText(value)); }
clsVariant& clsVariantString::Set(long value) { return Set(static_cast<long long>(value)); }
// Widening to 64 bits first keeps large values positive: 4294967295 is stored as that number, not
// as -1.
clsVariant& clsVariantString::Set(unsigned value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantString::Set(short value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantString::Set(unsigned short value) { return Set(static_cast<long long>(value)); }
// Whether plain char is signed depends on the platform. Going through signed char makes the byte
// FF give -1 everywhere.
clsVariant& clsVariantString::Set(char value) {
  return Set(static_cast<long long>(static_cast<signed char>(value)));
}
clsVariant& clsVariantString::Set(unsigned char value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantString::Set(double value) { return Take(NumberText(value)); }
// Stores the date's numeric form. Assign from a date variant gives a different text, because it
// takes AsString, which is the date's GetText.
clsVariant& clsVariantString::Set(const clsDateTime& value) { return Take(NumberText(value.GetDouble())); }
clsVariant& clsVariantString::Set(const clsCurrency& value) { return Take(NumberText(value.GetDouble())); }

// The layout is type letter, length field, then the bytes of the text without a terminator. Read
// and the text case of LoadFromFile both depend on it. The chain stops at the first failure, and
// parts already written stay in buffer.
bool clsVariantString::Write(clsString& buffer, int& pos) const {
  return WriteType(buffer, pos) && buffer.AppendInt64Field(value_.Length(), pos) &&
         buffer.WriteBytesAt(value_.Data(), value_.Length(), pos);
}

bool clsVariantString::Read(const clsString& buffer, int& pos) {
  value_.Clear();
  if (!CheckType(buffer, pos)) {
    Clear();
    return false;
  }
  long long length = 0;
  // A length field that cannot be read leaves an empty text and still counts as success; a wrong
  // type letter does not.
  if (!buffer.ReadInt64Field(length, pos)) return true;
  if (length == 0) return true;
  // No writer stores a negative length; taking it would move pos backwards.
  if (length < 0) return false;
  // A text cut short by the end of the buffer is taken as far as it goes. With a stored length of
  // 10 and 4 bytes left, the value gets those 4 and the result is still true.
  const long long available = buffer.Length() > pos ? buffer.Length() - pos : 0;
  const long long take = length < available ? length : available;
  if (take > 0) value_.Assign(static_cast<int>(take), buffer.Data() + pos);
  // pos moves by the stored length, not by the bytes taken. In the case of 4 bytes left out of 10
  // it ends 6 beyond the buffer, so a following Read finds no letter there and fails.
  const long long next = pos + length;
  pos = next < INT_MAX ? static_cast<int>(next) : INT_MAX;
  return true;
}

clsString clsVariantString::AsQuotedString() const { return value_.Quote('\''); }

bool clsVariantString::operator==(const clsVariant& other) const {
  return CompareOperator(value_, other) == 0;
}
bool clsVariantString::operator>(const clsVariant& other) const { return CompareOperator(value_, other) > 0; }
bool clsVariantString::operator<(const clsVariant& other) const { return CompareOperator(value_, other) < 0; }
bool clsVariantString::operator>=(const clsVariant& other) const {
  return CompareOperator(value_, other) >= 0;
}
bool clsVariantString::operator<=(const clsVariant& other) const {
  return CompareOperator(value_, other) <= 0;
}

// ---- clsVariantNumeric<T> ----

namespace {

// The value as 64 bits: integers widened (or taken as bits), doubles truncated.
template <class T>
long long Bits(T value) {
  // An unsigned value of 2^63 or more turns negative here; AsUInt64 casts it back to the same
  // bits, so nothing is lost on that way.
  if constexpr (std::is_floating_point_v<T>) {
    return TruncToInt64(value);
  } else {
    return static_cast<long long>(value);
  }
}

// A double stored into T: kept for double, else truncated and cut.
template <class T>
T FromDouble(double value) {
  // Two steps for integers, because casting an out-of-range double straight to T would be
  // undefined. Through 64 bits the low bits remain: 4294967297.0 stored in an int gives 1, and
  // -1.5 in an unsigned 64-bit value gives 18446744073709551615.
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    return static_cast<T>(TruncToInt64(value));
  }
}

}  // namespace

// Both sides are compared as doubles, also for the 64-bit integer kinds. Above 2^53 neighbouring
// integers can share one double: 9007199254740993 and 9007199254740992 compare as equal.
template <class T>
int clsVariantNumeric<T>::Compare(const clsVariant& other) const {
  return CompareNumbers(AsDouble(), other.AsDouble());
}

template <class T>
clsString clsVariantNumeric<T>::AsString() const {
  if constexpr (std::is_floating_point_v<T>) {
    return NumberText(value_);
  } else if constexpr (std::is_signed_v<T>) {
    return DecimalText(value_);
  } else {
    return UnsignedText(value_);
  }
}

// This and the other integer conversions truncate a double toward zero, then keep the low bits of
// the target's width: 4294967298 gives 2 as int, and 70000 gives 4464 as unsigned short.
template <class T>
int clsVariantNumeric<T>::AsInt() const {
  return static_cast<int>(Bits(value_));
}
template <class T>
bool clsVariantNumeric<T>::AsBool() const {
  // Tests the value itself, not its truncated form, so a double of 0.5 is true although AsInt
  // gives 0.
  return value_ != 0;
}
template <class T>
long long clsVariantNumeric<T>::AsInt64() const {
  return Bits(value_);
}
template <class T>
unsigned long long clsVariantNumeric<T>::AsUInt64() const {
  return static_cast<unsigned long long>(Bits(value_));
}
template <class T>
int32_t clsVariantNumeric<T>::AsLong() const {
  return static_cast<int32_t>(Bits(value_));
}
template <class T>
unsigned clsVariantNumeric<T>::AsUInt() const {
  return static_cast<unsigned>(Bits(value_));
}
template <class T>
short clsVariantNumeric<T>::AsShort() const {
  return static_cast<short>(Bits(value_));
}
template <class T>
unsigned short clsVariantNumeric<T>::AsUShort() const {
  return static_cast<unsigned short>(Bits(value_));
}
template <class T>
signed char clsVariantNumeric<T>::AsChar() const {
  return static_cast<signed char>(Bits(value_));
}
template <class T>
unsigned char clsVariantNumeric<T>::AsUChar() const {
  return static_cast<unsigned char>(Bits(value_));
}
template <class T>
double clsVariantNumeric<T>::AsDouble() const {
  return static_cast<double>(value_);
}
template <class T>
clsDateTime clsVariantNumeric<T>::AsDateTime() const {
  return clsDateTime(static_cast<double>(value_));
}
template <class T>
clsCurrency clsVariantNumeric<T>::AsCurrency() const {
  return clsCurrency(static_cast<double>(value_), 2);
}

// The text is read as a double even for integer kinds, so 12.7 becomes 12 and whole numbers above
// 2^53 may be rounded. Assign on the integer kinds asks the source for an integer instead and does
// not come through here.
template <class T>
clsVariant& clsVariantNumeric<T>::Set(const clsString& value) {
  value_ = FromDouble<T>(value.ToDouble(0.0, /*dotIsThousands=*/false));
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(int value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(bool value) {
  value_ = value ? 1 : 0;
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(long long value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(unsigned long long value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(long value) {
  value_ = static_cast<T>(static_cast<long long>(value));
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(unsigned value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(short value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(unsigned short value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(char value) {
  // As in the text kind, the byte FF means -1 on every platform.
  value_ = static_cast<T>(static_cast<signed char>(value));
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(unsigned char value) {
  value_ = static_cast<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(double value) {
  value_ = FromDouble<T>(value);
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(const clsDateTime& value) {
  // The raw value; a double takes it as unsigned.
  const long long raw = value.GetRaw();
  // clsVariantDateTime::AsDouble makes the same unsigned step, so a double variant gets the same
  // number from Set with a date as from Assign with a date variant.
  if constexpr (std::is_floating_point_v<T>) {
    value_ = static_cast<double>(static_cast<unsigned long long>(raw));
  } else {
    value_ = static_cast<T>(raw);
  }
  return *this;
}
template <class T>
clsVariant& clsVariantNumeric<T>::Set(const clsCurrency& value) {
  value_ = FromDouble<T>(value.GetDouble());
  return *this;
}

template <class T>
bool clsVariantNumeric<T>::Write(clsString& buffer, int& pos) const {
  // A double travels as its bit pattern, so it comes back exactly. A negative int is sign-extended
  // to 64 bits, but just its low sizeof(T) bytes are written: -1 becomes four bytes FF.
  unsigned long long payload;
  if constexpr (std::is_floating_point_v<T>) {
    std::memcpy(&payload, &value_, 8);
  } else {
    payload = static_cast<unsigned long long>(value_);
  }
  return WriteFixed(*this, buffer, pos, payload, sizeof(T));
}

template <class T>
bool clsVariantNumeric<T>::Read(const clsString& buffer, int& pos) {
  // A wrong letter clears the value, while a payload cut short below returns false and leaves the
  // old value in place. LoadFromFile clears after either.
  if (!CheckType(buffer, pos)) {
    Clear();
    return false;
  }
  char bytes[sizeof(T)];
  if (!buffer.ReadBytesAt(bytes, sizeof(T), pos)) return false;
  const unsigned long long payload = GetLE(bytes, sizeof(T));
  if constexpr (std::is_floating_point_v<T>) {
    std::memcpy(&value_, &payload, 8);
  } else {
    // The cast restores the sign that GetLE does not extend: four bytes FF arrive as 4294967295
    // and become -1 in an int.
    value_ = static_cast<T>(payload);
  }
  return true;
}

// Numbers are given without quotes; the text and date kinds put theirs in single quotes.
template <class T>
clsString clsVariantNumeric<T>::AsQuotedString() const {
  return AsString();
}

// The five operators compare doubles directly. With a NaN on either side all of them are false,
// whereas Compare returns -1.
template <class T>
bool clsVariantNumeric<T>::operator==(const clsVariant& other) const {
  return AsDouble() == other.AsDouble();
}
template <class T>
bool clsVariantNumeric<T>::operator>(const clsVariant& other) const {
  return AsDouble() > other.AsDouble();
}
template <class T>
bool clsVariantNumeric<T>::operator<(const clsVariant& other) const {
  return AsDouble() < other.AsDouble();
}
template <class T>
bool clsVariantNumeric<T>::operator>=(const clsVariant& other) const {
  return AsDouble() >= other.AsDouble();
}
template <class T>
bool clsVariantNumeric<T>::operator<=(const clsVariant& other) const {
  return AsDouble() <= other.AsDouble();
}

// The member templates are defined in this source file, so other files can link just the types
// instantiated here. A further T needs its own line.
template class clsVariantNumeric<int>;
template class clsVariantNumeric<long long>;
template class clsVariantNumeric<unsigned long long>;
template class clsVariantNumeric<double>;

// ---- Leaf numeric kinds ----

namespace {

// A leaf kind's copy is a new value of its kind assigned from it: Assign
// holds the one conversion of each kind.
template <class Kind>
clsVariant* CopyOf(const Kind& value) {
  // The unique_ptr frees the copy if Assign throws; release then hands ownership to the caller.
  // For the copy to be exact, a kind's Assign must bring back the same value when the source is of
  // its own kind.
  auto copy = std::make_unique<Kind>();
  copy->Assign(value);
  return copy.release();
}

}  // namespace

clsVariant* clsVariantInt::Clone() const { return CopyOf(*this); }
// The source does the conversion, so its rules apply: a double variant holding 2.9 gives 2.
clsVariant& clsVariantInt::Assign(const clsVariant& other) {
  value_ = other.AsInt();
  return *this;
}

clsVariant* clsVariantBool::Clone() const { return CopyOf(*this); }
// Stores exactly 0 or 1. What counts as true is decided by the source: a numeric 0.5 is true, and
// a date is true when it is valid.
clsVariant& clsVariantBool::Assign(const clsVariant& other) {
  value_ = other.AsBool() ? 1 : 0;
  return *this;
}
// Gives the bare words, without quote characters.
clsString clsVariantBool::AsQuotedString() const { return clsString(value_ != 0 ? "true" : "false"); }

clsVariant* clsVariantInt64::Clone() const { return CopyOf(*this); }
// The value comes over as a 64-bit integer without a detour through double, so 9007199254740993
// from another integer variant is kept exactly.
clsVariant& clsVariantInt64::Assign(const clsVariant& other) {
  value_ = other.AsInt64();
  return *this;
}

clsVariant* clsVariantUInt64::Clone() const { return CopyOf(*this); }
// A negative source wraps: an integer variant holding -1 gives 18446744073709551615.
clsVariant& clsVariantUInt64::Assign(const clsVariant& other) {
  value_ = other.AsUInt64();
  return *this;
}

clsVariant* clsVariantDouble::Clone() const { return CopyOf(*this); }
clsVariant& clsVariantDouble::Assign(const clsVariant& other) {
  value_ = other.AsDouble();
  return *this;
}

// ---- clsVariantCurrency ----

void clsVariantCurrency::Clear() { value_.SetMantissa(0); }

clsVariant* clsVariantCurrency::Clone() const { return CopyOf(*this); }
clsVariant& clsVariantCurrency::Assign(const clsVariant& other) {
  value_ = other.AsCurrency();
  return *this;
}
// Compares as currency and reduces the result to -1, 0 or 1. The operators further down compare
// doubles instead and do not use this method.
int clsVariantCurrency::Compare(const clsVariant& other) const {
  const int c = value_.Compare(other.AsCurrency());
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

clsString clsVariantCurrency::AsString() const { return NumberText(value_.GetDouble()); }
// The integer conversions share AsInt64, which drops the fraction toward zero, and then keep the
// low bits: 12.99 gives 12 and -12.99 gives -12.
int clsVariantCurrency::AsInt() const { return static_cast<int>(AsInt64()); }
// Tested before truncation, so 0.5 is true although AsInt gives 0.
bool clsVariantCurrency::AsBool() const { return value_.GetDouble() != 0; }
long long clsVariantCurrency::AsInt64() const { return TruncToInt64(value_.GetDouble()); }
unsigned long long clsVariantCurrency::AsUInt64() const { return static_cast<unsigned long long>(AsInt64()); }
int32_t clsVariantCurrency::AsLong() const { return static_cast<int32_t>(AsInt64()); }
unsigned clsVariantCurrency::AsUInt() const { return static_cast<unsigned>(AsInt64()); }
short clsVariantCurrency::AsShort() const { return static_cast<short>(AsInt64()); }
unsigned short clsVariantCurrency::AsUShort() const { return static_cast<unsigned short>(AsInt64()); }
signed char clsVariantCurrency::AsChar() const { return static_cast<signed char>(AsInt64()); }
unsigned char clsVariantCurrency::AsUChar() const { return static_cast<unsigned char>(AsInt64()); }
double clsVariantCurrency::AsDouble() const { return value_.GetDouble(); }
clsDateTime clsVariantCurrency::AsDateTime() const { return clsDateTime(value_); }
clsCurrency clsVariantCurrency::AsCurrency() const { return value_; }

clsVariant& clsVariantCurrency::Set(const clsString& value) {
  value_ = clsCurrency(value);
  return *this;
}
// The cast leads to the double overload, where the plain number types end up. Integers of 64 bits
// above 2^53 may be rounded by it before the currency sees them.
clsVariant& clsVariantCurrency::Set(int value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(bool value) { return Set(value ? 1.0 : 0.0); }
clsVariant& clsVariantCurrency::Set(long long value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(unsigned long long value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(long value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(unsigned value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(short value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(unsigned short value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(char value) {
  return Set(static_cast<double>(static_cast<signed char>(value)));
}
clsVariant& clsVariantCurrency::Set(unsigned char value) { return Set(static_cast<double>(value)); }
clsVariant& clsVariantCurrency::Set(double value) {
  value_.SetDouble(value);
  return *this;
}
clsVariant& clsVariantCurrency::Set(const clsDateTime& value) {
  value_ = value;
  return *this;
}
clsVariant& clsVariantCurrency::Set(const clsCurrency& value) {
  value_ = value;
  return *this;
}

// Writes the mantissa as an integer rather than the amount as a double, so Read restores it
// without rounding. No scale is stored with it.
bool clsVariantCurrency::Write(clsString& buffer, int& pos) const {
  return WriteFixed(*this, buffer, pos, static_cast<unsigned long long>(value_.GetMantissa()), 8);
}

bool clsVariantCurrency::Read(const clsString& buffer, int& pos) {
  char bytes[8];
  // The order matters: CheckType moves pos past the letter, where the payload starts. Either
  // failure clears the value, unlike in the numeric kinds, where a short payload leaves it.
  if (!CheckType(buffer, pos) || !buffer.ReadBytesAt(bytes, 8, pos)) {
    Clear();
    return false;
  }
  value_.SetMantissa(static_cast<int64_t>(GetLE(bytes, 8)));
  return true;
}

clsString clsVariantCurrency::AsQuotedString() const { return AsString(); }

bool clsVariantCurrency::operator==(const clsVariant& other) const { return AsDouble() == other.AsDouble(); }
bool clsVariantCurrency::operator>(const clsVariant& other) const { return AsDouble() > other.AsDouble(); }
bool clsVariantCurrency::operator<(const clsVariant& other) const { return AsDouble() < other.AsDouble(); }
bool clsVariantCurrency::operator>=(const clsVariant& other) const { return AsDouble() >= other.AsDouble(); }
bool clsVariantCurrency::operator<=(const clsVariant& other) const { return AsDouble() <= other.AsDouble(); }

// ---- clsVariantDateTime ----

void clsVariantDateTime::Clear() { value_.Clear(); }

clsVariant* clsVariantDateTime::Clone() const { return CopyOf(*this); }
clsVariant& clsVariantDateTime::Assign(const clsVariant& other) {
  value_ = other.AsDateTime();
  return *this;
}
// Passes on the result of clsDateTime::Compare as it is, so callers should test its sign rather
// than compare it with 1 or -1.
int clsVariantDateTime::Compare(const clsVariant& other) const { return value_.Compare(other.AsDateTime()); }

clsString clsVariantDateTime::AsString() const { return value_.GetText(); }
// The integer conversions give the raw value, cut to the low bits of the target; the 64-bit ones
// keep it whole.
int clsVariantDateTime::AsInt() const { return static_cast<int>(value_.GetRaw()); }
// True means a valid date, not a non-zero raw value.
bool clsVariantDateTime::AsBool() const { return value_.IsValid(); }
long long clsVariantDateTime::AsInt64() const { return value_.GetRaw(); }
unsigned long long clsVariantDateTime::AsUInt64() const {
  return static_cast<unsigned long long>(value_.GetRaw());
}
int32_t clsVariantDateTime::AsLong() const { return static_cast<int32_t>(value_.GetRaw()); }
unsigned clsVariantDateTime::AsUInt() const { return static_cast<unsigned>(value_.GetRaw()); }
short clsVariantDateTime::AsShort() const { return static_cast<short>(value_.GetRaw()); }
unsigned short clsVariantDateTime::AsUShort() const { return static_cast<unsigned short>(value_.GetRaw()); }
signed char clsVariantDateTime::AsChar() const { return static_cast<signed char>(value_.GetRaw()); }
unsigned char clsVariantDateTime::AsUChar() const { return static_cast<unsigned char>(value_.GetRaw()); }
// The raw value is read as unsigned, so a negative one becomes a large positive double.
double clsVariantDateTime::AsDouble() const { return static_cast<double>(AsUInt64()); }
clsDateTime clsVariantDateTime::AsDateTime() const { return value_; }
clsCurrency clsVariantDateTime::AsCurrency() const { return clsCurrency(static_cast<double>(AsUInt64()), 2); }

clsVariant& clsVariantDateTime::Set(const clsString& value) {
  value_.Parse(value);
  return *this;
}
clsVariant& clsVariantDateTime::Set(int value) { return Set(static_cast<long long>(value)); }
// False clears the date; true leaves the current one unchanged.
clsVariant& clsVariantDateTime::Set(bool value) {
  if (!value) value_.Clear();
  return *this;
}
// Integers are taken as the raw value. The other integer overloads, and double and currency after
// truncation, end here.
clsVariant& clsVariantDateTime::Set(long long value) {
  value_.SetRaw(value);
  return *this;
}
clsVariant& clsVariantDateTime::Set(unsigned long long value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantDateTime::Set(long value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantDateTime::Set(unsigned value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantDateTime::Set(short value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantDateTime::Set(unsigned short value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantDateTime::Set(char value) {
  return Set(static_cast<long long>(static_cast<signed char>(value)));
}
clsVariant& clsVariantDateTime::Set(unsigned char value) { return Set(static_cast<long long>(value)); }
clsVariant& clsVariantDateTime::Set(double value) { return Set(TruncToInt64(value)); }
clsVariant& clsVariantDateTime::Set(const clsDateTime& value) {
  value_ = value;
  return *this;
}
clsVariant& clsVariantDateTime::Set(const clsCurrency& value) { return Set(TruncToInt64(value.GetDouble())); }

bool clsVariantDateTime::Write(clsString& buffer, int& pos) const {
  return WriteFixed(*this, buffer, pos, static_cast<unsigned long long>(value_.GetRaw()), 8);
}

// Needs the letter and all eight payload bytes; if either is missing the date is cleared and the
// result is false.
bool clsVariantDateTime::Read(const clsString& buffer, int& pos) {
  char bytes[8];
  if (!CheckType(buffer, pos) || !buffer.ReadBytesAt(bytes, 8, pos)) {
    Clear();
    return false;
  }
  value_.SetRaw(static_cast<long long>(GetLE(bytes, 8)));
  return true;
}

// Uses the ISO form in single quotes, whereas AsString gives the GetText form without quotes.
clsString clsVariantDateTime::AsQuotedString() const { return value_.GetIsoText(false).Quote('\''); }

// All five operators derive from Compare, so they agree with it and convert the other side to a
// date, not to a double as the numeric and currency kinds do.
bool clsVariantDateTime::operator==(const clsVariant& other) const { return Compare(other) == 0; }
bool clsVariantDateTime::operator>(const clsVariant& other) const { return Compare(other) > 0; }
bool clsVariantDateTime::operator<(const clsVariant& other) const { return Compare(other) < 0; }
bool clsVariantDateTime::operator>=(const clsVariant& other) const { return Compare(other) >= 0; }
bool clsVariantDateTime::operator<=(const clsVariant& other) const { return Compare(other) <= 0; }

}  // namespace qarnbase
