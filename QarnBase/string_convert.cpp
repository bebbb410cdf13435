// clsString: numbers, booleans and cell references to text and back.
//
// The text forms decide every conversion between kinds of the record model
// (a field writes its value as text and parses that text into the requested
// type), and they are what grids show and files store, so the readers keep
// their lenient rules: no validation, unreadable text gives 0 or a default.
// The C locale is never consulted.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/numeric.h"
#include "QarnBase/string.h"

namespace qarnbase {

namespace {

// The largest number of decimals SetDouble writes. Every double is a binary
// fraction with at most 1074 decimals, so beyond this only zeros would follow;
// the cap keeps a wild precision from asking for a huge text.
constexpr int kMaxDecimals = 1100;

// The digit rule of ToInt and relatives, in the wrap-around arithmetic of U.
template <class U>
U DigitRule(const char* d, int n, int base, bool letters) {
  U value = 0;
  bool negative = false;
  for (int i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(d[i]);
    if (b == '-') {
      negative = true;
      continue;
    }
    int digit;
    if (letters) {
      digit = b - 'A';
    } else {
      digit = b > '9' ? b - 55 : b - '0';
    }
    value = static_cast<U>(value * static_cast<U>(base) + static_cast<U>(digit));
    if (letters && i != n - 1) value = static_cast<U>(value + 1);
  }
  return negative ? static_cast<U>(U{0} - value) : value;
}

// The base a number text announces with "0x" or "0b" at index 0 or 1; text
// moves past the prefix.
int ReadBasePrefix(const char*& text) {
  for (int at = 0; at <= 1; ++at) {
    if (at == 1 && text[0] == 0) break;
    if (text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'b')) {
      const int base = text[at + 1] == 'x' ? 16 : 2;
      text += at + 2;
      return base;
    }
  }
  return 10;
}

// Value of a digit byte, or -1 where reading stops.
int DigitValue(char c, int base) {
  const int v = (c >= '0' && c <= '9') ? c - '0' : static_cast<unsigned char>(AsciiLower(c)) - 87;
  return (v < 0 || v >= base) ? -1 : v;
}

// The digit loop of ParseUnsigned: the base its prefix announces, bytes equal
// to separator (0 = none; a NUL separator would skip the terminator) passed
// over, digit(d, base) called for every digit d up to the first byte that is
// not one. Returns where reading stopped.
template <class Digit>
const char* ReadDigits(const char* text, char separator, Digit digit) {
  const unsigned base = static_cast<unsigned>(ReadBasePrefix(text));
  for (;; ++text) {
    const char c = *text;
    if (separator && c == separator) continue;
    const int d = DigitValue(c, static_cast<int>(base));
    if (d < 0) return text;
    digit(static_cast<unsigned>(d), base);
  }
}

// Whether value * base + d still fits 64 bits.
bool FitsNextDigit(unsigned long long value, unsigned d, unsigned base) {
  return value <= (~0ULL - d) / base;
}

// The integer part of ParseDouble: the rules of ParseUnsigned, but a value
// beyond 64 bits goes on in floating point instead of wrapping around.
long double ReadWideInteger(const char* text, char separator, const char** end) {
  unsigned long long exact = 0;
  long double wide = 0;
  bool isWide = false;
  *end = ReadDigits(text, separator, [&](unsigned d, unsigned base) {
    if (!isWide && FitsNextDigit(exact, d, base)) {
      exact = exact * base + d;
      return;
    }
    if (!isWide) wide = static_cast<long double>(exact);
    isWide = true;
    wide = wide * base + d;
  });
  return isWide ? wide : static_cast<long double>(exact);
}

// The fraction digits of ParseDouble: read as ParseUnsigned reads them (no
// separator); digits that would overflow 64 bits are passed over and left
// out of the count, as they lie below the precision of the result.
unsigned long long ReadFraction(const char* text, const char** end, int* counted) {
  unsigned long long value = 0;
  int ignored = 0;
  *end = ReadDigits(text, 0, [&](unsigned d, unsigned base) {
    if (ignored == 0 && FitsNextDigit(value, d, base))
      value = value * base + d;
    else
      ++ignored;
  });
  *counted = static_cast<int>(*end - text) - ignored;
  return value;
}

// One number of ParseDouble without its exponent; exponent receives the text
// after an 'e' or 'E' that follows a fraction, else null.
long double ReadMantissa(const char* text, bool dotIsThousands, const char** exponent) {
  *exponent = nullptr;
  if (!text || !*text) return 0;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  const char* end = text;
  long double value = ReadWideInteger(text, dotIsThousands ? '.' : ',', &end);
  if (*end == '.' || *end == ',') {
    int k = 0;
    const char* after = end + 1;
    const unsigned long long fraction = ReadFraction(end + 1, &after, &k);
    if (fraction != 0) {
      if (k < 12) {
        value += static_cast<long double>(fraction) / static_cast<long double>(Pow10(k));
      } else {
        value += static_cast<long double>(fraction) * std::pow(10.0L, static_cast<long double>(-k));
      }
    }
    if (*after == 'e' || *after == 'E') *exponent = after + 1;
  }
  return negative ? -value : value;
}

// The digits a double stands for: at most 15 significant ones (all a double
// holds for certain), so a value that came from decimal text shows that text
// (1234567.891 with 10 decimals gives "1234567.8910000000", not the binary
// remainder "...8910000001"). Below 16 significant digits this is exactly
// the C library's "%.*f". Returns the length written, 0 on failure.
int FormatFixed(double value, int decimals, char* buf, int size) {
  // |value| < 10^(15 - decimals) leaves at most 15 significant digits.
  static constexpr double kLimit[16] = {1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9, 1e8,
                                        1e7,  1e6,  1e5,  1e4,  1e3,  1e2,  1e1, 1e0};
  if (decimals <= 15 && std::fabs(value) < kLimit[decimals]) {
    // to_chars with a precision rounds the exact binary value, as printf.
    const auto res = std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals);
    return res.ec == std::errc() ? static_cast<int>(res.ptr - buf) : 0;
  }
  // 15 significant digits, correctly rounded, laid out in fixed notation.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci - 1, value, std::chars_format::scientific, 14);
  if (res.ec != std::errc()) return 0;
  *res.ptr = 0;
  const bool negative = sci[0] == '-';
  const char* m = sci + (negative ? 1 : 0);  // "d.dddddddddddddde+XX"
  char digits[15];
  digits[0] = m[0];
  std::memcpy(digits + 1, m + 2, 14);
  const int exponent = std::atoi(m + 17);
  if (exponent + 1 + decimals <= 15) {
    const auto fixed = std::to_chars(buf, buf + size, value, std::chars_format::fixed, decimals);
    return fixed.ec == std::errc() ? static_cast<int>(fixed.ptr - buf) : 0;
  }
  auto digitAt = [&](int index) { return index >= 0 && index < 15 ? digits[index] : '0'; };
  const int intDigits = exponent >= 0 ? exponent + 1 : 1;
  if ((negative ? 1 : 0) + intDigits + 1 + decimals > size) return 0;
  int o = 0;
  if (negative) buf[o++] = '-';
  for (int i = 0; i < intDigits; ++i) buf[o++] = exponent >= 0 ? digitAt(i) : '0';
  if (decimals > 0) {
    buf[o++] = '.';
    for (int k = 1; k <= decimals; ++k) buf[o++] = digitAt(exponent + k);
  }
  return o;
}

