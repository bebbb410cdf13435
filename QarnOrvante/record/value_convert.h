// The conversions shared by scalar and array fields: a value of one of the
// base types turned into a field's value type, the text form of a value, and
// the three-way order of two values.
//
// The value types are the ten of the record model: clsString, int, short,
// char, bool, unsigned long long, double, float, clsCurrency, clsDateTime.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/string.h"

namespace orvante {
namespace convert {

using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsString;

// A double truncated toward zero to 64 bits. NaN and values outside the range
// give the 64-bit minimum, as the processor's own conversion does, instead of
// undefined behaviour.
inline long long TruncToInt64(double v) {
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<long long>(v);
}

template <class T>
T FromInt(int v) {
  if constexpr (std::is_same_v<T, clsString>) {
    clsString s;
    s.SetInt(v, 10);
    return s;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v != 0;
  } else if constexpr (std::is_same_v<T, unsigned long long>) {
    return static_cast<unsigned long long>(static_cast<long long>(v));
  } else if constexpr (std::is_same_v<T, clsCurrency>) {
    return clsCurrency(static_cast<double>(v), 2);
  } else if constexpr (std::is_same_v<T, clsDateTime>) {
    return clsDateTime(v);
  } else {
    return static_cast<T>(v);  // integers keep their low bits
  }
}

template <class T>
T FromUInt64(unsigned long long v) {
  if constexpr (std::is_same_v<T, clsString>) {
    clsString s;
    s.FormatInteger(v, /*negative=*/false, 10, 0, /*letters=*/false);
    return s;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v != 0;
  } else if constexpr (std::is_same_v<T, clsCurrency>) {
    return clsCurrency(static_cast<double>(v), 2);
  } else if constexpr (std::is_same_v<T, clsDateTime>) {
    return clsDateTime(static_cast<long long>(v));
  } else {
    return static_cast<T>(v);
  }
}

template <class T>
T FromDouble(double v) {
  if constexpr (std::is_same_v<T, clsString>) {
    clsString s;
    s.SetDouble(v, -1, /*decimalComma=*/false, /*groupThousands=*/false);
    return s;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v != 0.0 && !std::isnan(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, clsCurrency>) {
    return clsCurrency(v, 2);
  } else if constexpr (std::is_same_v<T, clsDateTime>) {
    return clsDateTime(v);
  } else {
    // Integers: truncated toward zero to 64 bits, then the low bits.
    return static_cast<T>(static_cast<unsigned long long>(TruncToInt64(v)));
  }
}

// The text parsers of clsString::GetValue: leading decimal integer (atol),
// first character, ToBool(false), ToUInt64(10, false), ToDouble(0, false),
// clsCurrency(text), clsDateTime::Parse.
template <class T>
T FromText(const clsString& text) {
  T v{};
  text.GetValue(v);
  return v;
}

// The text form of one value.
template <class T>
clsString TextOf(const T& v) {
  clsString s;
  if constexpr (std::is_same_v<T, clsString>) {
    s = v;
  } else if constexpr (std::is_same_v<T, char>) {
    s = v;  // a NUL character gives the empty text
  } else if constexpr (std::is_same_v<T, bool>) {
    s = v ? "1" : "0";
  } else if constexpr (std::is_same_v<T, unsigned long long>) {
    s.FormatInteger(v, /*negative=*/false, 10, 0, /*letters=*/false);
  } else if constexpr (std::is_floating_point_v<T>) {
    s.SetDouble(static_cast<double>(v), -1, /*decimalComma=*/false, /*groupThousands=*/false);
  } else if constexpr (std::is_same_v<T, clsCurrency> || std::is_same_v<T, clsDateTime>) {
    s = clsString(v);
  } else {
    s.SetInt(static_cast<int>(v), 10);
  }
  return s;
}

// ToDouble(0.0, false) of SetDouble(v, -1, false, false), the double kind's
// text form read back, without building the text. The text is the exact
// binary value rounded half to even to a number of decimals: below 1e5 in
// magnitude to 10 decimals (at most 15 significant digits, so no digit is
// cut), from 1e5 on to 15 significant digits, laid out without exponent.
// The reader adds the integer part and fraction / 10^digits in long double,
// then narrows once to double. The same steps are done here on the integer
// N = |v| * scale rounded, scale the power of ten of those decimals (10^10,
// or 10^(14 - p) for 10^p <= |v| < 10^(p + 1)), which gives bit for bit the
// same result (-0.0 for negatives that round to 0 included; the fraction's
// trailing zeros the text drops change no quotient). Other values (from 1e15
// on, infinite, NaN) take the text route.
// This mirrors clsString::SetDouble and ParseDouble: a change to either must
// be made here too (the field tests compare both routes on hard values).
inline double DoubleThroughText(double v) {
  const double magnitude = std::fabs(v);
  if (!(magnitude < 1e15)) {
    clsString s;
    s.SetDouble(v, -1, /*decimalComma=*/false, /*groupThousands=*/false);
    return s.ToDouble(0.0, /*dotIsThousands=*/false);
  }
  // Powers of ten, exact in double and in 64 bits up to 10^14.
  static constexpr double kPowers[] = {1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  unsigned long long scale = 10000000000ULL;  // 10^10 below 1e5
  if (magnitude >= 1e5) {
    int p = 5;
    while (p < 14 && magnitude >= kPowers[p - 4]) ++p;
    scale = 1;
    for (int i = p; i < 14; ++i) scale *= 10;
  }
  int e = 0;
  const double m = std::frexp(magnitude, &e);
  // |v| = mantissa * 2^-shift, mantissa below 2^53; below 1e15 the shift is
  // at least 3, and mantissa * scale stays below 2^87.
  const auto mantissa = static_cast<unsigned long long>(std::ldexp(m, 53));
  const int shift = 53 - e;
  unsigned long long n = 0;
  // Beyond a shift of 88 the product rounds to 0.
  if (shift <= 88) {
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * scale;
    unsigned __int128 q = product >> shift;
    const unsigned __int128 rest = product - (q << shift);
    // |v| * scale whole: the text holds the exact value, |v| - integer part
    // is exact in long double, and the reader's sum gives v itself.
    if (rest == 0) return v;
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    n = static_cast<unsigned long long>(q);
  }
  long double x = static_cast<long double>(n / scale);
  const unsigned long long fraction = n % scale;
  if (fraction != 0) x += static_cast<long double>(fraction) / static_cast<long double>(scale);
  return static_cast<double>(std::signbit(v) ? -x : x);
}

// The kinds whose AsDouble DoubleOf gives without making the text.
template <class T>
inline constexpr bool kDirectDouble =
    std::is_same_v<T, int> || std::is_same_v<T, short> || std::is_same_v<T, unsigned long long> ||
    std::is_same_v<T, bool> || std::is_floating_point_v<T> || std::is_same_v<T, clsCurrency>;

// ToDouble(0.0, false) of TextOf(v) for the kinds of kDirectDouble: an
// integer's decimal text reads back exactly, a floating-point or currency
// text as DoubleThroughText says.
template <class T>
requires kDirectDouble<T>
double DoubleOf(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? 1.0 : 0.0;
  } else if constexpr (std::is_floating_point_v<T>) {
    return DoubleThroughText(static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, clsCurrency>) {
    return DoubleThroughText(v.GetDouble());
  } else {
    return static_cast<double>(v);
  }
}

// Order of two values of a scalar field: -1, 0 or 1. Texts ignore letter
// case; bool and unsigned 64-bit compare unsigned; a NaN on either side of a
// floating-point comparison counts as equal.
template <class T>
int Order(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, clsString> || std::is_same_v<T, clsCurrency> ||
                std::is_same_v<T, clsDateTime>) {
    const int d = a.Compare(b);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  } else if constexpr (std::is_same_v<T, char>) {
    return Order<int>(static_cast<signed char>(a), static_cast<signed char>(b));
  } else {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
  }
}

}  // namespace convert
}  // namespace orvante
