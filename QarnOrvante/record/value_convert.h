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
    s.FormatInteger(v, false, 10, 0, false);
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
    s.SetDouble(v, -1, false, false);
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
    s.FormatInteger(v, false, 10, 0, false);
  } else if constexpr (std::is_floating_point_v<T>) {
    s.SetDouble(static_cast<double>(v), -1, false, false);
  } else if constexpr (std::is_same_v<T, clsCurrency> || std::is_same_v<T, clsDateTime>) {
    s = clsString(v);
  } else {
    s.SetInt(static_cast<int>(v), 10);
  }
  return s;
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