// atol: blanks, an optional sign and decimal digits, in 32-bit wrap-around
// arithmetic whatever the width of the platform's long.
int32_t Atol32(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

// ----- Integers to text -----

clsString& clsString::FormatInteger(unsigned long long magnitude, bool negative, int base, int minDigits,
                                    bool letters) {
  const CheckOnExit checked(*this);
  if (base < 2 || base > 36) base = 10;  // base 0 or 1 would never end
  if (minDigits < 0) minDigits = 0;
  if (minDigits > 64) minDigits = 64;
  char buf[72];
  char* p = buf + sizeof buf;
  int count = 0;
  unsigned long long v = magnitude;
  const unsigned b = static_cast<unsigned>(base);
  do {
    // The bijective column notation has no zero digit: every digit after the
    // first stands for one more than its place value.
    if (letters && count > 0 && v != 0) --v;
    const int d = static_cast<int>(v % b);
    v /= b;
    *--p = static_cast<char>(letters ? 'A' + d : (d < 10 ? '0' + d : 'A' + d - 10));
    ++count;
  } while (v != 0 || count < minDigits);
  if (negative) *--p = '-';
  const int n = static_cast<int>(buf + sizeof buf - p);
  // Room for the digits plus two bytes (the sign takes one of them).
  if (!Reserve(count + 2, /*keep=*/false, /*zero=*/false)) return *this;
  std::memcpy(data_, p, static_cast<size_t>(n));
  SetLength(n, /*keep=*/true);
  return *this;
}

clsString& clsString::SetInt(int value, int base, int minDigits, bool letters) {
  const CheckOnExit checked(*this);
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                : static_cast<unsigned long long>(value);
  return FormatInteger(magnitude, value < 0, base, minDigits, letters);
}

clsString& clsString::SetInt64(long long value, int base, int minDigits, bool letters) {
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return FormatInteger(magnitude, value < 0, base, minDigits, letters);
}

clsString& clsString::SetInt(double value, int base, int minDigits, bool letters) {
  const CheckOnExit checked(*this);
  // The processor's truncating conversion gives the 64-bit minimum for NaN
  // and for values out of range; C++ leaves that undefined, so it is spelled
  // out here.
  long long whole = INT64_MIN;
  if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) whole = static_cast<long long>(value);
  return SetInt64(whole, base, minDigits, letters);
}

clsString& clsString::SetHex(unsigned value, bool dropZeros, int digits) {
  const CheckOnExit checked(*this);
  if (digits <= 0) digits = 8;
  if (digits > 64) digits = 64;
  static const char kHex[] = "0123456789ABCDEF";
  char buf[64];
  unsigned v = value;
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = kHex[v & 15u];
    v >>= 4;
  }
  int from = 0;
  if (dropZeros)
    while (from < digits && buf[from] == '0') ++from;
  if (from == digits) {
    Clear(/*release=*/false, /*wipe=*/false);
  } else {
    Assign(digits - from, buf + from, 0);
  }
  return *this;
}

clsString& clsString::SetColumnName(int column) { return SetInt(column - 1, 26, 0, /*letters=*/true); }

clsString clsString::CellAddress(int row, int column, char flags) {
  clsString letters;
  letters.SetColumnName(column);
  clsString number;
  number.SetInt(row, 10, 0, /*letters=*/false);
  clsString out;
  out.Reserve(letters.Length() + number.Length() + 4, /*keep=*/false, /*zero=*/false);
  if (flags & 2) out.Append('$');
  out.Append(letters);
  if (flags & 1) out.Append('$');
  out.Append(number);
  return out;
}

// ----- Text to integers -----

int clsString::ToInt(int base, bool letters) const {
  return static_cast<int>(DigitRule<uint32_t>(data_, length_, base, letters));
}

unsigned clsString::ToUInt(int base, bool letters) const {
  return DigitRule<uint32_t>(data_, length_, base, letters);
}

unsigned long long clsString::ToUInt64(int base, bool letters) const {
  return DigitRule<unsigned long long>(data_, length_, base, letters);
}

long long clsString::ToInt64(int base, bool letters) const {
  return static_cast<long long>(DigitRule<unsigned long long>(data_, length_, base, letters));
}

unsigned long long clsString::ToUInt64(unsigned long long defaultValue) const {
  if (!data_) return defaultValue;
  const char* p = data_;
  if (*p == '-') ++p;
  while (*p == ' ') ++p;
  if (!*p) return defaultValue;
  return ParseUnsigned(p, /*end=*/nullptr, '\xFF');
}

long long clsString::ToInt64(long long defaultValue) const {
  if (!data_) return defaultValue;
  const char* p = data_;
  const bool negative = *p == '-';
  if (negative) ++p;
  while (*p == ' ') ++p;
  if (!*p) return defaultValue;
  const unsigned long long v = ParseUnsigned(p, /*end=*/nullptr, '\xFF');
  return static_cast<long long>(negative ? 0ULL - v : v);
}

unsigned long long clsString::ParseUnsigned(const char* text, const char** end, char separator) {
  if (!text) {
    if (end) *end = text;
    return 0;
  }
  unsigned long long value = 0;
  text = ReadDigits(text, separator, [&value](unsigned d, unsigned base) { value = value * base + d; });
  if (end) *end = text;
  return value;
}

int clsString::ParseCellAddress(int& row, int& column) const {
  int flags = 0;
  const char* p = c_str();
  const char* stop = p + length_;
  if (p < stop && *p == '$') {
    flags |= 2;
    ++p;
  }
  uint32_t col = 0;
  for (; p < stop && IsAsciiAlpha(*p); ++p) col = col * 26u + static_cast<uint32_t>(AsciiUpper(*p) - 'A' + 1);
  if (p < stop && *p == '$') {
    flags |= 1;
    ++p;
  }
  column = static_cast<int>(col);
  row = static_cast<int>(DigitRule<uint32_t>(p, static_cast<int>(stop - p), 10, /*letters=*/false));
  return flags;
}

// ----- Decimal numbers -----

double clsString::ToDouble(double defaultValue, bool dotIsThousands) const {
  if (!data_) return defaultValue;
  const char* p = data_;
  while (*p == ' ') ++p;
  if (!*p) return defaultValue;
  return ParseDouble(p, dotIsThousands);
}

double clsString::ParseDouble(const char* text, bool dotIsThousands) {
  const char* exponent = nullptr;
  const long double first = ReadMantissa(text, dotIsThousands, &exponent);
  if (!exponent) return static_cast<double>(first);
  // An exponent is itself a number that may carry an exponent, read without
  // thousands dots. The chain is folded from its end, one double per level,
  // without recursion, so a long crafted chain cannot exhaust the stack.
  std::vector<long double> chain{first};
  while (exponent) chain.push_back(ReadMantissa(exponent, /*dotIsThousands=*/false, &exponent));
  double value = static_cast<double>(chain.back());
  for (size_t i = chain.size() - 1; i-- > 0;) {
    long double v = chain[i];
    if (value != 0) v *= std::pow(10.0L, static_cast<long double>(value));
    value = static_cast<double>(v);
  }
  return value;
}

clsString& clsString::SetDouble(double value, int precision, bool decimalComma, bool groupThousands) {
  const CheckOnExit checked(*this);
  if (std::isnan(value)) return *this = "nan";
  if (std::isinf(value)) return *this = (value < 0 ? "-inf" : "inf");
  // A negative precision other than -1 behaves as printf's: 6 decimals.
  int decimals = precision == -1 ? 10 : (precision < 0 ? 6 : precision);
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;

  char buf[340 + kMaxDecimals];
  const int n0 = FormatFixed(value, decimals, buf, static_cast<int>(sizeof buf));
  if (n0 <= 0) return *this = "0";
  int n = n0;

  int point = -1;
  if (decimals > 0) {
    point = static_cast<int>(static_cast<const char*>(std::memchr(buf, '.', n)) - buf);
    if (decimalComma) buf[point] = ',';
    if (precision == -1) {
      while (n > point + 1 && buf[n - 1] == '0') --n;
      if (n == point + 1) {
        n = point;
        point = -1;
      }
    }
  }

  const int signLen = buf[0] == '-' ? 1 : 0;
  const int intEnd = point >= 0 ? point : n;
  const int intDigits = intEnd - signLen;
  if (!groupThousands || intDigits <= 3) {
    Assign(n, buf, 0);
    return *this;
  }
  const char group = decimalComma ? '.' : ',';
  const int total = n + (intDigits - 1) / 3;
  if (!Reserve(total + 2, /*keep=*/false, /*zero=*/false)) return *this;
  char* out = data_;
  int o = 0;
  if (signLen) out[o++] = '-';
  for (int i = signLen; i < intEnd; ++i) {
    const int left = intEnd - i;  // digits from here to the decimal character
    if (i > signLen && left % 3 == 0) out[o++] = group;
    out[o++] = buf[i];
  }
  std::memcpy(out + o, buf + intEnd, static_cast<size_t>(n - intEnd));
  SetLength(total, /*keep=*/true);
  return *this;
}

clsString& clsString::operator=(double value) {
  return SetDouble(value, -1, /*decimalComma=*/false, /*groupThousands=*/false);
}

bool clsString::ToBool(bool defaultValue) const {
  if (length_ == 0) return defaultValue;
  switch (data_[0]) {
    case ' ':
    case '0':
    case 'F':
    case 'N':
    case 'f':
    case 'n': return false;
    default: return true;
  }
}

// ----- GetValue -----

void clsString::GetValue(clsString& out) const {
  if (&out != this) out = *this;
}

void clsString::GetValue(short& out) const { out = data_ ? static_cast<short>(Atol32(data_)) : short{0}; }

void clsString::GetValue(int& out) const { out = data_ ? Atol32(data_) : 0; }

void clsString::GetValue(char& out) const { out = data_ ? data_[0] : '\0'; }

void clsString::GetValue(bool& out) const { out = ToBool(false); }

void clsString::GetValue(unsigned long long& out) const { out = ToUInt64(10, /*letters=*/false); }

void clsString::GetValue(float& out) const {
  out = static_cast<float>(ToDouble(0.0, /*dotIsThousands=*/false));
}

void clsString::GetValue(double& out) const { out = ToDouble(0.0, /*dotIsThousands=*/false); }

}  // namespace qarnbase
